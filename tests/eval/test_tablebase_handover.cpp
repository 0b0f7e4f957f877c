// The recogniser's hand-over to the tablebases, against the raw fixture
// tables the tablebase tests write (kqk, krk, kbk, knk, kpk, kpkp).
#include <gtest/gtest.h>

#include "eval/eval.h"
#include "tablebase/tablebase.h"
#include "tests/eval/eval_test_support.h"
#include "tests/tablebase/test_support.h"
#include "uci/uci.h"

namespace {

using namespace evaltest;

class TablebaseHandoverTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitEngineOnce();
        engineOptions.SetOption("NalimovPath", tbtest::FixtureDir().c_str());
    }
    void Load(const std::string& fen, bool cacheOn) {
        ASSERT_TRUE(evaltest::SetUp(&pos, fen)) << fen;
        ApplySearchOptions(pos.side);  // registers the fixture tables as a search would
        ASSERT_GE(nalimov.maxPieces, 3) << "fixture tables missing in " << tbtest::FixtureDir();
        engineParams.evalCacheOn = cacheOn ? 1 : 0;
        ResizeEvalCache();
    }
    cPosition pos{};
};

TEST_F(TablebaseHandoverTest, ExactScoreFirstThenNotFromTheCache) {
    // King and pawn against king goes to the probe (the strong side has a pawn).
    Load("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", true);
    const uint64_t hits = nalimov.hits;
    uint8_t exact = 0;
    int32_t terms[4] = {9, 9, 9, 9};
    const int32_t score = Eval(&pos, terms, &exact);
    EXPECT_EQ(exact, 1);
    EXPECT_EQ(nalimov.hits, hits + 1);
    EXPECT_EQ(score, tbScore);
    for (int32_t t : terms) EXPECT_EQ(t, 0);
    // Served from the cache: the same score, never marked exact.
    EXPECT_EQ(Eval(&pos, terms, &exact), score);
    EXPECT_EQ(exact, 0);
    EXPECT_EQ(nalimov.hits, hits + 1);
    // Without the cache every call is exact.
    engineParams.evalCacheOn = 0;
    EXPECT_EQ(Eval(&pos, terms, &exact), score);
    EXPECT_EQ(exact, 1);
}

TEST_F(TablebaseHandoverTest, WhichPositionsAreProbed) {
    struct Case {
        const char* fen;
        bool probed;
        const char* why;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/2N1K3 w - - 0 1", true, "a lone knight's scale 0 hands over"},
        {"4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", false, "a lone bishop gets scale 64 by rule, no probe"},
        {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", false, "queen against king goes to its evaluator first"},
        {"4k3/8/8/8/8/8/8/R3K3 b - - 0 1", false, "rook against king too"},
    };
    for (const Case& c : cases) {
        Load(c.fen, false);
        uint8_t exact = 0;
        const uint64_t hits = nalimov.hits;
        const int32_t score = Eval(&pos, nullptr, &exact);
        EXPECT_EQ(exact, c.probed ? 1 : 0) << c.why;
        EXPECT_EQ(nalimov.hits, hits + (c.probed ? 1 : 0)) << c.why;
        if (c.probed) {
            EXPECT_EQ(score, 0) << c.why;  // a lone minor piece cannot win
        }
    }
}

}  // namespace
