// Passed pawns: blockers, the free advance, support, the enemy king, rooks
// behind, the lone-knight rule, the race against a bare king and the king
// proximity terms.
#include <gtest/gtest.h>

#include "eval/eval.h"
#include "tests/eval/eval_sums.h"

namespace {

using namespace evaltest;

class PassedPawnTest : public ::testing::Test {
protected:
    void SetUp() override { InitEngineOnce(); }
    cEvalSums Of(const std::string& fen) {
        EXPECT_TRUE(evaltest::SetUp(&pos, fen)) << fen;
        return Sums(&pos, fen);
    }
    cPosition pos{};
};

TEST_F(PassedPawnTest, ScoresByCase) {
    struct Case {
        const char* fen;
        uint32_t colour;
        int32_t passed;
        const char* why;
    };
    const Case cases[] = {
        {"r6k/8/8/3P4/8/8/8/4K3 w - - 0 1", WHITE, 100, "free pawn on the fifth"},
        {"r6k/8/3n4/3P4/8/8/8/4K3 w - - 0 1", WHITE, 50, "enemy piece on the stop square: half"},
        {"r6k/8/3N4/3P4/8/8/8/4K3 w - - 0 1", WHITE, 100, "own piece on the stop square: neither"},
        {"r6k/8/8/3PP3/8/8/8/4K3 w - - 0 1", WHITE, 2 * 200, "connected on one rank"},
        {"r6k/8/8/3P4/2P1P3/8/8/4K3 w - - 0 1", WHITE, 300 + 60 + 60, "support from both diagonals"},
        {"r6k/8/3n4/3P4/2P1P3/8/8/4K3 w - - 0 1", WHITE, 50 + 50 + 50 + 60 + 60,
         "support halved when a knight holds the stop square"},
        {"r3k3/8/8/3P4/8/8/8/7K w - - 0 1", WHITE, 100 - 25, "enemy king in front"},
        {"r6k/8/8/3P4/8/8/8/3RK3 w - - 0 1", WHITE, 100 + 25, "own rook behind"},
        {"7k/8/8/3P4/8/8/8/3rK3 w - - 0 1", WHITE, 100 - 25, "enemy rook behind"},
        {"7k/8/8/P7/8/8/8/1n2K3 w - - 0 1", WHITE, 150, "rook pawn against a lone knight"},
        {"r6k/8/8/8/3p4/8/8/R6K b - - 0 1", BLACK, 100, "black, mirrored"},
        {"r6k/8/8/8/3p4/8/8/4K3 b - - 0 1", BLACK, 100 - 25, "black, the white king in front"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Of(c.fen).passedScore[c.colour], c.passed) << c.why << ": " << c.fen;
    }
}

TEST_F(PassedPawnTest, FreeAdvanceOnTheSeventhBySideToMove) {
    // d7 with d8 empty, no black queen, a safe step: 256 + 200 (white to
    // move) or + 100 (black to move). Black keeps a rook, so no race bonus.
    EXPECT_EQ(Of("7k/3P4/8/8/8/8/r7/4K3 w - - 0 1").passedScore[WHITE], 256 + 200);
    EXPECT_EQ(Of("7k/3P4/8/8/8/8/r7/4K3 b - - 0 1").passedScore[WHITE], 256 + 100);
    // The sixth: + 40 or + 16.
    EXPECT_EQ(Of("7k/8/3P4/8/8/8/r7/4K3 w - - 0 1").passedScore[WHITE], 160 + 40);
    EXPECT_EQ(Of("7k/8/3P4/8/8/8/r7/4K3 b - - 0 1").passedScore[WHITE], 160 + 16);
    // A guarded stop square or an enemy queen takes the bonus away.
    EXPECT_EQ(Of("2r4k/3P4/8/8/8/8/8/4K3 w - - 0 1").passedScore[WHITE], 256);
    EXPECT_EQ(Of("q6k/3P4/8/8/8/8/8/4K3 w - - 0 1").passedScore[WHITE], 256);
}

TEST_F(PassedPawnTest, UnstoppablePawnInAPawnEnding) {
    // The black king on a8 is outside the square of d7: one move to queen,
    // 1280 - 64 on top of 256 + 200.
    cEvalSums s = Of("k7/3P4/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(s.unstoppableCount[WHITE], 1);
    EXPECT_EQ(s.unstoppableMoves[WHITE], 1);
    EXPECT_EQ(s.passedScore[WHITE], 256 + 200 + 1216);
    // A piece on the path adds a move and brings the king a step nearer
    // (the own knight also takes the free-advance bonus away).
    s = Of("k2N4/3P4/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(s.unstoppableMoves[WHITE], 2);
    EXPECT_EQ(s.passedScore[WHITE], 256 + 1280 - 128);
    // Inside the square: no bonus. d4 against a king on e6.
    s = Of("8/8/4k3/8/3P4/8/8/4K3 w - - 0 1");
    EXPECT_EQ(s.unstoppableCount[WHITE], 0);
    // Both sides with an unstoppable pawn: neither gets the bonus.
    s = Of("8/1P3k2/8/8/8/8/K5p1/8 w - - 0 1");
    EXPECT_EQ(s.unstoppableCount[WHITE], 1);
    EXPECT_EQ(s.unstoppableCount[BLACK], 1);
    EXPECT_LT(s.passedScore[WHITE], 1280 - 64);
    EXPECT_LT(s.passedScore[BLACK], 1280 - 64);
}

TEST_F(PassedPawnTest, KingProximityEvenInTheMiddleGame) {
    // Non-pawn material far above 13728 switches the general king-pawn term
    // off; the passed pawn still adds 2 * proximity for both kings. White
    // king d5 stands one rank in front of d4 (40), the black king on e8 four
    // ranks and one file away (10).
    const cEvalSums s = Of("rnbqkbnr/rnbq4/8/3K4/3P4/8/8/RNBQNRBQ w - - 0 1");
    ASSERT_GT(s.nonPawnMaterial[WHITE] + s.nonPawnMaterial[BLACK], 13728);
    EXPECT_EQ(s.kingPawnScore[WHITE], 2 * 40);
    EXPECT_EQ(s.kingPawnScore[BLACK], 2 * 10);
}

}  // namespace
