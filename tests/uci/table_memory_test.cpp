// Table memory: the pages of the transposition table and the evaluation
// cache are taken when "setoption" asks for them, so that the search that
// follows faults none of them in on its clock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "eval/eval.h"
#include "search/search.h"
#include "uci/uci.h"

namespace {

// Resident memory of this process, in megabytes.
double ResidentMb() {
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    statm >> size >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / double(1 << 20);
}

TEST(TableMemory, TouchingMapsEveryPageAndKeepsTheZeros) {
    // Odd sizes too: the last page, partly used, is taken as well.
    for (size_t bytes : {size_t(96) << 20, (size_t(64) << 20) + 1234}) {
        auto* memory = static_cast<unsigned char*>(std::calloc(bytes, 1));
        ASSERT_NE(memory, nullptr);
        const double before = ResidentMb();
        TouchZeroedPages(memory, bytes);
        EXPECT_GT(ResidentMb() - before, 0.9 * double(bytes >> 20)) << bytes;
        size_t nonZero = 0;
        for (size_t i = 0; i < bytes; ++i) nonZero += memory[i] != 0;
        EXPECT_EQ(nonZero, 0u) << bytes;
        std::free(memory);
    }
    TouchZeroedPages(nullptr, 4096);  // nothing to touch
    char one = 0;
    TouchZeroedPages(&one, 0);
    TouchZeroedPages(&one, 1);
    EXPECT_EQ(one, 0);
}

class SetOptionMemory : public ::testing::Test {
protected:
    void SetUp() override {
        if (engineOptions.optionCount == 0) {
            engineOptions.AddEngineParameters();
            engineOptions.AddUciOptions();
        }
    }
    static void Set(const std::string& text) { CmdSetOption(text.c_str()); }
};

TEST_F(SetOptionMemory, SizeOptionsTakeTheirPagesAtSetoptionNotAtTheSearch) {
    struct Case {
        const char* small;  // the size in use before
        const char* large;  // the size set
        double mb;          // the larger table's megabytes
    } cases[] = {
        {"Hash value 4", "Hash value 256", 256},
        {"STATIC_EVAL_CACHE_SIZE value 1", "STATIC_EVAL_CACHE_SIZE value 128", 128},
    };
    for (const Case& c : cases) {
        Set(c.small);
        engineOptions.ApplyOptions(WHITE);
        const double before = ResidentMb();
        Set(c.large);
        const double afterSet = ResidentMb();
        engineOptions.ApplyOptions(WHITE);
        const double afterStart = ResidentMb();
        EXPECT_GT(afterSet - before, 0.9 * c.mb) << c.large << ": not taken at setoption";
        EXPECT_LT(afterStart - afterSet, c.mb / 8) << c.large << ": taken at the search start";
        Set(c.small);
        engineOptions.ApplyOptions(WHITE);
    }
}

TEST_F(SetOptionMemory, SearchStartFindsTheSetSizesInUse) {
    Set("Hash value 4");
    Set("STATIC_EVAL_CACHE_SIZE value 1");
    engineOptions.ApplyOptions(WHITE);
    Set("Hash value 32");
    Set("STATIC_EVAL_CACHE_SIZE value 8");
    EXPECT_EQ(cHashTable::bucketCount, cHashTable::BucketCountFor(4));  // in use until the search
    EXPECT_EQ(evalCacheCount, EvalCacheEntriesFor(1));
    engineOptions.ApplyOptions(WHITE);
    EXPECT_EQ(cHashTable::bucketCount, cHashTable::BucketCountFor(32));
    EXPECT_EQ(evalCacheCount, EvalCacheEntriesFor(8));
    // Switched off, the cache is neither made ready nor kept.
    Set("STATIC_EVAL_CACHE value false");
    Set("STATIC_EVAL_CACHE_SIZE value 16");
    engineOptions.ApplyOptions(WHITE);
    EXPECT_EQ(evalCacheTable, nullptr);
    EXPECT_EQ(evalCacheCount, 0u);
    Set("STATIC_EVAL_CACHE value true");
    engineOptions.ApplyOptions(WHITE);
    EXPECT_EQ(evalCacheCount, EvalCacheEntriesFor(16));
    Set("Hash value 4");
    Set("STATIC_EVAL_CACHE_SIZE value 1");
    engineOptions.ApplyOptions(WHITE);
}

}  // namespace
