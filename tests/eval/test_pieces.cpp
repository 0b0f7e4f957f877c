// Piece terms: development, mobility, shut-in rooks, open files, trapped
// bishops, outposts, shelters, the bishop pair and the counted tables.
#include <gtest/gtest.h>

#include "eval/eval.h"
#include "tests/eval/eval_sums.h"
#include "uci/uci.h"

namespace {

using namespace evaltest;

class PieceTermsTest : public ::testing::Test {
protected:
    void SetUp() override { InitEngineOnce(); }
    cEvalSums Of(const std::string& fen) {
        EXPECT_TRUE(evaltest::SetUp(&pos, fen)) << fen;
        return Sums(&pos, fen);
    }
    int Sq(const char* text) { return uci.SquareFromText(text); }
    cPosition pos{};
};

TEST_F(PieceTermsTest, StartPositionDevelopment) {
    const cEvalSums s = Of("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    for (uint32_t c = WHITE; c <= BLACK; ++c) {
        // knights 2 each, bishops 1 + 1 for mobility 0, the shut-in h-rook 1
        EXPECT_EQ(s.undevelopedCount[c], 9);
        EXPECT_EQ(s.developmentScore[c], -80);
        EXPECT_EQ(s.lowMobilityCount[c], 6);
        EXPECT_EQ(s.pieceScoreBoth[c], -90);  // h-rook shut in while castling rights remain
        EXPECT_EQ(s.bishopColours[c], 3);
    }
    EXPECT_EQ(s.mobilityScoreMg[WHITE], s.mobilityScoreMg[BLACK]);
    EXPECT_EQ(s.pieceScoreMg[WHITE], s.pieceScoreMg[BLACK]);
}

TEST_F(PieceTermsTest, RooksOnFilesWithoutOwnPawns) {
    // Only an enemy pawn on the file: +30.
    EXPECT_EQ(Of("4k3/8/3p4/8/8/8/8/K2R4 w - - 0 1").pieceScoreBoth[WHITE], 30);
    // Behind its own pawn: nothing (and a king on the a-file shuts in no rook to its right).
    EXPECT_EQ(Of("4k3/8/8/8/3P4/8/8/K2R4 w - - 0 1").pieceScoreBoth[WHITE], 0);
}

TEST_F(PieceTermsTest, RookShutInByItsKing) {
    // King g1, rook h1, pawn h2: mobility 0, shut in.
    cEvalSums s = Of("4k3/8/8/8/8/8/7P/6KR w - - 0 1");
    EXPECT_EQ(s.pieceScoreBoth[WHITE], -180);  // both castling rights gone
    EXPECT_EQ(s.undevelopedCount[WHITE], 1);
    pos.castleLost = 2;  // the king-side right still there
    cEvalSums t{};
    ResetEvalSums(&pos, &t);
    EvaluatePieceTerms(&pos, cPawnHash::EvaluatePawns(&pos), &t);
    EXPECT_EQ(t.pieceScoreBoth[WHITE], -90);
    // A rook left of a king on the e-file is never tested.
    EXPECT_EQ(Of("4k3/8/8/8/8/8/P7/R3K3 w Q - 0 1").pieceScoreBoth[WHITE], 0);
    // Black, mirrored.
    EXPECT_EQ(Of("6kr/7p/8/8/8/8/8/4K3 b - - 0 1").pieceScoreBoth[BLACK], -180);
}

TEST_F(PieceTermsTest, TrappedBishops) {
    struct Case {
        const char* fen;
        uint32_t colour;
        int32_t both;
    };
    const Case cases[] = {
        {"4k3/B1p5/1p6/8/8/8/8/4K3 w - - 0 1", WHITE, -300},  // c7 pawn: whatever the exchanges
        {"4k3/B7/1p6/8/8/8/8/4K3 w - - 0 1", WHITE, 0},       // b6 can be taken safely
        {"4k3/B2n4/1p6/8/8/8/8/4K3 w - - 0 1", WHITE, -300},  // both exchanges lose
        {"4k3/8/B1p5/1p6/8/8/8/4K3 w - - 0 1", WHITE, -120},  // a6, b5 defended by c6
        {"4k3/8/B7/1p6/8/8/8/4K3 w - - 0 1", WHITE, 0},       // b5 undefended
        {"4k3/8/8/8/8/1P6/b1P5/4K3 b - - 0 1", BLACK, -300},  // black a2 with b3 and c2
        {"4k3/8/8/8/8/1P6/b7/4K3 b - - 0 1", BLACK, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Of(c.fen).pieceScoreBoth[c.colour], c.both) << c.fen;
    }
}

TEST_F(PieceTermsTest, OutpostValues) {
    struct Case {
        const char* fen;
        const char* square;
        uint32_t colour;
        char piece;  // 'N', 'B' or 'R'
        int32_t value;
    };
    const Case cases[] = {
        // e5 (base 25), defended from d4, enemy without minor pieces: 25 + 6 + 12 + 25.
        {"4k3/8/8/4N3/3P4/8/8/4K3 w - - 0 1", "e5", WHITE, 'N', 68},
        // one enemy bishop on the other square colour: the same.
        {"4k3/8/8/4N3/3P4/8/8/4KB1b w - - 0 1", "e5", WHITE, 'N', 68},
        // on the outpost's colour, or an enemy knight: only the defence quarter.
        {"4k2b/8/8/4N3/3P4/8/8/4K3 w - - 0 1", "e5", WHITE, 'N', 31},
        {"4k2n/8/8/4N3/3P4/8/8/4K3 w - - 0 1", "e5", WHITE, 'N', 31},
        // undefended, no enemy minors: 25 + 12.
        {"4k3/8/8/4N3/8/8/8/4K3 w - - 0 1", "e5", WHITE, 'N', 37},
        // a bishop on the a-file never counts as defended: 10 + 5.
        {"4k3/8/8/B7/1P6/8/8/4K3 w - - 0 1", "a5", WHITE, 'B', 15},
        // rooks: enemy rook present: 10 + 2 + 2 + 5; no rook: 10 + 2 + 5 + 10; a minor: 12.
        {"r3k3/8/8/R7/1P6/8/8/4K3 w - - 0 1", "a5", WHITE, 'R', 19},
        {"4k3/8/8/R7/1P6/8/8/4K3 w - - 0 1", "a5", WHITE, 'R', 27},
        {"4k1n1/8/8/R7/1P6/8/8/4K3 w - - 0 1", "a5", WHITE, 'R', 12},
        // black, mirrored: e4 defended from d5.
        {"4k3/8/8/3p4/4n3/8/8/4K3 b - - 0 1", "e4", BLACK, 'N', 68},
        // off the outpost ranks the table holds 0.
        {"4k3/8/8/8/8/8/4N3/4K3 w - - 0 1", "e2", WHITE, 'N', 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(evaltest::SetUp(&pos, c.fen)) << c.fen;
        const int sq = Sq(c.square);
        const int32_t colour = static_cast<int32_t>(c.colour);
        const int32_t v = c.piece == 'N'   ? KnightOutpostScore(&pos, sq, colour)
                          : c.piece == 'B' ? BishopOutpostScore(&pos, sq, colour)
                                           : RookOutpostScore(&pos, sq, colour);
        EXPECT_EQ(v, c.value) << c.fen;
    }
}

TEST_F(PieceTermsTest, OutpostSquaresOnEveryRank) {
    ASSERT_TRUE(evaltest::SetUp(&pos, "4k3/8/2p5/8/8/8/8/4K3 w - - 0 1"));
    // A black c6 pawn guards b5 and d5 and everything below, not b7/d7.
    EXPECT_FALSE(IsOutpostSquare(&pos, Sq("d5"), WHITE));
    EXPECT_FALSE(IsOutpostSquare(&pos, Sq("b1"), WHITE));
    EXPECT_TRUE(IsOutpostSquare(&pos, Sq("d7"), WHITE));
    EXPECT_TRUE(IsOutpostSquare(&pos, Sq("d8"), WHITE));
    EXPECT_TRUE(IsOutpostSquare(&pos, Sq("a4"), WHITE));
    ASSERT_TRUE(evaltest::SetUp(&pos, "4k3/8/8/8/8/5P2/8/4K3 w - - 0 1"));
    EXPECT_FALSE(IsOutpostSquare(&pos, Sq("e8"), BLACK));
    EXPECT_TRUE(IsOutpostSquare(&pos, Sq("e1"), BLACK));
    EXPECT_TRUE(IsOutpostSquare(&pos, Sq("h8"), BLACK));
}

TEST_F(PieceTermsTest, KingShelter) {
    struct Case {
        const char* fen;
        const char* square;
        uint32_t colour;
        int32_t shelter;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/5PPP/6K1 w - - 0 1", "g1", WHITE, 12},
        {"4k3/8/8/8/8/6P1/5P1P/6K1 w - - 0 1", "g1", WHITE, 4 + 4 + 2},
        {"4k3/8/8/8/8/8/5BN1/6K1 w - - 0 1", "g1", WHITE, 2 + 1},
        {"4k3/8/8/8/8/5BN1/8/6K1 w - - 0 1", "g1", WHITE, 1 + 0},      // halves truncate
        {"4k3/8/8/8/8/8/PP6/K7 w - - 0 1", "a1", WHITE, 8},             // off-board cells count 0
        {"7k/6pp/8/8/8/8/8/4K3 b - - 0 1", "h8", BLACK, 8},
        {"6k1/5ppp/8/8/8/8/8/4K3 w - - 0 1", "g1", WHITE, 0},          // enemy pawns give nothing
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(evaltest::SetUp(&pos, c.fen)) << c.fen;
        EXPECT_EQ(KingShelter(&pos, static_cast<int32_t>(c.colour), Sq(c.square)), c.shelter) << c.fen;
    }
}

TEST_F(PieceTermsTest, QueenDevelopmentPenalty) {
    // Knight b1 undeveloped (2): the queen on d2 pays 16; low mobility 1 (2),
    // a knight without pawns (0 - 6) * 16.
    EXPECT_EQ(Of("4k3/8/8/8/8/8/3Q4/1N2K3 w - - 0 1").pieceScoreMg[WHITE], -16 - 2 - 96);
    // On the first rank it never pays; the knight now reaches three cells.
    EXPECT_EQ(Of("4k3/8/8/8/8/8/8/1N1QK3 w - - 0 1").pieceScoreMg[WHITE], -96);
}

TEST_F(PieceTermsTest, BishopPairByCentre) {
    // Closed centre (class 3): no pair bonus, unless the enemy has no minor piece.
    EXPECT_EQ(Of("4k1n1/8/8/3p4/3Pp3/4P3/8/2B1KB2 w - - 0 1").pieceScoreEg[WHITE], 0);
    EXPECT_EQ(Of("4k3/8/8/3p4/3Pp3/4P3/8/2B1KB2 w - - 0 1").pieceScoreEg[WHITE], 30);
    // Centre class 1 (one centre pawn): 100.
    EXPECT_EQ(Of("4k1n1/8/8/8/8/4P3/8/2B1KB2 w - - 0 1").pieceScoreEg[WHITE], 100);
}

TEST_F(PieceTermsTest, CountsBeyondTheirTablesReadTheLastEntry) {
    // Seven knights on the first rank: 14 undeveloped, beyond the 13 entries.
    EXPECT_EQ(Of("4k3/8/8/8/8/8/PPPPPPPP/NNNNKNNN w - - 0 1").developmentScore[WHITE], -110);
    // Eight pieces with low mobility, beyond the 8 entries (0 to 7).
    const cEvalSums s = Of("4k3/8/8/8/8/PPPPPPP1/1B1BNB1B/RN2K1N1 w - - 0 1");
    EXPECT_EQ(s.lowMobilityCount[WHITE], 8);
}

}  // namespace
