// Input outside the domain of the index functions: never a read outside a
// table, always TB_INDEX_NONE or an index inside the function's range.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "fixture.h"

namespace {

using tbtest::Side;
using tbtest::Sq;

// Slot indices into cTbPieceSquares::square; a second man of one kind takes the next slot, so P +
// 1 and Q + 1 below name a second pawn and a second queen.
constexpr uint32_t P = TB_SLOT_PAWN, N = TB_SLOT_KNIGHT, B = TB_SLOT_BISHOP, R = TB_SLOT_ROOK,
                   Q = TB_SLOT_QUEEN, K = TB_SLOT_KING;

// Fixture whose suite setup builds the shared tables before any test here calls an index function.
class OutOfDomain : public ::testing::Test {
protected:
    // gtest runs this once for the whole suite, before the first OutOfDomain test;
    // tbtest::EnsureTables can therefore be called from every suite that needs the tables.
    static void SetUpTestSuite() { tbtest::EnsureTables(); }
};

// One input the function must refuse: a label streamed when the check fails, the index function,
// both sides' squares, and the en-passant and invert arguments, all passed to the function
// unchanged.
struct cCase {
    const char* what;
    TbIndexFn fn;
    cTbPieceSquares first, second;
    uint32_t ep;
    uint32_t invert;
};

// Takes the side by value, overwrites one slot with a raw number and returns the copy, so a case
// can use values such as 64, 100 or 0xFFFFFFFF that no square name given to Side can produce.
cTbPieceSquares With(cTbPieceSquares s, uint32_t slot, uint32_t value) {
    s.square[slot] = value;
    return s;
}

// Each row's label says what is wrong with its input: touching or shared squares, pawns on rank 1
// or 8, a king in check from the mover's man, numbers off the board, invert above 1, or an
// en-passant square the pawns cannot explain.
TEST_F(OutOfDomain, GivesTheNoneIndex) {
    // Used by rows whose fault is not about en passant; the en-passant rows pass Sq(...) or a raw
    // number instead.
    const uint32_t none = TB_NO_EP_SQUARE;
    const cCase cases[] = {
        {"kings on one square", CalcIndexKqkW, Side("d4", {{Q, "a1"}}), Side("d4", {}), none, 0},
        {"kings adjacent", CalcIndexKqkB, Side("d4", {{Q, "a1"}}), Side("e5", {}), none, 0},
        {"kings adjacent, pawn class", CalcIndexKpkW, Side("d4", {{P, "a2"}}), Side("c3", {}), none, 0},
        {"kings adjacent, flipped board", CalcIndexKppkB, Side("b2", {{P, "e4"}, {P + 1, "f4"}}),
         Side("a1", {}), none, 0},
        {"man on the other king", CalcIndexKrkB, Side("a1", {{R, "h8"}}), Side("h8", {}), none, 0},
        {"man on its own king", CalcIndexKbnkW, Side("c3", {{B, "c3"}, {N, "a1"}}), Side("h8", {}), none, 0},
        {"two men on one square", CalcIndexKrnkB, Side("c3", {{R, "e5"}, {N, "e5"}}), Side("h8", {}), none, 0},
        {"identical men on one square", CalcIndexKnnkW, Side("c3", {{N, "e5"}, {N + 1, "e5"}}),
         Side("h8", {}), none, 0},
        {"free man on the enumerated one", CalcIndexKqkrW, Side("a1", {{Q, "e5"}}), Side("h8", {{R, "e5"}}),
         none, 0},
        {"free pawn on a king", CalcIndexKnkpW, Side("a1", {{N, "e5"}}), Side("h8", {{P, "a1"}}), none, 0},
        {"mover's pawn on rank 8", CalcIndexKpkW, Side("a1", {{P, "e8"}}), Side("h5", {}), none, 0},
        {"mover's pawn on rank 1", CalcIndexKpkW, Side("a1", {{P, "e1"}}), Side("h5", {}), none, 0},
        {"enumerated other pawn on rank 1", CalcIndexKpkB, Side("a3", {{P, "e1"}}), Side("h5", {}), none, 0},
        {"free pawn on rank 8", CalcIndexKrkpW, Side("a1", {{R, "b5"}}), Side("h5", {{P, "c8"}}), none, 0},
        {"free pawn on rank 1", CalcIndexKnpkB, Side("a1", {{N, "b5"}, {P, "c1"}}), Side("h5", {}), none, 0},
        {"pawn giving check", CalcIndexKpkW, Side("a1", {{P, "d4"}}), Side("e5", {}), none, 0},
        {"knight giving check", CalcIndexKnkW, Side("a1", {{N, "f3"}}), Side("e5", {}), none, 0},
        {"queen next to the king", CalcIndexKqkW, Side("a1", {{Q, "d5"}}), Side("e5", {}), none, 0},
        {"rook next to the king", CalcIndexKrkrB, Side("a1", {{R, "g2"}}), Side("e5", {{R, "a2"}}), none, 0},
        {"king square above 63", CalcIndexKqkW, With(Side("a1", {{Q, "b5"}}), K, 64), Side("h5", {}), none, 0},
        {"man square far off the board", CalcIndexKqqkB, Side("a1", {{Q, "b5"}, {Q + 1, "a8"}}),
         With(Side("h5", {}), K, 0xFFFFFFFFu), none, 0},
        {"free man square off the board", CalcIndexKbknW,
         Side("a1", {{B, "b5"}}), With(Side("h5", {}), N, 100), none, 0},
        {"invert 2", CalcIndexKpkW, Side("a1", {{P, "b5"}}), Side("h5", {}), none, 2},
        {"invert far off", CalcIndexKnkpB, Side("a1", {{N, "b5"}}), Side("h5", {{P, "c4"}}), none, 0x80000000u},
        {"en passant square off the board", CalcIndexKpkpW, Side("b1", {{P, "d5"}}), Side("g8", {{P, "e5"}}),
         64, 0},
        {"en passant square not beside the pawn", CalcIndexKpkpW, Side("b1", {{P, "d5"}}),
         Side("g8", {{P, "e5"}}), Sq("e3"), 0},
        {"en passant capture off the a-file edge", CalcIndexKpkpW, Side("b1", {{P, "a5"}}),
         Side("g8", {{P, "b5"}}), Sq("h5"), 0},
        {"en passant behind the mover's pawn", CalcIndexKpkpB, Side("b1", {{P, "d4"}}),
         Side("g8", {{P, "e4"}}), Sq("d5"), 0},
        // Two men against a pawn: the double step must fit the pawns.
        {"en passant, no pawn passed the square", CalcIndexKppkpW, Side("c5", {{P, "d5"}, {P + 1, "a2"}}),
         Side("g8", {{P, "e4"}}), Sq("e6"), 0},
        {"en passant, no pawn beside the one that moved", CalcIndexKppkpW,
         Side("c5", {{P, "c4"}, {P + 1, "a2"}}), Side("g8", {{P, "e5"}}), Sq("e6"), 0},
        {"en passant over an occupied square", CalcIndexKnpkpW, Side("c5", {{N, "e6"}, {P, "d5"}}),
         Side("g8", {{P, "e5"}}), Sq("e6"), 0},
        {"en passant from an occupied square", CalcIndexKrpkpW, Side("c5", {{R, "e7"}, {P, "d5"}}),
         Side("g8", {{P, "e5"}}), Sq("e6"), 0},
        {"en passant on the wrong rank", CalcIndexKqpkpW, Side("c3", {{Q, "d1"}, {P, "e5"}}),
         Side("g7", {{P, "d5"}}), Sq("d4"), 0},
        {"en passant, the first side's pawn did not move", CalcIndexKnpkpB,
         Side("h1", {{N, "c6"}, {P, "d5"}}), Side("a8", {{P, "e4"}}), Sq("d3"), 0},
        {"en passant, the capturing pawn on the a-file edge", CalcIndexKppkpB,
         Side("b1", {{P, "h4"}, {P + 1, "c2"}}), Side("g8", {{P, "a4"}}), Sq("h3"), 0},
        {"en passant square off the board, five men", CalcIndexKbpkpB,
         Side("h1", {{B, "c6"}, {P, "d4"}}), Side("a8", {{P, "e4"}}), 64 + Sq("d3"), 0},
        {"six men, kings adjacent", CalcIndexKqqkqqB, Side("d4", {{Q, "a1"}, {Q + 1, "h8"}}),
         Side("e5", {{Q, "b7"}, {Q + 1, "g2"}}), none, 0},
        {"six men, free pair on one square", CalcIndexKrbkbbW, Side("a1", {{R, "d4"}, {B, "f6"}}),
         Side("h8", {{B, "c3"}, {B + 1, "c3"}}), none, 0},
        {"five men, enumerated queen beside the king", CalcIndexKqrbkW,
         Side("a1", {{Q, "g7"}, {R, "b5"}, {B, "c2"}}), Side("h8", {}), none, 0},
    };
    // EXPECT_EQ keeps the loop going after a failure, and the streamed label names each row that
    // failed.
    for (const cCase& c : cases)
        EXPECT_EQ(c.fn(&c.first, &c.second, c.ep, c.invert), TB_INDEX_NONE) << c.what;
}

TEST_F(OutOfDomain, ArgumentsAClassDoesNotUseAreIgnored) {
    // A pawnless class: invert and the en-passant square should have no effect on its index.
    const cTbPieceSquares first = Side("c3", {{R, "e5"}, {N, "b7"}});
    const cTbPieceSquares second = Side("h8", {});
    // Reference index with no en-passant square and invert 0; each later call changes one argument
    // and must return this same value.
    const uint32_t plain = CalcIndexKrnkW(&first, &second, TB_NO_EP_SQUARE, 0);
    // Confirms that the reference is a real index below this class's bound, so the equalities
    // below cannot pass with TB_INDEX_NONE on both sides.
    ASSERT_LT(plain, 1538479u);
    // Pawnless classes ignore invert; classes without pawns on both sides ignore the
    // en-passant square, whatever the values.
    for (uint32_t v : {1u, 2u, 77u, 0xFFFFFFFFu}) {
        // Invert varies while the en-passant square stays none.
        EXPECT_EQ(CalcIndexKrnkW(&first, &second, TB_NO_EP_SQUARE, v), plain);
        // Here the en-passant argument takes the same values, including 0xFFFFFFFF, while invert
        // stays 0.
        EXPECT_EQ(CalcIndexKrnkW(&first, &second, v, 0), plain);
    }
    // Only the first side has a pawn, so even d6, a square behind a pawn on e5, must leave the
    // index unchanged.
    const cTbPieceSquares pawnSide = Side("c3", {{P, "e5"}});
    const uint32_t pawnPlain = CalcIndexKpkW(&pawnSide, &second, TB_NO_EP_SQUARE, 0);
    EXPECT_EQ(CalcIndexKpkW(&pawnSide, &second, Sq("d6"), 0), pawnPlain);
}

TEST_F(OutOfDomain, NoEnPassantIsSeenBeforeTheBoardIsTurned) {
    // The mover's king on files e-h mirrors the board, invert 1 flips it: the
    // value 127 must still mean "no en passant" and keep the normal range.
    const uint32_t normalEnd = tbPairTotal1[TB_KIND_PAWN] * 47;
    // The three positions reach the turned board by mirroring files (king on g1 or g8), by invert
    // 1, and by both at once; none has an en-passant square.
    struct cTurn { cTbPieceSquares first, second; uint32_t invert; } turns[] = {
        {Side("g1", {{P, "d5"}}), Side("b8", {{P, "e5"}}), 0},
        {Side("b8", {{P, "d4"}}), Side("g1", {{P, "e4"}}), 1},
        {Side("g8", {{P, "d4"}}), Side("b1", {{P, "e4"}}), 1},
    };
    // Both side-to-move functions are checked; an index at or past normalEnd would mean the
    // no-en-passant value was read as a real square after the board was turned.
    for (const cTurn& t : turns) {
        EXPECT_LT(CalcIndexKpkpW(&t.first, &t.second, TB_NO_EP_SQUARE, t.invert), normalEnd);
        EXPECT_LT(CalcIndexKpkpB(&t.first, &t.second, TB_NO_EP_SQUARE, t.invert), normalEnd);
    }
    // The mirrored en-passant position still gets its own entry.
    const cTbPieceSquares first = Side("g1", {{P, "e5"}}), second = Side("b8", {{P, "d5"}});
    // The sum is 3838208 + 1624 + 10 = 3839842. That is the index examples_test.cpp expects for
    // b1/d5 against g8/e5 with e6, the file mirror of this position.
    EXPECT_EQ(CalcIndexKpkpW(&first, &second, Sq("d6"), 0), 3838208u + 116u * 14u + 10u);
}

// Feeds every index function random argument sets; any answer other than TB_INDEX_NONE must lie
// below that function's stated range.
TEST_F(OutOfDomain, RandomInputStaysInsideTheRange) {
    // Squares mostly on the board, sometimes anywhere; any invert and en-passant value.
    std::mt19937 rng(20261214);
#ifdef TOVREK_SANITIZED
    // Sanitized builds run ten times fewer rounds per function.
    const int rounds = 3000;
#else
    const int rounds = 30000;
#endif
    // When bits 8 to 11 of a draw are all zero, which happens about once in 16 draws, the result
    // is a second full 32-bit draw and almost never a board square. Otherwise r % 64 gives a
    // square on the board.
    auto square = [&]() -> uint32_t {
        const uint32_t r = rng();
        return (r & 0xF00) == 0 ? rng() : r % 64;
    };
    // Small and larger classes are checked together in one list; the copy is needed because the
    // larger list is only read.
    std::vector<tbtest::cIndexFn> all = tbtest::SmallClassFunctions();
    const auto& larger = tbtest::LargerClassFunctions();
    all.insert(all.end(), larger.begin(), larger.end());
    for (const tbtest::cIndexFn& f : all) {
        int answered = 0;
        for (int i = 0; i < rounds; ++i) {
            // Every slot gets a value, including slots the function's class never reads.
            cTbPieceSquares a, b;
            for (uint32_t& v : a.square) v = square();
            for (uint32_t& v : b.square) v = square();
            // About one call in four gets a random en-passant value; the rest get none.
            const uint32_t ep = (rng() & 3) ? TB_NO_EP_SQUARE : square();
            // About seven calls in eight get invert 0 or 1; the rest get a full 32-bit value.
            const uint32_t invert = (rng() & 7) ? rng() % 2 : rng();
            const uint32_t index = f.fn(&a, &b, ep, invert);
            // A refusal is always allowed, but only accepted inputs count toward the check after
            // the loop.
            if (index == TB_INDEX_NONE) continue;
            ++answered;
            // ASSERT ends the test at the first index out of range; the name and slot identify the
            // function.
            ASSERT_LT(index, f.range) << f.name << " slot " << f.slot;
        }
        // Each function must accept at least one random input, so a function that refuses
        // everything cannot pass.
        EXPECT_GT(answered, 0) << f.name;
    }
}

}  // namespace
