// The frame of the evaluation: worked examples, the paths through Evaluate,
// material scales, the phase blend, the cache and MoveMaterialGain.
#include <gtest/gtest.h>

#include <cstdlib>

#include "eval/eval.h"
#include "eval/eval_cache_alloc.h"
#include "eval/eval_internal.h"
#include "tests/eval/eval_test_support.h"
#include "uci/uci.h"

namespace {

using namespace evaltest;

class EvaluateTest : public ::testing::Test {
protected:
    void SetUp() override { InitEngineOnce(); }
    void Load(const std::string& fen) {
        ASSERT_TRUE(evaltest::SetUp(&pos, fen)) << fen;
        ApplySearchOptions(pos.side);
    }
    // Evaluate of fen with the weights of a search started there, cache off.
    int32_t Uncached(const char* fen, int32_t terms[4] = nullptr) {
        Load(fen);
        engineParams.evalCacheOn = 0;
        return Eval(&pos, terms);
    }
    cPosition pos{};
};

TEST_F(EvaluateTest, StartPositionScoresTheTempoForEitherSide) {
    for (const char* fen : {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"}) {
        Load(fen);
        int32_t terms[4];
        uint8_t exact = 9;
        EXPECT_EQ(Eval(&pos, terms, &exact), 40) << fen;
        EXPECT_EQ(exact, 0);
        // Neither king is under attack and no pawn is passed.
        EXPECT_EQ(terms[0], 0);
        EXPECT_EQ(terms[1], 0);
        EXPECT_EQ(terms[2], 0);
        EXPECT_EQ(terms[3], 0);
    }
}

TEST_F(EvaluateTest, QueenAgainstBareKingIsDrivenToTheCorner) {
    // 2560 material + 70 (e8 in the corner table) + 10 (kings 7 apart) + 5120.
    Load("4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
    EXPECT_EQ(Eval(&pos), 7760);
    Load("4k3/8/8/8/8/8/8/3QK3 b - - 0 1");
    EXPECT_EQ(Eval(&pos), -7760);
}

TEST_F(EvaluateTest, LonePassedPawnWorkedOutByHand) {
    // White Ke1, Pd5 against Ke8, default weights (pawn structure end 150%:
    // 192, passed pawns end 140%: 179). No pieces: pure endgame score.
    //   material and squares: 256 + 36 (d5) = 292; kings' endgame squares
    //     e1 10 for white, e8 10 for black cancel
    //   structure: the isolated d-pawn -20 -> -20 * 192 / 128 = -30
    //   passed: 100 on the fifth, black king in front -25 = 75
    //     -> 75 * 179 / 128 = 104 (truncated)
    //   king-pawn proximity: black king e8 to d5 (3 ranks ahead, 1 file) 22,
    //     halved to 11, plus 2 * 22 from the passed pawn = 55, less a
    //     quarter = 42 for black, 0 for white
    //   tempo 10 in the endgame
    // White to move: 292 - 30 + 104 - 42 + 10 = 334 -> 332.
    // Black to move: -292 + 30 - 104 (-104.9 truncated toward zero) + 42
    //   + 10 = -314 -> -316 (two lowest bits cleared).
    int32_t terms[4];
    EXPECT_EQ(Uncached("4k3/8/8/3P4/8/8/8/4K3 w - - 0 1", terms), 332);
    EXPECT_EQ(terms[EVAL_TERM_PASSED_WHITE], 75);
    EXPECT_EQ(terms[EVAL_TERM_PASSED_BLACK], 0);
    EXPECT_EQ(Uncached("4k3/8/8/3P4/8/8/8/4K3 b - - 0 1", terms), -316);
    EXPECT_EQ(terms[EVAL_TERM_PASSED_WHITE], 75);
}

TEST_F(EvaluateTest, RooksBetweenMiddleGameAndEndgameWorkedOutByHand) {
    // Three rooks and f-, g-, h-pawns each, kings g1 and g8; only the a-rooks
    // differ (a1 against a6). Material and square values cancel (a1 and a3
    // are both 0 for a rook), pawns, shelters, king-pawn terms, open files
    // and pawn-count adjustments too. Left: rook mobility and the tempo.
    //   white a1 7, d1 9, e1 8: middle game 14 + 18 + 16 = 48, endgame
    //     36 + 50 + 44 = 130; black a6 14, d8 10, e8 8: 23 + 19 + 16 = 58,
    //     59 + 54 + 44 = 157
    //   weights: mobility 160% (204) and 150% (192)
    // White to move: mg = -10 * 204 / 128 + 40 = -15 + 40 = 25,
    //   eg = -27 * 192 / 128 + 10 = -40 + 10 = -30; non-pawn material 7680:
    //   1024 * 25 / 7072 + 6048 * -30 / 7072 = 3 - 25 = -22 -> -24.
    // Black to move: mg = 15 + 40 = 55, eg = 40 + 10 = 50:
    //   1024 * 55 / 7072 + 6048 * 50 / 7072 = 7 + 42 = 49 -> 48.
    EXPECT_EQ(Uncached("3rr1k1/5ppp/r7/8/8/8/5PPP/R2RR1K1 w - - 0 1"), -24);
    EXPECT_EQ(Uncached("3rr1k1/5ppp/r7/8/8/8/5PPP/R2RR1K1 b - - 0 1"), 48);
}

TEST_F(EvaluateTest, KingSafetyWeighsOwnAndEnemyKingApartWorkedOutByHand) {
    // A colour-symmetric position: kings g1 and g8, queens c3 and c6, rooks
    // on a and b. Each queen's diagonal runs through the enemy zone: f6
    // (f3), then g7 and h8 (g2 and h1) next to the king, neither defended:
    // index (2 + 2) * 3 + 2 * 2 (a queen alone) + 0 (g1) - 0 / 2 = 16,
    // scale 30, attacker's non-pawn material 5120: -(30 * 5120) / 4096 = -37
    // for both kings. Everything else cancels. The side to move weighs its
    // own king by COWARDICE 100% (128) and the enemy's by AGGRESSIVENESS
    // 130% (166): (-37 * 128 + 37 * 166) / 128 = 10 in the middle game.
    // mg = 10 + 40, eg = 10, non-pawn material 10240:
    // 3584 * 50 / 7072 + 3488 * 10 / 7072 = 25 + 4 = 29 -> 28 either side.
    for (const char* fen : {"rr4k1/8/2q5/8/8/2Q5/8/RR4K1 w - - 0 1", "rr4k1/8/2q5/8/8/2Q5/8/RR4K1 b - - 0 1"}) {
        int32_t terms[4];
        EXPECT_EQ(Uncached(fen, terms), 28) << fen;
        EXPECT_EQ(terms[EVAL_TERM_KING_SAFETY_WHITE], -37) << fen;
        EXPECT_EQ(terms[EVAL_TERM_KING_SAFETY_BLACK], -37) << fen;
    }
}

TEST_F(EvaluateTest, StormsOfKingsOnOppositeWingsWorkedOutByHand) {
    // No pawns, rooks a2 b3 h4 against a7 b6 h5 (mobility, outposts and rook
    // terms cancel), white king g1, black king c8. Without pawns every storm
    // is 80 on the king side and 70 on the queen side: white, with its king
    // on the g-file and the enemy king on the c-file, storms the queen side
    // (70), black the king side (80).
    //   squares: kings g1 20 and c8 10, rook b3/b6 2 each: 10 for white
    //   kings' endgame squares: -20 + 4 (g1) for white, +10 - 8 (c8) for black
    // White to move: mg = 10 + (70 - 80) + 40 = 40, eg = 10 - 16 + 2 + 10 = 6;
    //   non-pawn material 7680: 1024 * 40 / 7072 + 6048 * 6 / 7072 = 5 + 5 -> 8.
    // Black to move: mg = -10 + (80 - 70) + 40 = 40, eg = -10 - 2 + 16 + 10 = 14:
    //   5 + 11 = 16.
    EXPECT_EQ(Uncached("2k5/r7/1r6/7r/7R/1R6/R7/6K1 w - - 0 1"), 8);
    EXPECT_EQ(Uncached("2k5/r7/1r6/7r/7R/1R6/R7/6K1 b - - 0 1"), 16);
}

TEST_F(EvaluateTest, TermsAreWrittenOnEveryPath) {
    struct Case {
        const char* fen;
        bool shortPath;  // recogniser answer or zero score: all four terms 0
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", true},      // evaluator answer
        {"8/8/4k3/8/8/3K4/8/8 w - - 0 1", true},       // bare kings: score 0
        {"4k3/8/8/8/8/8/8/1NN1K3 w - - 0 1", true},    // two knights: both scales 0
        {"4k3/8/8/3P4/8/8/8/4K3 w - - 0 1", false},    // full path with a passed pawn
    };
    for (int cacheOn = 0; cacheOn <= 1; ++cacheOn) {
        for (const Case& c : cases) {
            Load(c.fen);
            engineParams.evalCacheOn = cacheOn;
            ResizeEvalCache();
            for (int pass = 0; pass < 2; ++pass) {  // the second pass may come from the cache
                int32_t terms[4] = {12345, 12345, 12345, 12345};
                Eval(&pos, terms);
                for (int i = 0; i < 4; ++i) {
                    if (c.shortPath) {
                        EXPECT_EQ(terms[i], 0) << c.fen << " term " << i;
                    } else {
                        EXPECT_NE(terms[i], 12345) << c.fen << " term " << i;
                    }
                }
                if (!c.shortPath) {
                    EXPECT_GT(terms[2], 0) << c.fen;
                }
            }
        }
    }
}

TEST_F(EvaluateTest, MaterialScalesAtTheRecogniserBorder) {
    struct Case {
        const char* fen;
        int32_t total;
        int32_t whiteScale, blackScale;
    };
    const Case cases[] = {
        // Queen against rook and bishop: 4688 goes to the recogniser, which
        // gives the pawnless side with a small lead 64 and the other 0.
        {"3rk3/4b3/8/8/8/8/8/3QK3 w - - 0 1", 4688, 64, 0},
        // Queen against rook, bishop and pawn (4944): lead 432, scale 48.
        {"3rk3/4bp2/8/8/8/8/8/3QK3 w - - 0 1", 4944, 48, 128},
        // Queen and bishop against rook, knight and pawn: lead 1296 keeps 128.
        {"3rk3/4np2/8/8/8/8/8/2BQK3 w - - 0 1", 5776, 128, 128},
        // A side with a pawn never gets 48 from this rule; the pawnless side
        // behind in material does.
        {"3rk3/4b3/8/8/8/8/4P3/3QK3 w - - 0 1", 4944, 128, 48},
    };
    for (const Case& c : cases) {
        Load(c.fen);
        ASSERT_EQ(pos.material[WHITE] + pos.material[BLACK], c.total) << c.fen;
        cEvalSums sums;
        ResetEvalSums(&pos, &sums);
        EXPECT_EQ(ApplyMaterialScales(&pos, cPawnHash::EvaluatePawns(&pos), &sums), ENDGAME_NONE) << c.fen;
        EXPECT_EQ(sums.scale[WHITE], c.whiteScale) << c.fen;
        EXPECT_EQ(sums.scale[BLACK], c.blackScale) << c.fen;
    }
}

TEST(BlendPhases, WeighsBothSumsByNonPawnMaterial) {
    struct Case {
        int32_t mg, eg, t, expected;
    };
    const Case cases[] = {
        {1000, -1000, 13728, 1000},            // pure middle game
        {1000, -1000, 20000, 1000},
        {1000, -1000, 6656, -1000},            // pure endgame
        {1000, -1000, 0, -1000},
        {7072, 7072, 6657, 7072},              // 1 * 7072 / 7072 + 7071 * 7072 / 7072
        {7072 * 3, 0, 6657, 0},                // (1 * 21216) / 7072 = 3, then cut to 0
        {400, 800, 10192, 600},                // half way
        {-1, -1, 13728, -4},                   // two's complement rounding down
        {5, 5, 13728, 4},
        {-5, -5, 0, -8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BlendPhases(c.mg, c.eg, c.t), c.expected) << c.mg << " " << c.eg << " " << c.t;
    }
}

TEST_F(EvaluateTest, MoveMaterialGainAddsCapturesPromotionsAndSquareValues) {
    struct Case {
        const char* fen;
        const char* move;
        int32_t gain;
    };
    const Case cases[] = {
        // Quiet moves: the square-value change only.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4", 29 - 14},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "g1f3", 10 - (-22)},
        // Pawn takes pawn: 256, mover's change, the victim's value on d5 (d4 seen from white).
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", 256 - 29 + 36 + 29},
        // En passant: the victim's square value is taken at the destination.
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 256 - 36 + 36 + 18},
        // Promotion without capture: 2560 - 256 and the square values.
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8q", 2560 - 256 - 10 + 12},
        // Black: the mirrored rows.
        {"4k3/8/8/8/8/8/p7/4K3 b - - 0 1", "a2a1n", 832 - 256 - 10 + (-36)},
    };
    for (const Case& c : cases) {
        Load(c.fen);
        const cMove m = uci.ParseMove(&pos, c.move);
        ASSERT_NE(m, 0u) << c.move;
        EXPECT_EQ(MoveMaterialGain(&pos, m), c.gain) << c.fen << " " << c.move;
    }
}

class EvalCacheTest : public EvaluateTest {
protected:
    void TearDown() override {
        evalCacheAllocate = std::calloc;
        engineParams.evalCacheOn = 1;
        engineParams.evalCacheMb = 4;
        ResizeEvalCache();
    }
};

TEST_F(EvalCacheTest, EntriesByOptionValue) {
    struct Case {
        int32_t mb;
        uint32_t entries;
    };
    const Case cases[] = {
        {1, 65536},  {2, 131072},          {3, 131072},          {4, 262144},
        {128, 1u << 23}, {0, 65536},       {-7, 65536},          {1024, EVAL_CACHE_MAX_ENTRIES},
        {2147483647, EVAL_CACHE_MAX_ENTRIES},  // mb * 65536 must not overflow
    };
    for (const Case& c : cases) EXPECT_EQ(EvalCacheEntriesFor(c.mb), c.entries) << c.mb;

    engineParams.evalCacheOn = 1;
    for (int32_t mb : {1, 2, 3, 4}) {
        engineParams.evalCacheMb = mb;
        ResizeEvalCache();
        EXPECT_EQ(evalCacheCount, EvalCacheEntriesFor(mb));
        EXPECT_NE(evalCacheTable, nullptr);
    }
}

TEST_F(EvalCacheTest, HitReturnsTheStoredScoreAndTermsNeverExact) {
    Load("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    ASSERT_EQ(engineParams.evalCacheOn, 1);
    const int32_t fresh = Eval(&pos);
    // A planted entry proves that the next call is served from the cache.
    StoreEvalCache(&pos, fresh + 100, -5, -32768, 32767, 7);
    int32_t terms[4] = {0, 0, 0, 0};
    uint8_t exact = 1;
    EXPECT_EQ(Eval(&pos, terms, &exact), fresh + 100);
    EXPECT_EQ(exact, 0);
    EXPECT_EQ(terms[0], -5);
    EXPECT_EQ(terms[1], -32768);
    EXPECT_EQ(terms[2], 32767);
    EXPECT_EQ(terms[3], 7);

    // The same board with the other side to move has its own key.
    cPosition other;
    ASSERT_TRUE(evaltest::SetUp(&other, "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 2 3"));
    int32_t score;
    int32_t t0, t1, t2, t3;
    EXPECT_FALSE(ProbeEvalCache(&other, score, t0, t1, t2, t3));
}

TEST_F(EvalCacheTest, HugeMaterialStaysBelowTheMateScoresAndSurvivesTheCache) {
    // Fifteen queens against a bare king: the sums reach -44664 or so, which
    // the search and the info line would read as a mate, and which a 16-bit
    // cache entry would give back as +20872. The score stops at 29496 (a
    // multiple of 4 below the mate range, which starts at 29500) and comes
    // back unchanged from the cache.
    struct Case {
        const char* fen;
        int32_t score;
    };
    const Case cases[] = {
        {"qqqqqqqk/qqqqqqqq/8/8/4K3/8/8/8 w - - 0 1", -29496},
        {"1k6/8/8/8/8/8/QQQQQQQQ/QQQQQQQK b - - 0 1", -29496},
        {"7k/8/8/8/8/pppppppp/QQQQQQQQ/QQQQQQQK w - - 0 1", 29496},
        {"7k/8/8/8/8/pppppppp/QQQQQQQQ/QQQQQQQK b - - 0 1", -29496},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Uncached(c.fen), c.score) << c.fen;
        engineParams.evalCacheOn = 1;
        ResizeEvalCache();
        EXPECT_EQ(Eval(&pos), c.score) << c.fen;
        EXPECT_EQ(Eval(&pos), c.score) << c.fen;  // from the cache
    }
}

TEST_F(EvalCacheTest, UnchangedSizeKeepsEntriesAndANewSizeStartsEmpty) {
    Load("4k3/8/8/3P4/8/8/8/4K3 w - - 0 1");
    engineParams.evalCacheMb = 2;
    ResizeEvalCache();
    StoreEvalCache(&pos, 1234, 1, 2, 3, 4);
    engineParams.evalCacheMb = 3;  // still 131072 entries
    ResizeEvalCache();
    int32_t score = 0, t0, t1, t2, t3;
    EXPECT_TRUE(ProbeEvalCache(&pos, score, t0, t1, t2, t3));
    EXPECT_EQ(score, 1234);
    engineParams.evalCacheMb = 4;
    ResizeEvalCache();
    EXPECT_FALSE(ProbeEvalCache(&pos, score, t0, t1, t2, t3));
}

TEST_F(EvalCacheTest, SwitchedOffFreesTheTable) {
    Load("4k3/8/8/3P4/8/8/8/4K3 w - - 0 1");
    const int32_t withCache = Eval(&pos);
    engineParams.evalCacheOn = 0;
    ResizeEvalCache();
    EXPECT_EQ(evalCacheCount, 0u);
    EXPECT_EQ(evalCacheTable, nullptr);
    EXPECT_EQ(Eval(&pos), withCache);
}

void* FailingAllocate(size_t, size_t) { return nullptr; }

TEST_F(EvalCacheTest, FailedAllocationLeavesTheEngineWorkingWithoutCache) {
    Load("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    const int32_t expected = Eval(&pos);
    evalCacheAllocate = FailingAllocate;
    engineParams.evalCacheMb = 64;
    ResizeEvalCache();
    EXPECT_EQ(evalCacheCount, 0u);
    EXPECT_EQ(evalCacheTable, nullptr);
    int32_t score, t0, t1, t2, t3;
    EXPECT_FALSE(ProbeEvalCache(&pos, score, t0, t1, t2, t3));
    StoreEvalCache(&pos, 1, 2, 3, 4, 5);  // ignored without a table
    EXPECT_EQ(Eval(&pos), expected);
    EXPECT_EQ(Eval(&pos), expected);
    // The next go with a working allocator gets its cache back.
    evalCacheAllocate = std::calloc;
    ResizeEvalCache();
    EXPECT_EQ(evalCacheCount, EvalCacheEntriesFor(64));
}

}  // namespace
