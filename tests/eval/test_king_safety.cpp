// King safety: attackers of the king zone, undefended squares next to the
// king, enemy pawns close by, and the scale by the attacker's material.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eval/eval.h"
#include "tests/eval/eval_test_support.h"
#include "tests/support/epd.h"
#include "uci/uci.h"

namespace {

using namespace evaltest;

class KingSafetyTest : public ::testing::Test {
protected:
    void SetUp() override { InitEngineOnce(); }
    int32_t Safety(const std::string& fen, uint32_t colour, int32_t shelter) {
        EXPECT_TRUE(evaltest::SetUp(&pos, fen)) << fen;
        const cPawnEntry* pawns = cPawnHash::EvaluatePawns(&pos);
        return EvaluateKingSafety(&pos, static_cast<int32_t>(colour), shelter, pawns->pawnlessFiles[colour ^ 1]);
    }
    cPosition pos{};
};

// White king e3; black queen e8 and rook d8 bear down on four squares next to
// it, none defended: index (4 + 4) * 3 + 2 * 6 (Q+R, two attackers) + 12 (e3)
// = 48 before the shelter. The attacker holds a queen and two rooks (5120).
constexpr const char* QUEEN_AND_ROOK_ATTACK = "r2rq2k/8/8/8/8/4K3/8/8 w - - 0 1";

TEST_F(KingSafetyTest, ScaleByIndexAndAttackerMaterial) {
    struct Case {
        int32_t shelter;
        int32_t expected;
    };
    const Case cases[] = {
        {46, -125},   // index 25: scale 100 * 5120 / 4096
        {0, -412},    // index 48: scale 330
        {47, -125},   // shelter halves truncate: 47 / 2 = 23
        {96, 0},      // index 0
        {1000, 0},    // below 0 is raised to 0
        {-200, -812}, // index 148 reads the table's last entry, 650
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Safety(QUEEN_AND_ROOK_ATTACK, WHITE, c.shelter), c.expected) << c.shelter;
    }
    // Black's own king is attacked by nothing and white has no queen.
    EXPECT_EQ(Safety(QUEEN_AND_ROOK_ATTACK, BLACK, 0), 0);
}

TEST_F(KingSafetyTest, AKnightBesideTheCornerKingReachesNoSquareOffTheBoard) {
    // White king h1. The g2 knight's steps toward the king's side leave the
    // board, so it bears on nothing; the a8 queen's diagonal stops on g2, a
    // square next to the king that the g1 rook guards: index 1 * 3 + 2 * 2
    // (Q, one attacker) + 2 (h1) = 9, scale 6; attacker material Q + N, 3392.
    EXPECT_EQ(Safety("q3k3/8/8/8/8/8/6n1/R1B3RK w - - 0 1", WHITE, 0), -(6 * 3392) / 4096);
    // The same on the other wing: king a1, knight b2, queen h8, rook b1.
    EXPECT_EQ(Safety("4k2q/8/8/8/8/8/1n6/KR3B1R w - - 0 1", WHITE, 0), -(6 * 3392) / 4096);
}

TEST_F(KingSafetyTest, NoEnemyQueenNoPenalty) {
    EXPECT_EQ(Safety("r2rr2k/8/8/8/8/4K3/8/8 w - - 0 1", WHITE, 0), 0);
}

TEST_F(KingSafetyTest, RookOnAFileWithoutItsPawnsBesideTheKingCounts) {
    // The h8 rook's line stops at the knight on h4, but black has no h-pawn
    // and h is next to the king's file: Q+R, two attackers, index 12 (scale 13).
    EXPECT_EQ(Safety("k6r/8/3q4/8/7N/8/5PPP/6K1 w - - 0 1", WHITE, 12), -(13 * 3840) / 4096);
    // With its own pawn on h6 the rook is no attacker: index 4 (scale 1).
    EXPECT_EQ(Safety("k6r/8/3q3p/8/7N/8/5PPP/6K1 w - - 0 1", WHITE, 12), -(1 * 3840) / 4096);
}

TEST_F(KingSafetyTest, DefendedSquaresNextToTheKing) {
    // The e3 knight hits f1 and g2: adjacent 2. Defended by the a1 rook and
    // the h1 bishop they add nothing to undefended: index 6 (scale 3).
    EXPECT_EQ(Safety("1k6/8/8/q7/8/4n3/8/R5KB w - - 0 1", WHITE, 0), -(3 * 3392) / 4096);
    // Undefended: index 12 (scale 13).
    EXPECT_EQ(Safety("1k6/8/8/q7/8/4n3/8/6K1 w - - 0 1", WHITE, 0), -(13 * 3392) / 4096);
}

TEST_F(KingSafetyTest, EnemyPawnCloseToTheKing) {
    // The queen hits f2 (adjacent 1, undefended 1); the g3 pawn in front of
    // g1 adds 2 and f2 and h2 undefended: (3 + 3) * 3 + 2 * 3 (Q+P) = 24,
    // minus shelter 8 / 2: index 20, scale 55.
    EXPECT_EQ(Safety("k7/8/8/8/3q4/6p1/5P1P/6K1 w - - 0 1", WHITE, 8), -(55 * 2560) / 4096);
    // Without a piece on the squares next to the king the pawn adds nothing.
    EXPECT_EQ(Safety("k7/8/8/q7/8/6p1/5P1P/6K1 w - - 0 1", WHITE, 8), 0);
    // The same for black, mirrored.
    EXPECT_EQ(Safety("6k1/5p1p/6P1/3Q4/8/8/8/K7 b - - 0 1", BLACK, 8), -(55 * 2560) / 4096);
}

TEST_F(KingSafetyTest, KingOnTheEdgeWithAPawnInFront) {
    // White king h1. The queen reaches g1 (adjacent 1, undefended 1); the h2
    // pawn (k + 16) adds 2 and tests g1 (undefended) and the cell beyond the
    // h-file, which is no square and never counts as undefended:
    // (3 + 2) * 3 + 2 * 3 (Q+P) + 2 (h1) = 23, scale 80.
    EXPECT_EQ(Safety("k7/8/8/8/3q4/8/7p/7K w - - 0 1", WHITE, 0), -(80 * 2560) / 4096);
    // The colour mirror gives the same.
    EXPECT_EQ(Safety("7k/7P/8/3Q4/8/8/8/K7 b - - 0 1", BLACK, 0), -(80 * 2560) / 4096);
}

TEST_F(KingSafetyTest, SquareAttackTest) {
    struct Case {
        const char* fen;
        const char* square;
        uint32_t colour;
        bool attacked;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/3P4/4K3 w - - 0 1", "e3", WHITE, true},   // pawn
        {"4k3/8/8/8/8/8/3P4/4K3 w - - 0 1", "d3", WHITE, false},  // not straight ahead
        {"4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", "e1", BLACK, true},   // black pawn downwards
        {"4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", "f3", WHITE, true},   // knight
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e2", WHITE, false},    // the king does not count
        {"4k3/8/8/8/8/8/4P3/4R1K1 w - - 0 1", "e4", WHITE, false},// blocked rook
        {"4k3/8/8/8/4p3/8/8/4R1K1 w - - 0 1", "e4", WHITE, true}, // rook onto an occupied square
        {"4k3/8/8/8/8/8/8/B3K3 w - - 0 1", "h8", WHITE, true},    // bishop along the diagonal
        {"4k3/8/8/8/8/8/8/Q3K3 w - - 0 1", "a8", WHITE, true},    // queen along the file
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(evaltest::SetUp(&pos, c.fen)) << c.fen;
        EXPECT_EQ(IsSquareAttackedBy(&pos, uci.SquareFromText(c.square), static_cast<int32_t>(c.colour)), c.attacked)
            << c.fen << " " << c.square;
    }
}

// The attack test by a walk over the cells: every pawn, knight, bishop, rook
// or queen of colour that could take on square, its line walked cell by cell.
bool WalkedAttack(const cPosition* pos, int32_t square, uint32_t colour) {
    for (int32_t p = 0; p < 128; ++p) {
        if (!OnBoard(p) || p == square) continue;
        const uint32_t cell = pos->board[p];
        if (cell == EMPTY || ColourOf(cell) != colour || (cell & 7) == KING) continue;
        const cAttackEntry& e = AttackEntry(p - square);
        if ((e.mask & TYPE_MASK[cell]) == 0) continue;
        if (!SLIDER[cell]) return true;
        int32_t t = p + e.step;
        while (t != square && pos->board[t] == EMPTY) t += e.step;
        if (t == square) return true;
    }
    return false;
}

// Every square and both colours of each position and every position one
// legal move from it; returns the number of positions checked.
int CheckAttacks(const std::vector<std::string>& fens) {
    int positions = 0;
    auto check = [&](const cPosition* pos, const std::string& fen) {
        for (int32_t s = 0; s < 128; ++s) {
            if (!OnBoard(s)) continue;
            for (uint32_t c = WHITE; c <= BLACK; ++c) {
                EXPECT_EQ(IsSquareAttackedBy(pos, s, static_cast<int32_t>(c)), WalkedAttack(pos, s, c))
                    << fen << " square " << s << " colour " << c;
            }
        }
        ++positions;
    };
    for (const std::string& fen : fens) {
        cPosition pos{};
        if (!evaltest::SetUp(&pos, fen)) continue;
        check(&pos, fen);
        for (const cMove m : LegalMoves(&pos)) {
            cUndo undo;
            cMoveMaker::MakeMove(&pos, m, &undo);
            check(&pos, fen);
            cMoveMaker::UnmakeMove(&pos, m, &undo);
        }
    }
    return positions;
}

TEST_F(KingSafetyTest, SquareAttackTestAgreesWithAWalkOverTheCells) {
    std::vector<std::string> fens;
    std::string error;
    ASSERT_TRUE(ReadEpdFens("perft.epd", &fens, &error)) << error;
    EXPECT_GT(CheckAttacks(fens), 500);
    EXPECT_GT(CheckAttacks(RandomGamePositions(20261215, 20, 200, 20)), 2000);
}

}  // namespace
