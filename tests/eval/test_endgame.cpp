// The endgame recogniser's rules and the specialised evaluators.
#include <gtest/gtest.h>

#include "eval/eval.h"
#include "tablebase/tablebase.h"
#include "tests/eval/eval_test_support.h"
#include "uci/uci.h"

namespace {

using namespace evaltest;

class EndgameTest : public ::testing::Test {
protected:
    void SetUp() override { InitEngineOnce(); }
    void Load(const std::string& fen) {
        ASSERT_TRUE(evaltest::SetUp(&pos, fen)) << fen;
        ApplySearchOptions(pos.side);
        engineParams.evalCacheOn = 0;
    }
    cPosition pos{};
};

TEST_F(EndgameTest, RecogniserRules) {
    struct Case {
        const char* fen;
        int32_t answer;
        int32_t whiteScale, blackScale;
        const char* why;
    };
    const Case cases[] = {
        {"8/8/4k3/8/8/3K4/8/8 w - - 0 1", ENDGAME_NONE, 0, 0, "bare kings"},
        {"4k3/8/8/8/8/8/8/1NN1K3 w - - 0 1", ENDGAME_NONE, 0, 0, "two knights cannot win"},
        {"4k3/8/8/8/8/8/8/1NB1K3 w - - 0 1", ENDGAME_KBNK, 128, 0, "bishop and knight"},
        {"4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", ENDGAME_KXK, 128, 0, "two bishops"},
        {"4k3/8/8/8/8/8/8/r2QK3 w - - 0 1", ENDGAME_KQKR, 128, 128, "queen against rook"},
        {"4k3/8/8/8/8/8/8/b2RK3 w - - 0 1", ENDGAME_KRKB, 128, 128, "rook against bishop"},
        {"4k3/8/8/8/8/8/8/n2RK3 w - - 0 1", ENDGAME_KRKN, 128, 0, "rook against knight (a lone knight)"},
        {"4k3/8/8/8/8/8/p7/3RK3 w - - 0 1", ENDGAME_KRKP, 128, 128, "rook against pawn"},
        {"4k3/r7/8/8/8/4P3/8/3RK3 w - - 0 1", ENDGAME_KRPKR, 128, 128, "rook and pawn against rook"},
        {"2q1k3/8/8/8/8/8/8/3RK3 b - - 0 1", ENDGAME_KQKR, 128, 128, "black may be the strong side"},
        {"4k3/r7/8/8/8/8/8/2NRK3 w - - 0 1", ENDGAME_NONE, 8, 0, "rook and knight against rook"},
        {"4k3/r7/8/8/8/8/8/2BRK3 w - - 0 1", ENDGAME_NONE, 32, 0, "rook and bishop against rook"},
        {"4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", ENDGAME_NONE, 64, 0, "a lone bishop is no draw by rule"},
        {"4k3/8/8/8/8/8/8/2N1K3 w - - 0 1", ENDGAME_NONE, 0, 0, "a lone knight is"},
        {"r3k3/8/8/8/8/8/8/R3K3 w - - 0 1", ENDGAME_NONE, 0, 0, "rook against rook"},
        {"k7/8/8/8/P7/8/8/2B1K3 w - - 0 1", ENDGAME_NONE, 0, 0, "wrong bishop, king in the corner"},
        {"k7/8/8/8/P7/8/8/3BK3 w - - 0 1", ENDGAME_NONE, 128, 0, "right bishop"},
        {"k7/8/8/8/P7/P7/8/4K3 w - - 0 1", ENDGAME_NONE, 0, 0, "rook pawns alone, king in the corner"},
        {"1k6/8/8/8/P7/P7/8/4K3 w - - 0 1", ENDGAME_NONE, 0, 0, "king beside the file, ahead of the pawn"},
        {"7k/8/8/8/P7/P7/8/4K3 w - - 0 1", ENDGAME_NONE, 128, 0, "king far away"},
        {"r7/8/6k1/6p1/5PP1/8/8/R3K3 w - - 0 1", ENDGAME_NONE, 40, 128, "two pawns held by the king"},
        {"4k3/3p4/4r3/8/3K4/8/8/3Q4 w - - 0 1", ENDGAME_NONE, 0, 128, "queen against a rook fortress"},
        {"8/8/3k4/8/3P4/8/8/2B1K2b w - - 0 1", ENDGAME_NONE, 0, 128, "king in front of bishop and pawn"},
        {"7k/1b6/8/8/1P6/8/8/2B1K3 w - - 0 1", ENDGAME_NONE, 0, 128, "opposite bishops, pawn not far"},
        // Material sums alone must not pick an evaluator.
        {"4k3/r7/8/8/8/8/8/R2RK3 w - - 0 1", ENDGAME_NONE, 128, 128, "two rooks against rook is no KQKR"},
        {"4k3/p7/8/8/8/8/PPPPP3/4K3 w - - 0 1", ENDGAME_NONE, 128, 128, "five pawns against pawn is no KRKP"},
        {"r3k3/8/8/8/8/8/PPPPPP2/4K3 w - - 0 1", ENDGAME_NONE, 128, 128, "six pawns against rook is no KRPKR"},
        {"n3k3/8/8/8/8/8/PPPPP3/4K3 w - - 0 1", ENDGAME_NONE, 128, 0, "five pawns against knight is no KRKN"},
        {"b3k3/8/8/8/8/8/PPPPP3/4K3 w - - 0 1", ENDGAME_NONE, 128, 128, "five pawns against bishop is no KRKB"},
        {"4k3/pppppp2/8/8/8/8/PPPPPPP1/4K3 w - - 0 1", ENDGAME_NONE, 128, 128, "seven pawns against six"},
    };
    for (const Case& c : cases) {
        Load(c.fen);
        int32_t scale[2] = {128, 128};
        EXPECT_EQ(cEndgame::RecognizeEndgame(&pos, scale, cPawnHash::EvaluatePawns(&pos)), c.answer) << c.why;
        EXPECT_EQ(scale[WHITE], c.whiteScale) << c.why;
        EXPECT_EQ(scale[BLACK], c.blackScale) << c.why;
    }
}

TEST_F(EndgameTest, EvaluatorScores) {
    struct Case {
        const char* fen;
        int32_t score;
        const char* why;
    };
    const Case cases[] = {
        // KXK: two bishops 1696 + corner e8 70 + kings 7 apart 10, no 5120 below 2048.
        {"4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", 1696 + 70 + 10, "two bishops"},
        {"4k3/8/8/8/8/8/8/2B1KB2 b - - 0 1", -(1696 + 70 + 10), "two bishops, weak side to move"},
        // KBNK with a dark bishop: kings 7 apart, e8 in the table 170.
        {"4k3/8/8/8/8/8/8/1NB1K3 w - - 0 1", 10 + 5120 + 170, "bishop and knight"},
        // A light bishop mirrors the files: e8 reads d8, 160.
        {"4k3/8/8/8/8/8/8/1N1BK3 w - - 0 1", 10 + 5120 + 160, "bishop and knight, light bishop"},
        // KQKR: corner a8 100 + 1280 + kings a8-c6 distance 2: 100.
        {"k7/8/2K5/8/8/8/8/r2Q4 w - - 0 1", 100 + 1280 + 100, "queen against rook"},
        {"k7/8/2K5/8/8/8/8/r2Q4 b - - 0 1", -(100 + 1280 + 100), "queen against rook, other side to move"},
        // KRKB: the corner value of the bishop side's king only.
        {"k7/8/2K5/8/8/8/8/b2R4 w - - 0 1", 100, "rook against bishop"},
        // KRKN: corner 100 + knight 7 away from its king 70 + 10.
        {"k7/8/2K5/8/8/8/8/3R3n w - - 0 1", 100 + 70 + 10, "rook against knight"},
    };
    for (const Case& c : cases) {
        Load(c.fen);
        EXPECT_EQ(Eval(&pos), c.score) << c.why;
    }
}

TEST_F(EndgameTest, RookAgainstPawn) {
    // The rook side's king in the pawn's path: 1280 - distance.
    Load("8/8/8/8/8/8/2p1k3/2K4R w - - 0 1");
    EXPECT_EQ(Eval(&pos), 1280 - 1);
    // The same, mirrored by colour, black to move.
    Load("2k4r/2P1K3/8/8/8/8/8/8 b - - 0 1");
    EXPECT_EQ(Eval(&pos), 1280 - 1);
    // The pawn's king close by: proximity of c4 to c2 (15) + 200 - proximity
    // of e2 (20) + 8 for the pawn one step from queening.
    Load("8/8/8/8/2K5/8/2p1k3/7R w - - 0 1");
    EXPECT_EQ(Eval(&pos), 15 + 200 - 20 + 8);
    // Far advanced pawn next to its king, the rook side's king far away:
    // 80 - 8 * distance (6).
    Load("K7/8/8/8/8/8/2pk4/7R w - - 0 1");
    EXPECT_EQ(Eval(&pos), 80 - 48);
}

TEST_F(EndgameTest, RookAndPawnAgainstRookMirrorsByFile) {
    const char* pairs[][2] = {
        {"8/4k3/8/8/5P2/8/1r6/3K3R w - - 0 1", "8/3k4/8/8/2P5/8/6r1/R3K3 w - - 0 1"},
        {"8/4k3/8/8/5P2/8/1r6/3K3R b - - 0 1", "8/3k4/8/8/2P5/8/6r1/R3K3 b - - 0 1"},
        {"6k1/5R2/5P2/8/8/8/r7/6K1 w - - 0 1", "1k6/2R5/2P5/8/8/8/7r/1K6 w - - 0 1"},
    };
    for (const auto& p : pairs) {
        Load(p[0]);
        const int32_t a = Eval(&pos);
        Load(p[1]);
        EXPECT_EQ(Eval(&pos), a) << p[0];
    }
    // The Philidor position: defending king on the queening square, rook on
    // the third rank from its side.
    Load("3k4/8/r7/3PK3/8/8/8/7R w - - 0 1");
    EXPECT_EQ(Eval(&pos), 0);
}

TEST_F(EndgameTest, PawnEnding) {
    struct Case {
        const char* fen;
        bool pawnEnding;
    };
    const Case cases[] = {
        {"8/8/4k3/8/8/3K4/8/8 w - - 0 1", true},
        {"4k3/pp6/8/8/8/8/PP6/4K3 w - - 0 1", true},
        {"4k3/pp6/8/8/8/8/PP6/3NK3 w - - 0 1", false},
        {"4k2r/8/8/8/8/8/8/4K3 w - - 0 1", false},
    };
    for (const Case& c : cases) {
        Load(c.fen);
        EXPECT_EQ(cEndgame::IsPawnEnding(&pos), c.pawnEnding) << c.fen;
    }
}

TEST_F(EndgameTest, NoTablesNoProbe) {
    // Rule 14 only asks the tablebases when some are registered.
    Load("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    ASSERT_EQ(nalimov.maxPieces, 0);
    tbScore = 4321;
    uint8_t exact = 1;
    Eval(&pos, nullptr, &exact);
    EXPECT_EQ(exact, 0);
    EXPECT_EQ(tbScore, 4321);
}

}  // namespace
