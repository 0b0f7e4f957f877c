// Colour symmetry: a position and its colour mirror (ranks flipped, colours,
// side to move, castling rights and en-passant square swapped) score the same
// for the side to move, with equal king-safety weights for both colours, and
// hand back the same terms with the colours exchanged.
//
// The asymmetries written on purpose, each left out by its rule:
// - the endgame recogniser takes white as the strong side when both sides
//   have equal material: positions that reach it with equal material;
// - the kings' endgame square table, read unmirrored for both colours, holds
//   1 on h2 but 4 on h7: positions with a king on h2 or h7.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eval/eval.h"
#include "tests/eval/eval_test_support.h"
#include "tests/support/epd.h"
#include "uci/uci.h"

namespace {

using namespace evaltest;

bool ExcludedByRule(const cPosition* pos) {
    const int32_t w = pos->material[WHITE], b = pos->material[BLACK];
    if (w == b && w + b <= 4688) return true;
    constexpr uint32_t H2 = 0x17, H7 = 0x67;
    for (uint32_t c = WHITE; c <= BLACK; ++c) {
        const uint32_t k = cBoard::KingSquare(pos, c);
        if (k == H2 || k == H7) return true;
    }
    return false;
}

class SymmetryTest : public ::testing::Test {
protected:
    void SetUp() override { InitEngineOnce(); }

    // Returns the number of positions compared.
    int CheckAll(const std::vector<std::string>& fens) {
        int compared = 0;
        for (const std::string& fen : fens) {
            if (!evaltest::SetUp(&pos, fen)) {
                ADD_FAILURE() << "FEN refused: " << fen;
                continue;
            }
            if (ExcludedByRule(&pos)) continue;
            ApplySearchOptions(pos.side);
            engineParams.evalCacheOn = 0;
            engineParams.kingSafetyWeight[WHITE] = engineParams.kingSafetyWeight[BLACK] = 166;
            int32_t terms[4], mirroredTerms[4];
            const int32_t score = Eval(&pos, terms);
            const std::string mirrored = MirrorFen(&pos);
            if (!evaltest::SetUp(&mirror, mirrored)) {
                ADD_FAILURE() << "mirror refused: " << mirrored;
                continue;
            }
            EXPECT_EQ(Eval(&mirror, mirroredTerms), score) << fen << "\nmirror " << mirrored;
            EXPECT_EQ(mirroredTerms[0], terms[1]) << fen;
            EXPECT_EQ(mirroredTerms[1], terms[0]) << fen;
            EXPECT_EQ(mirroredTerms[2], terms[3]) << fen;
            EXPECT_EQ(mirroredTerms[3], terms[2]) << fen;
            ++compared;
        }
        return compared;
    }

    cPosition pos{};
    cPosition mirror{};
};

TEST_F(SymmetryTest, PerftPositions) {
    std::vector<std::string> fens;
    std::string error;
    ASSERT_TRUE(ReadEpdFens("perft.epd", &fens, &error)) << error;
    ASSERT_GT(fens.size(), 30u);
    EXPECT_GT(CheckAll(fens), 30);
}

TEST_F(SymmetryTest, RandomGamePositions) {
    // Three hundred positions from random games, middle games and endings.
    const std::vector<std::string> fens = RandomGamePositions(20261214, 30, 200, 20);
    ASSERT_GE(fens.size(), 250u);
    EXPECT_GT(CheckAll(fens), 200);
}

TEST_F(SymmetryTest, EndgamesAndSpecialTerms) {
    const std::vector<std::string> fens = {
        "4k3/8/8/8/8/8/8/3QK3 w - - 0 1",             // evaluator
        "8/4k3/8/8/5P2/8/1r6/3K3R b - - 0 1",         // rook and pawn against rook
        "8/8/8/8/2K5/8/2p1k3/7R w - - 0 1",           // rook against pawn
        "k7/3P4/8/8/8/8/8/4K3 w - - 0 1",             // unstoppable pawn
        "4k3/B2n4/1p6/8/8/8/8/4K3 w - - 0 1",         // trapped bishop
        "4k3/8/8/8/8/8/7P/6KR w - - 0 1",             // shut-in rook
        "r2rq2k/8/8/8/8/4K3/8/8 w - - 0 1",           // king under attack
        "k7/8/8/8/3q4/8/7p/7K w - - 0 1",             // king on the edge, enemy pawn in front
        "r7/8/6k1/6p1/5PP1/8/8/R3K3 w - - 0 1",       // two pawns held by the king
        "4k3/3p4/4r3/8/3K4/8/8/3Q4 w - - 0 1",        // rook fortress
        "4k3/8/4PPPP/4PPPP/8/8/8/4K3 w - - 0 1",      // large storm values
        "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2",
    };
    EXPECT_EQ(CheckAll(fens), static_cast<int>(fens.size()));
}

}  // namespace
