// The worked examples of the index functions, one row per call.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "fixture.h"
#include "tablebase/index/scheme.h"

namespace {

using tbtest::Side;
using tbtest::Sq;

// Same slot constants as the domain tests; no king constant is needed because Side and Men place
// the king themselves.
constexpr uint32_t P = TB_SLOT_PAWN, N = TB_SLOT_KNIGHT, B = TB_SLOT_BISHOP, R = TB_SLOT_ROOK,
                   Q = TB_SLOT_QUEEN;

// One worked example, run as one parameterized test: a call with fixed arguments and the index it
// must return.
struct cExample {
    // Label printed by PrintTo and streamed on failure.
    const char* what;
    // Called as fn(&first, &second, ep, invert).
    TbIndexFn fn;
    // Built with Side in kExamples and with Men in kLargerExamples.
    cTbPieceSquares first, second;
    const char* ep;  // nullptr: none
    // Passed to the function unchanged; the rows named colours exchanged, ranks flipped or invert
    // use 1.
    uint32_t invert;
    // Exact index expected; some rows reach above 2^31, so this must stay unsigned 32-bit.
    uint32_t index;
};

// gtest finds this overload when it prints a parameter, so test output shows the label instead of
// the struct's raw bytes.
void PrintTo(const cExample& e, std::ostream* os) { *os << e.what; }

// One side from text: the king's square, then men as kind letter and square
// ("g3 Ra1 Pf6"); men of one kind fill that kind's slots in order.
cTbPieceSquares Men(const char* text) {
    // Built slot by slot from the text; no constructor values are relied on.
    cTbPieceSquares s;
    // Slots no man takes keep this filler, which is not a board square, so a function reading an
    // unused slot sees an off-board value.
    for (uint32_t& v : s.square) v = 0xDEADBEEF;
    // Words are split on whitespace, so the text is a king square followed by men such as "Ra1".
    std::istringstream in(text);
    // Holds one word at a time: the king's square first, then each man.
    std::string word;
    in >> word;
    // The first word is always the king's square; an empty text would pass an empty name to Sq.
    s.square[TB_SLOT_KING] = Sq(word.c_str());
    // How many men of each kind have been placed, indexed by the kind's first slot.
    uint32_t used[16] = {};
    // Reads words until the text runs out; a side with only a king leaves every man slot at the
    // filler.
    while (in >> word) {
        // Any first letter other than P, N, B or R is read as a queen.
        const uint32_t slot = word[0] == 'P' ? P : word[0] == 'N' ? N : word[0] == 'B' ? B
                            : word[0] == 'R' ? R : Q;
        // The n-th man of a kind goes to slot + n. For example, "c5 Pd5 Pa2" puts d5 in slot P and
        // a2 in slot P + 1. The square name starts after the letter.
        s.square[slot + used[slot]++] = Sq(word.c_str() + 1);
    }
    // Returned by value, so each EX row gets its own copy.
    return s;
}

// One fixture serves both example tables; each row of either table becomes its own test.
class WorkedExample : public ::testing::TestWithParam<cExample> {
protected:
    // Builds the tables before any example runs, as in the domain tests.
    static void SetUpTestSuite() { tbtest::EnsureTables(); }
};

// Each row converts its en-passant text, makes one call and compares the result with the stated
// index.
TEST_P(WorkedExample, GivesTheStatedIndex) {
    // The row this test instance was created with.
    const cExample& e = GetParam();
    // A null ep means no en-passant square; otherwise the name is turned into a square number.
    const uint32_t ep = e.ep ? Sq(e.ep) : TB_NO_EP_SQUARE;
    // The label is streamed as well, since the parameter's printed form may not sit next to the
    // failure.
    EXPECT_EQ(e.fn(&e.first, &e.second, ep, e.invert), e.index) << e.what;
}

// Several rows share one index on purpose. kpk W with invert 1 and the board's ranks flipped gives
// 10487, the same as the plain row. krk W h1/h8 against a8 and its file mirror a1/a8 against h8
// both give 1923. kpkp W with e6 gives 3839842 whether the second pawn is on e5 or a3. knkn W with
// both kings on the a1-h8 diagonal and its image across that diagonal differ: 785174 against
// 786279. knnnk W with every man on rank 1 is index 0. kbnknn B gives 5651346 or 5651753 depending
// on which of d5 and e4 holds the bishop.
const cExample kExamples[] = {
    // Three pieces.
    {"kpk W", CalcIndexKpkW, Side("e1", {{P, "e2"}}), Side("e8", {}), nullptr, 0, 10487},
    {"kpk W colours exchanged", CalcIndexKpkW, Side("e8", {{P, "e7"}}), Side("e1", {}), nullptr, 1,
     10487},
    {"kpk B", CalcIndexKpkB, Side("e1", {{P, "e2"}}), Side("e8", {}), nullptr, 0, 10854},
    {"kqk B", CalcIndexKqkB, Side("d4", {{Q, "d5"}}), Side("a1", {}), nullptr, 0, 1149},
    {"krk W", CalcIndexKrkW, Side("h1", {{R, "h8"}}), Side("a8", {}), nullptr, 0, 1923},
    {"krk W mirrored", CalcIndexKrkW, Side("a1", {{R, "a8"}}), Side("h8", {}), nullptr, 0, 1923},
    // Four pieces, one against one.
    {"knkn W", CalcIndexKnknW, Side("e6", {{N, "c7"}}), Side("b3", {{N, "f1"}}), nullptr, 0, 1435446},
    {"knkn B", CalcIndexKnknB, Side("e6", {{N, "c7"}}), Side("b3", {{N, "f1"}}), nullptr, 0, 918559},
    {"kqkr W", CalcIndexKqkrW, Side("f5", {{Q, "b6"}}), Side("d3", {{R, "a8"}}), nullptr, 0, 1372736},
    {"kqkr B", CalcIndexKqkrB, Side("b2", {{Q, "h5"}}), Side("h1", {{R, "d8"}}), nullptr, 0, 39131},
    {"knkp W", CalcIndexKnkpW, Side("g3", {{N, "d4"}}), Side("e7", {{P, "c5"}}), nullptr, 0, 1518077},
    {"knkp B", CalcIndexKnkpB, Side("g3", {{N, "d4"}}), Side("e7", {{P, "c5"}}), nullptr, 0, 1202032},
    {"knkp B invert", CalcIndexKnkpB, Side("g3", {{N, "d4"}}), Side("e7", {{P, "c5"}}), nullptr, 1,
     4224101},
    {"krkp W", CalcIndexKrkpW, Side("c6", {{R, "h2"}}), Side("a8", {{P, "b4"}}), nullptr, 0, 3613121},
    {"kpkp W", CalcIndexKpkpW, Side("b1", {{P, "d5"}}), Side("g8", {{P, "e5"}}), nullptr, 0, 250960},
    {"kpkp W en passant", CalcIndexKpkpW, Side("b1", {{P, "d5"}}), Side("g8", {{P, "e5"}}), "e6", 0,
     3839842},
    {"kpkp W en passant ignores the other pawn", CalcIndexKpkpW, Side("b1", {{P, "d5"}}),
     Side("g8", {{P, "a3"}}), "e6", 0, 3839842},
    {"kpkp B", CalcIndexKpkpB, Side("b1", {{P, "d4"}}), Side("g8", {{P, "e4"}}), nullptr, 0, 250952},
    {"kpkp B en passant", CalcIndexKpkpB, Side("b1", {{P, "d4"}}), Side("g8", {{P, "e4"}}), "d3", 0,
     3861150},
    {"knkn W kings on the diagonal", CalcIndexKnknW, Side("b2", {{N, "d1"}}), Side("e5", {{N, "g6"}}),
     nullptr, 0, 785174},
    {"knkn W its diagonal image", CalcIndexKnknW, Side("b2", {{N, "a4"}}), Side("e5", {{N, "f7"}}),
     nullptr, 0, 786279},
    // Four pieces, two against none.
    {"kppk W", CalcIndexKppkW, Side("e2", {{P, "c4"}, {P + 1, "f5"}}), Side("a8", {}), nullptr, 0,
     458464},
    {"kppk B", CalcIndexKppkB, Side("e2", {{P, "c4"}, {P + 1, "f5"}}), Side("a8", {}), nullptr, 0,
     52516},
    {"knpk W", CalcIndexKnpkW, Side("g3", {{N, "e4"}, {P, "b2"}}), Side("d7", {}), nullptr, 0, 1434306},
    {"knpk B", CalcIndexKnpkB, Side("g3", {{N, "e4"}, {P, "b2"}}), Side("d7", {}), nullptr, 0, 1254491},
    {"knpk B invert", CalcIndexKnpkB, Side("g3", {{N, "e4"}, {P, "b2"}}), Side("d7", {}), nullptr, 1,
     4357814},
    {"kbpk W", CalcIndexKbpkW, Side("c6", {{B, "h2"}, {P, "b4"}}), Side("a8", {}), nullptr, 0, 3424149},
    {"knnk W", CalcIndexKnnkW, Side("e6", {{N, "c7"}, {N + 1, "f1"}}), Side("b3", {}), nullptr, 0,
     658387},
    {"knnk B", CalcIndexKnnkB, Side("e6", {{N, "c7"}, {N + 1, "f1"}}), Side("b3", {}), nullptr, 0,
     501839},
    {"kbnk W", CalcIndexKbnkW, Side("f5", {{B, "b6"}, {N, "a8"}}), Side("d3", {}), nullptr, 0, 1360263},
    {"kbnk B", CalcIndexKbnkB, Side("f5", {{B, "b6"}, {N, "a8"}}), Side("d3", {}), nullptr, 0, 1534142},
    {"kbbk W", CalcIndexKbbkW, Side("b2", {{B, "d1"}, {B + 1, "e5"}}), Side("h1", {}), nullptr, 0,
     360741},
    {"krbk W", CalcIndexKrbkW, Side("c3", {{R, "h8"}, {B, "a3"}}), Side("e6", {}), nullptr, 0, 1272420},
    // Five and six pieces: the same scheme carries the later classes.
    {"kppkn W", CalcIndexKppknW, Side("e1", {{P, "e2"}, {P + 1, "d4"}}), Side("e8", {{N, "b8"}}),
     nullptr, 0, 14102998},
    {"knpkp W", CalcIndexKnpkpW, Side("f1", {{N, "b1"}, {P, "g2"}}), Side("c6", {{P, "h4"}}),
     nullptr, 0, 19135595},
    {"kppkp W", CalcIndexKppkpW, Side("c5", {{P, "d5"}, {P + 1, "a2"}}), Side("g8", {{P, "e5"}}),
     nullptr, 0, 49038510},
    {"kbbkn W", CalcIndexKbbknW, Side("b5", {{B, "d3"}, {B + 1, "g6"}}), Side("f8", {{N, "a1"}}),
     nullptr, 0, 33136267},
    {"kbnkn W", CalcIndexKbnknW, Side("g2", {{B, "c2"}, {N, "e6"}}), Side("b7", {{N, "h8"}}),
     nullptr, 0, 46914412},
    {"knnkp B", CalcIndexKnnkpB, Side("c2", {{N, "e4"}, {N + 1, "f6"}}), Side("g7", {{P, "c5"}}),
     nullptr, 0, 28008956},
    {"knpkn B", CalcIndexKnpknB, Side("e2", {{N, "c3"}, {P, "g5"}}), Side("d7", {{N, "h6"}}),
     nullptr, 0, 250805646},
    {"kbnkr B", CalcIndexKbnkrB, Side("c3", {{B, "d5"}, {N, "f2"}}), Side("g6", {{R, "a8"}}),
     nullptr, 0, 58613301},
    {"krpkn W", CalcIndexKrpknW, Side("c2", {{R, "d5"}, {P, "b3"}}), Side("g7", {{N, "e4"}}),
     nullptr, 0, 62524646},
    {"krpkn W colours exchanged", CalcIndexKrpknW, Side("c7", {{R, "d4"}, {P, "b6"}}),
     Side("g2", {{N, "e5"}}), nullptr, 1, 62524646},
    {"krpkn W own king on rank 1", CalcIndexKrpknW, Side("b1", {{R, "d5"}, {P, "b3"}}),
     Side("g7", {{N, "e4"}}), nullptr, 0, 17420846},
    {"krpkp B", CalcIndexKrpkpB, Side("g1", {{R, "a5"}, {P, "c4"}}), Side("b7", {{P, "f5"}}),
     nullptr, 0, 44300808},
    {"krnkn W", CalcIndexKrnknW, Side("g6", {{R, "a8"}, {N, "c4"}}), Side("b1", {{N, "h2"}}),
     nullptr, 0, 56454126},
    {"knnnk W", CalcIndexKnnnkW, Side("a1", {{N, "d1"}, {N + 1, "e1"}, {N + 2, "b1"}}),
     Side("c1", {}), nullptr, 0, 0},
    {"kpppk W", CalcIndexKpppkW, Side("f1", {{P, "a2"}, {P + 1, "b2"}, {P + 2, "c2"}}),
     Side("f8", {}), nullptr, 0, 2547146},
    {"kbnpk W", CalcIndexKbnpkW, Side("g3", {{B, "c5"}, {N, "f6"}, {P, "b4"}}), Side("a6", {}),
     nullptr, 0, 83844236},
    {"kbnpk B", CalcIndexKbnpkB, Side("g3", {{B, "c5"}, {N, "f6"}, {P, "b4"}}), Side("a6", {}),
     nullptr, 0, 85038401},
    {"kbnpk B invert", CalcIndexKbnpkB, Side("g3", {{B, "c5"}, {N, "f6"}, {P, "b4"}}),
     Side("a6", {}), nullptr, 1, 195313760},
    {"knppk B", CalcIndexKnppkB, Side("e1", {{N, "d4"}, {P, "a2"}, {P + 1, "h7"}}), Side("c6", {}),
     nullptr, 0, 39672025},
    {"kbnnk B", CalcIndexKbnnkB, Side("f5", {{B, "c3"}, {N, "a8"}, {N + 1, "h1"}}), Side("c1", {}),
     nullptr, 0, 13874614},
    {"kbbnk B", CalcIndexKbbnkB, Side("e6", {{B, "a2"}, {B + 1, "h5"}, {N, "c7"}}), Side("b3", {}),
     nullptr, 0, 30165935},
    {"kqqpk B", CalcIndexKqqpkB, Side("e2", {{Q, "a5"}, {Q + 1, "h3"}, {P, "c4"}}), Side("g6", {}),
     nullptr, 0, 47606301},
    {"kqqpk B ranks flipped", CalcIndexKqqpkB, Side("e7", {{Q, "a4"}, {Q + 1, "h6"}, {P, "c5"}}),
     Side("g3", {}), nullptr, 1, 47606301},
    {"kqqqk B last", CalcIndexKqqqkB, Side("h8", {{Q, "f8"}, {Q + 1, "e8"}, {Q + 2, "g8"}}),
     Side("d4", {}), nullptr, 0, 17472839},
    {"kqqqk W beyond the file", CalcIndexKqqqkW, Side("d4", {{Q, "d8"}, {Q + 1, "e8"}, {Q + 2, "f8"}}),
     Side("h8", {}), nullptr, 0, 12489056},
    {"kbnknn W", CalcIndexKbnknnW, Side("a1", {{B, "h8"}, {N, "b1"}}),
     Side("c1", {{N, "e4"}, {N + 1, "d5"}}), nullptr, 0, 6057461},
    {"kbnknn B", CalcIndexKbnknnB, Side("c1", {{B, "e4"}, {N, "d5"}}),
     Side("a1", {{N, "b1"}, {N + 1, "h8"}}), nullptr, 0, 5651346},
    {"kbnknn B pieces exchanged", CalcIndexKbnknnB, Side("c1", {{B, "d5"}, {N, "e4"}}),
     Side("a1", {{N, "b1"}, {N + 1, "h8"}}), nullptr, 0, 5651753},
    {"knnknn W kings a knight apart", CalcIndexKnnknnW, Side("a1", {{N, "b1"}, {N + 1, "h8"}}),
     Side("c2", {{N, "e4"}, {N + 1, "d5"}}), nullptr, 0, 20590931},
    {"krbknn W above 2^31", CalcIndexKrbknnW, Side("d4", {{R, "f8"}, {B, "g8"}}),
     Side("h8", {{N, "a8"}, {N + 1, "b8"}}), nullptr, 0, 2822371025u},
};

// Registers one test per kExamples row under the prefix IndexFunctions; gtest numbers the
// instances, and PrintTo supplies each row's label in the output.
INSTANTIATE_TEST_SUITE_P(IndexFunctions, WorkedExample, ::testing::ValuesIn(kExamples));


// name, function, first side, second side, en-passant square, invert, index.
#define EX(what, fn, first, second, ep, invert, index) \
    {what, fn, Men(first), Men(second), ep, invert, index}

// Rows written as text through EX and Men. Equal indices show symmetries the functions fold
// together. krbkn W turned half a turn and reflected across the a1-h8 diagonal both give 13190863,
// as do krbkb, krbkr and krbkq W for the same squares, so these functions give the same index
// whatever the second side's man is. The same holds for kqpk W and kqbk W rows. kqqqk B gives 0
// with the queens in either slot order. kqpkp W en passant from c5 lands 6 above the one from e5
// (213555633 against 213555627); for B from c4 it lands 6 below d4's.
const cExample kLargerExamples[] = {
    // Two men against one: pawns, knights and bishops with the first side.
    EX("kppkp W en passant", CalcIndexKppkpW, "c5 Pd5 Pa2", "g8 Pe5", "e6", 0, 83765380),
    EX("knpkp B en passant", CalcIndexKnpkpB, "h1 Nc6 Pd4", "a8 Pe4", "d3", 0, 231575149),
    EX("kppkp B en passant", CalcIndexKppkpB, "b1 Pd4 Ph2", "g8 Pe4", "d3", 0, 89287802),
    // Rook and pawn.
    EX("krpkp W en passant", CalcIndexKrpkpW, "b1 Rh3 Pe5", "g8 Pd5", "d6", 0, 224737559),
    EX("krpkp B en passant", CalcIndexKrpkpB, "g1 Ra5 Pc4", "b7 Pd4", "c3", 0, 231440216),
    EX("krpkp W", CalcIndexKrpkpW, "g3 Ra1 Pf6", "b8 Pc5", nullptr, 0, 70671203),
    EX("krpkq W", CalcIndexKrpkqW, "g3 Ra1 Pf6", "b8 Qc5", nullptr, 0, 90218555),
    EX("krpkn B own-king test fails", CalcIndexKrpknB, "e1 Rh5 Pb4", "f3 Nc6", nullptr, 0, 93808774),
    EX("krpkr B", CalcIndexKrpkrB, "e1 Rh5 Pb4", "f6 Rc6", nullptr, 0, 209458102),
    // Rook and knight.
    EX("krnkp W", CalcIndexKrnkpW, "e1 Ra7 Nc3", "e8 Pd5", nullptr, 0, 36572668),
    EX("krnkp W invert", CalcIndexKrnkpW, "e1 Ra7 Nc3", "e8 Pd5", nullptr, 1, 279977252),
    EX("krnkp B", CalcIndexKrnkpB, "f4 Rh8 Ne8", "c5 Pb3", nullptr, 0, 135892137),
    EX("krnkn W transposed", CalcIndexKrnknW, "a2 Rh8 Nf3", "e6 Na5", nullptr, 0, 12848163),
    EX("krnkn B knight test fails", CalcIndexKrnknB, "e2 Rh8 Nf5", "c1 Na5", nullptr, 0, 20247094),
    EX("krnkp B own king on rank 8", CalcIndexKrnkpB, "e1 Ra7 Nc3", "e8 Pd5", nullptr, 0, 38447840),
    EX("krnkn W b1", CalcIndexKrnknW, "b1 Rh8 Nf3", "e6 Na5", nullptr, 0, 14211390),
    EX("krnkn W b2", CalcIndexKrnknW, "b2 Rh8 Nf3", "a5 Ne6", nullptr, 0, 41606855),
    EX("krnkn B e6", CalcIndexKrnknB, "e6 Rh8 Nf3", "c1 Na5", nullptr, 0, 26798480),
    EX("krnkb W", CalcIndexKrnkbW, "g7 Ra1 Nd3", "c6 Bh1", nullptr, 0, 43799753),
    EX("krnkb B", CalcIndexKrnkbB, "g7 Ra1 Nd3", "c6 Bh1", nullptr, 0, 77236601),
    EX("krnkr W", CalcIndexKrnkrW, "d4 Ra8 Nc6", "h1 Rf2", nullptr, 0, 87897072),
    EX("krnkr B", CalcIndexKrnkrB, "d4 Ra8 Nc6", "h1 Rf2", nullptr, 0, 4102842),
    EX("krnkq W", CalcIndexKrnkqW, "c3 Re7 Ng8", "a6 Qh5", nullptr, 0, 70321916),
    EX("krnkq B", CalcIndexKrnkqB, "c3 Re7 Ng8", "a6 Qh5", nullptr, 0, 21676425),
    // Rook and bishop.
    EX("krbkn W", CalcIndexKrbknW, "b1 Rh8 Bc4", "e5 Ng6", nullptr, 0, 13190863),
    EX("krbkb W", CalcIndexKrbkbW, "b1 Rh8 Bc4", "e5 Bg6", nullptr, 0, 13190863),
    EX("krbkr W", CalcIndexKrbkrW, "b1 Rh8 Bc4", "e5 Rg6", nullptr, 0, 13190863),
    EX("krbkq W", CalcIndexKrbkqW, "b1 Rh8 Bc4", "e5 Qg6", nullptr, 0, 13190863),
    EX("krbkn W turned", CalcIndexKrbknW, "g8 Ra1 Bf5", "d4 Nb3", nullptr, 0, 13190863),
    EX("krbkn W reflected", CalcIndexKrbknW, "a2 Rh8 Bd3", "e5 Nf7", nullptr, 0, 13190863),
    EX("krbkn W king on the diagonal", CalcIndexKrbknW, "b2 Rh1 Bc4", "d6 Ng6", nullptr, 0, 46480730),
    EX("krbkn W both below", CalcIndexKrbknW, "b2 Rh1 Bc4", "f4 Ng6", nullptr, 0, 46331382),
    EX("krbkp W", CalcIndexKrbkpW, "e1 Ra1 Bc1", "e8 Pd7", nullptr, 0, 37863596),
    EX("krbkp W invert", CalcIndexKrbkpW, "e1 Ra1 Bc1", "e8 Pd7", nullptr, 1, 290288884),
    EX("krbkp B", CalcIndexKrbkpB, "e1 Ra1 Bc1", "e8 Pd7", nullptr, 0, 38386444),
    EX("krbkp B invert", CalcIndexKrbkpB, "e1 Ra1 Bc1", "e8 Pd7", nullptr, 1, 289820758),
    EX("krbkp B test holds", CalcIndexKrbkpB, "e2 Ra8 Bh1", "c6 Pd5", nullptr, 0, 101535247),
    EX("krbkn B test fails", CalcIndexKrbknB, "d4 Rh8 Ba8", "e6 Ng1", nullptr, 0, 84227586),
    EX("krbkn B test holds", CalcIndexKrbknB, "d4 Rh8 Ba8", "f6 Ng1", nullptr, 0, 76464726),
    EX("krbkb B", CalcIndexKrbkbB, "d4 Rh8 Ba8", "f6 Bg1", nullptr, 0, 79356126),
    EX("krbkr B", CalcIndexKrbkrB, "c2 Ra8 Bh1", "g6 Re4", nullptr, 0, 58742527),
    EX("krbkq B", CalcIndexKrbkqB, "e2 Ra8 Bh1", "c6 Qd5", nullptr, 0, 74964179),
    EX("krbkn W last", CalcIndexKrbknW, "d4 Rf8 Bg8", "h8 Ne8", nullptr, 0, 95673599),
    EX("krbkq W last", CalcIndexKrbkqW, "d4 Rf8 Bg8", "h8 Qe8", nullptr, 0, 95673599),
    EX("krbkp W last", CalcIndexKrbkpW, "d8 Rf8 Bg8", "h8 Ph7", nullptr, 0, 299203199),
    EX("krbkp B last", CalcIndexKrbkpB, "h1 Rh8 Bg8", "d1 Ph2", nullptr, 0, 298890239),
    EX("krbkn B last", CalcIndexKrbknB, "h8 Rf8 Be8", "d4 Ng8", nullptr, 0, 96192119),
    EX("krbkb B last", CalcIndexKrbkbB, "h8 Rf8 Be8", "d4 Bg8", nullptr, 0, 99709379),
    EX("krbkr B last", CalcIndexKrbkrB, "h8 Rg8 Be8", "d4 Rf8", nullptr, 0, 98951759),
    EX("krbkq B last", CalcIndexKrbkqB, "h8 Rg8 Be8", "d4 Qf8", nullptr, 0, 93824099),
    // Two rooks.
    EX("krrkn W", CalcIndexKrrknW, "a1 Rc3 Rb2", "h8 Nd5", nullptr, 0, 3227732),
    EX("krrkn W transposed", CalcIndexKrrknW, "g6 Ra8 Rh1", "c2 Ne4", nullptr, 0, 27702686),
    EX("krrkn B", CalcIndexKrrknB, "g6 Ra8 Rh1", "c2 Ne4", nullptr, 0, 28456055),
    EX("krrkn B test fails", CalcIndexKrrknB, "c2 Ra8 Rh1", "a1 Nb3", nullptr, 0, 667504),
    EX("krrkp W", CalcIndexKrrkpW, "e2 Ra8 Rh1", "c6 Pd5", nullptr, 0, 35417980),
    EX("krrkp W invert", CalcIndexKrrkpW, "e2 Ra8 Rh1", "c6 Pd5", nullptr, 1, 124341908),
    EX("krrkp B", CalcIndexKrrkpB, "e2 Ra8 Rh1", "c6 Pd5", nullptr, 0, 50767415),
    EX("krrkp B invert", CalcIndexKrrkpB, "e2 Ra8 Rh1", "c6 Pd5", nullptr, 1, 103396770),
    EX("krrkq B", CalcIndexKrrkqB, "e2 Ra8 Rh1", "c6 Qd5", nullptr, 0, 37483830),
    EX("krrkp W last", CalcIndexKrrkpW, "d8 Rb8 Rc8", "h8 Ph7", nullptr, 0, 145901231),
    EX("krrkp W rook giving check", CalcIndexKrrkpW, "d8 Ra1 Re8", "h8 Pa2", nullptr, 0, 145901232),
    // Queen and pawn.
    EX("kqpkn W", CalcIndexKqpknW, "c3 Qd1 Pb2", "g7 Na8", nullptr, 0, 92523832),
    EX("kqpkb W", CalcIndexKqpkbW, "c3 Qd1 Pb2", "g7 Ba8", nullptr, 0, 92523832),
    EX("kqpkr W", CalcIndexKqpkrW, "c3 Qd1 Pb2", "g7 Ra8", nullptr, 0, 92523832),
    EX("kqpkq W", CalcIndexKqpkqW, "c3 Qd1 Pb2", "g7 Qa8", nullptr, 0, 92523832),
    EX("kqpkr W mirrored", CalcIndexKqpkrW, "f2 Qa5 Pg3", "c6 Rh4", nullptr, 0, 57911362),
    EX("kqpkn W test fails", CalcIndexKqpknW, "c1 Qd1 Pb2", "g7 Na8", nullptr, 0, 25217272),
    EX("kqpkp W", CalcIndexKqpkpW, "c3 Qd1 Pb2", "g7 Pe6", nullptr, 0, 72476996),
    EX("kqpkp B", CalcIndexKqpkpB, "c3 Qd1 Pb2", "g7 Pe6", nullptr, 0, 42133814),
    EX("kqpkn B", CalcIndexKqpknB, "c3 Qd1 Pb2", "g7 Na8", nullptr, 0, 234305478),
    EX("kqpkb B", CalcIndexKqpkbB, "c3 Qd1 Pb2", "g7 Ba8", nullptr, 0, 242749638),
    EX("kqpkr B", CalcIndexKqpkrB, "c3 Qd1 Pb2", "g7 Ra8", nullptr, 0, 240863238),
    EX("kqpkq B", CalcIndexKqpkqB, "c3 Qd1 Pb2", "g7 Qa8", nullptr, 0, 228453318),
    EX("kqpkn B test fails", CalcIndexKqpknB, "e3 Qh1 Pb2", "d5 Na8", nullptr, 0, 178986577),
    EX("kqpkn B test holds", CalcIndexKqpknB, "e3 Qh1 Pb2", "d6 Na8", nullptr, 0, 215602897),
    EX("kqpkp W en passant", CalcIndexKqpkpW, "c3 Qd1 Pe5", "g7 Pd5", "d6", 0, 213555627),
    EX("kqpkp W en passant towards h", CalcIndexKqpkpW, "c3 Qd1 Pc5", "g7 Pd5", "d6", 0, 213555633),
    EX("kqpkp B en passant", CalcIndexKqpkpB, "c3 Qh5 Pd4", "g7 Pe4", "d3", 0, 231452404),
    EX("kqpkp B en passant towards a", CalcIndexKqpkpB, "c3 Qh5 Pd4", "g7 Pc4", "d3", 0, 231452398),
    EX("kqpkn W invert", CalcIndexKqpknW, "c6 Qd8 Pb7", "g2 Na1", nullptr, 1, 92523832),
    EX("kqpkp B en passant invert", CalcIndexKqpkpB, "c6 Qh4 Pd5", "g2 Pe5", "d6", 1, 231452404),
    EX("kqpkn W last", CalcIndexKqpknW, "d8 Qf8 Ph7", "h8 Ng8", nullptr, 0, 272015039),
    EX("kqpkq W last", CalcIndexKqpkqW, "d8 Qf8 Ph7", "h8 Qg8", nullptr, 0, 272015039),
    EX("kqpkn B last", CalcIndexKqpknB, "h8 Qf8 Ph7", "d8 Ng8", nullptr, 0, 295914239),
    EX("kqpkb B last", CalcIndexKqpkbB, "h8 Qf8 Ph7", "d8 Bg8", nullptr, 0, 306719999),
    EX("kqpkr B last", CalcIndexKqpkrB, "h8 Qg8 Ph7", "d8 Rf8", nullptr, 0, 304369919),
    EX("kqpkq B last", CalcIndexKqpkqB, "h8 Qg8 Ph7", "d8 Qf8", nullptr, 0, 288610559),
    EX("kqpkp B last normal", CalcIndexKqpkpB, "h1 Qh8 Ph7", "d1 Ph2", nullptr, 0, 230292479),
    EX("kqpkp B last en passant", CalcIndexKqpkpB, "h8 Qg8 Ph4", "d8 Pg4", "h3", 0, 231758951),
    EX("kqpkp W last en passant", CalcIndexKqpkpW, "d8 Qc8 Pg5", "h8 Ph5", "h6", 0, 214481387),
    EX("kqpkp W en passant beyond the table", CalcIndexKqpkpW, "d8 Qf8 Pg5", "h8 Ph5", "h6", 0, 214481415),
    // Queen and knight.
    EX("kqnkn W first pair", CalcIndexKqnknW, "a1 Qh8 Ng1", "c1 Ne4", nullptr, 0, 195145),
    EX("kqnkq W first pair", CalcIndexKqnkqW, "a1 Qh8 Ng1", "c1 Qe4", nullptr, 0, 195145),
    EX("kqnkp W first pair", CalcIndexKqnkpW, "a1 Qh8 Ng1", "c1 Pe4", nullptr, 0, 156116),
    EX("kqnkn B", CalcIndexKqnknB, "c1 Qh8 Ne3", "a1 Nh3", nullptr, 0, 65838),
    EX("kqnkb B", CalcIndexKqnkbB, "c1 Qh8 Ne3", "a1 Bh3", nullptr, 0, 73158),
    EX("kqnkr B", CalcIndexKqnkrB, "c1 Qh8 Ne3", "a1 Rh3", nullptr, 0, 69498),
    EX("kqnkq B", CalcIndexKqnkqB, "c1 Qh8 Ne3", "a1 Qh3", nullptr, 0, 62178),
    EX("kqnkp B", CalcIndexKqnkpB, "c8 Qh1 Ng8", "a8 Pe5", nullptr, 0, 73678),
    EX("kqnkn W knight test fails", CalcIndexKqnknW, "b1 Qh8 Ng1", "d2 Ne6", nullptr, 0, 7388021),
    EX("kqnkn B knight test fails", CalcIndexKqnknB, "d2 Qa8 Ng6", "b1 Nh8", nullptr, 0, 8110184),
    EX("kqnkn B transposed", CalcIndexKqnknB, "h8 Qa1 Nc4", "f3 Ne5", nullptr, 0, 73693660),
    EX("kqnkp B flipped", CalcIndexKqnkpB, "b1 Qh5 Ne3", "g6 Pc5", nullptr, 0, 94126098),
    EX("kqnkn W last", CalcIndexKqnknW, "d4 Qf8 Ng8", "h8 Ne8", nullptr, 0, 87576959),
    EX("kqnkr W last", CalcIndexKqnkrW, "d4 Qf8 Ng8", "h8 Re8", nullptr, 0, 87576959),
    EX("kqnkp W last", CalcIndexKqnkpW, "d8 Qf8 Ng8", "h8 Ph7", nullptr, 0, 273904511),
    EX("kqnkp B last", CalcIndexKqnkpB, "h1 Qh8 Ng8", "d1 Ph2", nullptr, 0, 298890239),
    EX("kqnkn B last", CalcIndexKqnknB, "h8 Qf8 Ne8", "d4 Ng8", nullptr, 0, 96192119),
    // Queen and bishop.
    EX("kqbkn W first pair", CalcIndexKqbknW, "a1 Qh3 Bh2", "c1 Ng1", nullptr, 0, 58264),
    EX("kqbkq W first pair", CalcIndexKqbkqW, "a1 Qh3 Bh2", "c1 Qg1", nullptr, 0, 58264),
    EX("kqbkn W reflected", CalcIndexKqbknW, "a1 Qc8 Bb8", "a3 Na7", nullptr, 0, 58264),
    EX("kqbkn W turned", CalcIndexKqbknW, "h8 Qa6 Ba7", "f8 Nb8", nullptr, 0, 58264),
    EX("kqbkn W kings on the diagonal", CalcIndexKqbknW, "b2 Qe1 Bf1", "d4 Ng1", nullptr, 0, 43507144),
    EX("kqbkn W its diagonal image", CalcIndexKqbknW, "b2 Qa5 Ba6", "d4 Na7", nullptr, 0, 43582004),
    EX("kqbkn B", CalcIndexKqbknB, "c1 Qe1 Bf1", "a1 Ng1", nullptr, 0, 14762),
    EX("kqbkb B", CalcIndexKqbkbB, "c1 Qe1 Bf1", "a1 Bg1", nullptr, 0, 14762),
    EX("kqbkr B", CalcIndexKqbkrB, "c1 Qe1 Bf1", "a1 Rg1", nullptr, 0, 7442),
    EX("kqbkq B", CalcIndexKqbkqB, "c1 Qe1 Bf1", "a1 Qg1", nullptr, 0, 7442),
    EX("kqbkn B knight test fails", CalcIndexKqbknB, "a3 Qe1 Bf1", "c2 Nh8", nullptr, 0, 51525724),
    EX("kqbkn B knight test holds", CalcIndexKqbknB, "a4 Qe1 Bf1", "c2 Nh8", nullptr, 0, 52554184),
    EX("kqbkp W", CalcIndexKqbkpW, "a1 Qh3 Bh2", "c1 Pg2", nullptr, 0, 46614),
    EX("kqbkp W invert", CalcIndexKqbkpW, "a8 Qh6 Bh7", "c8 Pg7", nullptr, 1, 46614),
    EX("kqbkp W mirrored", CalcIndexKqbkpW, "h1 Qa3 Ba2", "f1 Pb2", nullptr, 0, 46614),
    EX("kqbkp B", CalcIndexKqbkpB, "c8 Qe1 Bf1", "a8 Pg7", nullptr, 0, 22204),
    EX("kqbkp B colours exchanged", CalcIndexKqbkpB, "c1 Qe8 Bf8", "a1 Pg2", nullptr, 1, 22204),
    EX("kqbkn W last", CalcIndexKqbknW, "d4 Qf8 Bg8", "h8 Ne8", nullptr, 0, 90750419),
    EX("kqbkp W last", CalcIndexKqbkpW, "d8 Qf8 Bg8", "h8 Ph7", nullptr, 0, 283818239),
    EX("kqbkp B last", CalcIndexKqbkpB, "h1 Qh8 Bg8", "d1 Ph2", nullptr, 0, 298890239),
    EX("kqbkn B last", CalcIndexKqbknB, "h8 Qf8 Be8", "d4 Ng8", nullptr, 0, 96192119),
    EX("kqbkb B last", CalcIndexKqbkbB, "h8 Qf8 Be8", "d4 Bg8", nullptr, 0, 99709379),
    EX("kqbkr B last", CalcIndexKqbkrB, "h8 Qg8 Be8", "d4 Rf8", nullptr, 0, 98951759),
    EX("kqbkq B last", CalcIndexKqbkqB, "h8 Qg8 Be8", "d4 Qf8", nullptr, 0, 93824099),
    // Queen and rook.
    EX("kqrkb W", CalcIndexKqrkbW, "f7 Qb2 Rh3", "c5 Ba1", nullptr, 0, 50141939),
    EX("kqrkr W transposed", CalcIndexKqrkrW, "g3 Qa6 Re1", "c7 Rh8", nullptr, 0, 53415667),
    EX("kqrkn B", CalcIndexKqrknB, "e6 Qh5 Ra8", "b1 Nc3", nullptr, 0, 14708152),
    EX("kqrkb B transposed", CalcIndexKqrkbB, "c6 Qh4 Rg2", "a3 Bd1", nullptr, 0, 22933306),
    EX("kqrkq B", CalcIndexKqrkqB, "a2 Qd5 Rh7", "f6 Qg1", nullptr, 0, 76268708),
    EX("kqrkp W", CalcIndexKqrkpW, "f2 Qh7 Ra3", "d6 Pe4", nullptr, 0, 59504563),
    EX("kqrkp W invert", CalcIndexKqrkpW, "f2 Qh7 Ra3", "d6 Pe4", nullptr, 1, 231189531),
    EX("kqrkp B test fails", CalcIndexKqrkpB, "e3 Qh4 Ra1", "b8 Pc6", nullptr, 0, 16479120),
    EX("kqrkp B invert", CalcIndexKqrkpB, "a7 Qc2 Rh6", "f3 Pb4", nullptr, 1, 102029175),
    EX("kqrkp W last", CalcIndexKqrkpW, "d8 Qc8 Rb8", "h8 Ph7", nullptr, 0, 281568239),
    EX("kqrkp W last invert", CalcIndexKqrkpW, "d1 Qc1 Rb1", "h1 Ph2", nullptr, 1, 281568239),
    EX("kqrkn W last", CalcIndexKqrknW, "d4 Qf8 Re8", "h8 Ng8", nullptr, 0, 90038459),
    EX("kqrkq W last", CalcIndexKqrkqW, "d4 Qf8 Re8", "h8 Qg8", nullptr, 0, 90038459),
    EX("kqrkp B last", CalcIndexKqrkpB, "h1 Qh8 Rg8", "d1 Ph2", nullptr, 0, 298890239),
    EX("kqrkn B last", CalcIndexKqrknB, "h8 Qf8 Re8", "d4 Ng8", nullptr, 0, 96192119),
    EX("kqrkb B last", CalcIndexKqrkbB, "h8 Qf8 Re8", "d4 Bg8", nullptr, 0, 99709379),
    EX("kqrkr B last", CalcIndexKqrkrB, "h8 Qg8 Re8", "d4 Rf8", nullptr, 0, 98951759),
    EX("kqrkq B last", CalcIndexKqrkqB, "h8 Qg8 Re8", "d4 Qf8", nullptr, 0, 93824099),
    // Two queens.
    EX("kqqkn W", CalcIndexKqqknW, "a1 Qc3 Qb2", "h8 Ne5", nullptr, 0, 2881893),
    EX("kqqkn W transposed", CalcIndexKqqknW, "g6 Qa8 Qh1", "c2 Ne4", nullptr, 0, 24824186),
    EX("kqqkn B", CalcIndexKqqknB, "g6 Qa8 Qh1", "c2 Ne4", nullptr, 0, 28456055),
    EX("kqqkn B test fails", CalcIndexKqqknB, "c2 Qa8 Qh1", "a1 Nb3", nullptr, 0, 667504),
    EX("kqqkp W", CalcIndexKqqkpW, "e2 Qa7 Qh1", "c6 Pd5", nullptr, 0, 31741612),
    EX("kqqkp W invert", CalcIndexKqqkpW, "e2 Qa7 Qh1", "c6 Pd5", nullptr, 1, 111834260),
    EX("kqqkp B", CalcIndexKqqkpB, "e2 Qa7 Qh1", "c6 Pd5", nullptr, 0, 50767027),
    EX("kqqkp B invert", CalcIndexKqqkpB, "e2 Qa7 Qh1", "c6 Pd5", nullptr, 1, 103396778),
    EX("kqqkq B", CalcIndexKqqkqB, "e2 Qa8 Qh1", "c6 Qd5", nullptr, 0, 37483830),
    // Three men against a bare king.
    EX("kbbnk B mirrored", CalcIndexKbbnkB, "d6 Bh2 Ba5 Nf7", "g3", nullptr, 0, 30165935),
    EX("kbnpk W last", CalcIndexKbnpkW, "d8 Bg8 Nf8 Ph7", "h8", nullptr, 0, 274352938),
    EX("kbnnk W last", CalcIndexKbnnkW, "d4 Be8 Nf8 Ng8", "h8", nullptr, 0, 43406293),
    EX("krrrk W last", CalcIndexKrrrkW, "d4 Re7 Rf7 Rg7", "h8", nullptr, 0, 14644689),
    EX("kqqqk W last", CalcIndexKqqqkW, "d4 Qd7 Qe7 Qf7", "h8", nullptr, 0, 12479973),
    EX("kqqqk B first", CalcIndexKqqqkB, "c1 Qb1 Qd1 Qe1", "a1", nullptr, 0, 0),
    EX("kqqqk B first, queens turned", CalcIndexKqqqkB, "c1 Qe1 Qb1 Qd1", "a1", nullptr, 0, 0),
    // Two pieces against two.
    EX("kbnknn W knights exchanged", CalcIndexKbnknnW, "a1 Bh8 Nb1", "c1 Nd5 Ne4", nullptr, 0, 6057461),
    EX("knnknn W", CalcIndexKnnknnW, "a1 Nb1 Nh8", "c1 Ne4 Nd5", nullptr, 0, 2825441),
    EX("knnknn B sides exchanged", CalcIndexKnnknnB, "c1 Ne4 Nd5", "a1 Nb1 Nh8", nullptr, 0, 2825441),
    EX("knnknn W mirrored", CalcIndexKnnknnW, "h1 Ng1 Na8", "f1 Nd4 Ne5", nullptr, 0, 2825441),
    EX("kbnknn W kings a knight apart", CalcIndexKbnknnW, "a1 Bh8 Nb1", "c2 Ne4 Nd5", nullptr, 0, 43133651),
    EX("kbnknn W king d1", CalcIndexKbnknnW, "a1 Bh8 Nb1", "d1 Ne4 Nd5", nullptr, 0, 12217061),
    EX("kbnknn W last of the file", CalcIndexKbnknnW, "d4 Bg8 Nf8", "h8 Nd8 Ne8", nullptr, 0, 2744597399u),
};

// Registers the larger table under the prefix LargerClasses with the same fixture and test body,
// so both tables run through one test body but appear under separate prefixes.
INSTANTIATE_TEST_SUITE_P(LargerClasses, WorkedExample, ::testing::ValuesIn(kLargerExamples));

}  // namespace
