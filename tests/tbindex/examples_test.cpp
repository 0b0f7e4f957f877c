// The worked examples of the index functions, one row per call.
#include <gtest/gtest.h>

#include "fixture.h"
#include "tablebase/index/scheme.h"

namespace {

using tbtest::Side;
using tbtest::Sq;

constexpr uint32_t P = TB_SLOT_PAWN, N = TB_SLOT_KNIGHT, B = TB_SLOT_BISHOP, R = TB_SLOT_ROOK,
                   Q = TB_SLOT_QUEEN;

struct cExample {
    const char* what;
    TbIndexFn fn;
    cTbPieceSquares first, second;
    const char* ep;  // nullptr: none
    uint32_t invert;
    uint32_t index;
};

void PrintTo(const cExample& e, std::ostream* os) { *os << e.what; }

// Larger classes through the same scheme (their named functions come later).
template <tbscheme::cClassName Name, uint32_t Mover>
uint32_t Scheme(const cTbPieceSquares* f, const cTbPieceSquares* s, uint32_t ep, uint32_t inv) {
    return tbscheme::TbIndex<Name, Mover>(f, s, ep, inv);
}

class WorkedExample : public ::testing::TestWithParam<cExample> {
protected:
    static void SetUpTestSuite() { tbtest::EnsureTables(); }
};

TEST_P(WorkedExample, GivesTheStatedIndex) {
    const cExample& e = GetParam();
    const uint32_t ep = e.ep ? Sq(e.ep) : TB_NO_EP_SQUARE;
    EXPECT_EQ(e.fn(&e.first, &e.second, ep, e.invert), e.index) << e.what;
}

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
    {"kppkn W", Scheme<"kppkn", 0>, Side("e1", {{P, "e2"}, {P + 1, "d4"}}), Side("e8", {{N, "b8"}}),
     nullptr, 0, 14102998},
    {"knpkp W", Scheme<"knpkp", 0>, Side("f1", {{N, "b1"}, {P, "g2"}}), Side("c6", {{P, "h4"}}),
     nullptr, 0, 19135595},
    {"kppkp W", Scheme<"kppkp", 0>, Side("c5", {{P, "d5"}, {P + 1, "a2"}}), Side("g8", {{P, "e5"}}),
     nullptr, 0, 49038510},
    {"kbbkn W", Scheme<"kbbkn", 0>, Side("b5", {{B, "d3"}, {B + 1, "g6"}}), Side("f8", {{N, "a1"}}),
     nullptr, 0, 33136267},
    {"kbnkn W", Scheme<"kbnkn", 0>, Side("g2", {{B, "c2"}, {N, "e6"}}), Side("b7", {{N, "h8"}}),
     nullptr, 0, 46914412},
    {"knnkp B", Scheme<"knnkp", 1>, Side("c2", {{N, "e4"}, {N + 1, "f6"}}), Side("g7", {{P, "c5"}}),
     nullptr, 0, 28008956},
    {"knpkn B", Scheme<"knpkn", 1>, Side("e2", {{N, "c3"}, {P, "g5"}}), Side("d7", {{N, "h6"}}),
     nullptr, 0, 250805646},
    {"kbnkr B", Scheme<"kbnkr", 1>, Side("c3", {{B, "d5"}, {N, "f2"}}), Side("g6", {{R, "a8"}}),
     nullptr, 0, 58613301},
    {"krpkn W", Scheme<"krpkn", 0>, Side("c2", {{R, "d5"}, {P, "b3"}}), Side("g7", {{N, "e4"}}),
     nullptr, 0, 62524646},
    {"krpkn W colours exchanged", Scheme<"krpkn", 0>, Side("c7", {{R, "d4"}, {P, "b6"}}),
     Side("g2", {{N, "e5"}}), nullptr, 1, 62524646},
    {"krpkn W own king on rank 1", Scheme<"krpkn", 0>, Side("b1", {{R, "d5"}, {P, "b3"}}),
     Side("g7", {{N, "e4"}}), nullptr, 0, 17420846},
    {"krpkp B", Scheme<"krpkp", 1>, Side("g1", {{R, "a5"}, {P, "c4"}}), Side("b7", {{P, "f5"}}),
     nullptr, 0, 44300808},
    {"krnkn W", Scheme<"krnkn", 0>, Side("g6", {{R, "a8"}, {N, "c4"}}), Side("b1", {{N, "h2"}}),
     nullptr, 0, 56454126},
    {"knnnk W", Scheme<"knnnk", 0>, Side("a1", {{N, "d1"}, {N + 1, "e1"}, {N + 2, "b1"}}),
     Side("c1", {}), nullptr, 0, 0},
    {"kpppk W", Scheme<"kpppk", 0>, Side("f1", {{P, "a2"}, {P + 1, "b2"}, {P + 2, "c2"}}),
     Side("f8", {}), nullptr, 0, 2547146},
    {"kbnpk W", Scheme<"kbnpk", 0>, Side("g3", {{B, "c5"}, {N, "f6"}, {P, "b4"}}), Side("a6", {}),
     nullptr, 0, 83844236},
    {"kbnpk B", Scheme<"kbnpk", 1>, Side("g3", {{B, "c5"}, {N, "f6"}, {P, "b4"}}), Side("a6", {}),
     nullptr, 0, 85038401},
    {"kbnpk B invert", Scheme<"kbnpk", 1>, Side("g3", {{B, "c5"}, {N, "f6"}, {P, "b4"}}),
     Side("a6", {}), nullptr, 1, 195313760},
    {"knppk B", Scheme<"knppk", 1>, Side("e1", {{N, "d4"}, {P, "a2"}, {P + 1, "h7"}}), Side("c6", {}),
     nullptr, 0, 39672025},
    {"kbnnk B", Scheme<"kbnnk", 1>, Side("f5", {{B, "c3"}, {N, "a8"}, {N + 1, "h1"}}), Side("c1", {}),
     nullptr, 0, 13874614},
    {"kbbnk B", Scheme<"kbbnk", 1>, Side("e6", {{B, "a2"}, {B + 1, "h5"}, {N, "c7"}}), Side("b3", {}),
     nullptr, 0, 30165935},
    {"kqqpk B", Scheme<"kqqpk", 1>, Side("e2", {{Q, "a5"}, {Q + 1, "h3"}, {P, "c4"}}), Side("g6", {}),
     nullptr, 0, 47606301},
    {"kqqpk B ranks flipped", Scheme<"kqqpk", 1>, Side("e7", {{Q, "a4"}, {Q + 1, "h6"}, {P, "c5"}}),
     Side("g3", {}), nullptr, 1, 47606301},
    {"kqqqk B last", Scheme<"kqqqk", 1>, Side("h8", {{Q, "f8"}, {Q + 1, "e8"}, {Q + 2, "g8"}}),
     Side("d4", {}), nullptr, 0, 17472839},
    {"kqqqk W beyond the file", Scheme<"kqqqk", 0>, Side("d4", {{Q, "d8"}, {Q + 1, "e8"}, {Q + 2, "f8"}}),
     Side("h8", {}), nullptr, 0, 12489056},
    {"kbnknn W", Scheme<"kbnknn", 0>, Side("a1", {{B, "h8"}, {N, "b1"}}),
     Side("c1", {{N, "e4"}, {N + 1, "d5"}}), nullptr, 0, 6057461},
    {"kbnknn B", Scheme<"kbnknn", 1>, Side("c1", {{B, "e4"}, {N, "d5"}}),
     Side("a1", {{N, "b1"}, {N + 1, "h8"}}), nullptr, 0, 5651346},
    {"kbnknn B pieces exchanged", Scheme<"kbnknn", 1>, Side("c1", {{B, "d5"}, {N, "e4"}}),
     Side("a1", {{N, "b1"}, {N + 1, "h8"}}), nullptr, 0, 5651753},
    {"knnknn W kings a knight apart", Scheme<"knnknn", 0>, Side("a1", {{N, "b1"}, {N + 1, "h8"}}),
     Side("c2", {{N, "e4"}, {N + 1, "d5"}}), nullptr, 0, 20590931},
    {"krbknn W above 2^31", Scheme<"krbknn", 0>, Side("d4", {{R, "f8"}, {B, "g8"}}),
     Side("h8", {{N, "a8"}, {N + 1, "b8"}}), nullptr, 0, 2822371025u},
};

INSTANTIATE_TEST_SUITE_P(IndexFunctions, WorkedExample, ::testing::ValuesIn(kExamples));

TEST(LargerClasses, EnPassantWithoutItsNumberingHasNoIndex) {
    tbtest::EnsureTables();
    const cTbPieceSquares first = Side("c5", {{P, "d5"}, {P + 1, "a2"}});
    const cTbPieceSquares second = Side("g8", {{P, "e5"}});
    EXPECT_EQ((Scheme<"kppkp", 0>(&first, &second, TB_NO_EP_SQUARE, 0)), 49038510u);
    EXPECT_EQ((Scheme<"kppkp", 0>(&first, &second, Sq("e6"), 0)), TB_INDEX_NONE);
}

}  // namespace
