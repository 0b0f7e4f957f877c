// Unit tests of the search's parts: time budget, transposition table, move
// ordering, static exchange, draw test, root ordering and the search rules.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <sys/resource.h>
#include <unistd.h>

#include "eval/eval.h"
#include "search/search.h"
#include "search_test_util.h"
#include "tests/support/child_process.h"
#include "tests/support/epd.h"
#include "uci/uci.h"

namespace {

class SearchUnit : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitSearchTestEngine(); }
};

// ---------------------------------------------------------------------------
// Time budget

struct BudgetCase {
    int32_t time, inc, movestogo;
    bool ponder;
    int32_t target, max;
};

TEST_F(SearchUnit, TimeBudgetWorkedNumbers) {
    const BudgetCase cases[] = {
        {60000, 0, 0, false, 1500, 7500},
        {60000, 0, 0, true, 1875, 7500},
        {60000, 2000, 0, false, 4000, 15000},
        {60000, 0, 40, false, 3000, 6000},
        // The increment formula would allow 1900 ms with 300 ms on the clock.
        {300, 2000, 0, false, 250, 250},
        // One move to go: the target is held to the hard limit.
        {800, 0, 1, false, 300, 300},
        // Too little for the 500 ms reserve of the last move: the least budget.
        {400, 0, 1, false, 1, 1},
        // Empty, negative and tiny clocks.
        {0, 0, 0, false, 1, 1},
        {-500, 0, 0, false, 1, 1},
        {-500, 0, 1, false, 1, 1},
        {100, 0, 0, false, 2, 12},
        {60, 0, 0, false, 1, 7},
        {10000, 0, -3, false, 250, 1250},
        {10000, -5000, 0, false, 1, 2500},
    };
    for (const BudgetCase& c : cases) {
        const cTimeBudget b = ComputeTimeBudget(c.time, c.inc, c.movestogo, c.ponder);
        EXPECT_EQ(b.targetTime, c.target) << c.time << " " << c.inc << " " << c.movestogo;
        EXPECT_EQ(b.maxTime, c.max) << c.time << " " << c.inc << " " << c.movestogo;
    }
}

TEST_F(SearchUnit, TimeBudgetStaysInsideTheClock) {
    const int32_t times[] = {INT32_MIN, -1, 0, 1, 2, 49, 50, 99, 100, 101, 300, 1000, 5000, 60000, INT32_MAX};
    const int32_t incs[] = {INT32_MIN, -100, 0, 1, 100, 2000, 100000, INT32_MAX};
    const int32_t togo[] = {-1, 0, 1, 2, 5, 40, 1000, INT32_MAX};
    for (int32_t t : times)
        for (int32_t i : incs)
            for (int32_t m : togo)
                for (bool p : {false, true}) {
                    const cTimeBudget b = ComputeTimeBudget(t, i, m, p);
                    ASSERT_GE(b.targetTime, 1);
                    ASSERT_LE(b.targetTime, b.maxTime);
                    if (t > 2 * TIME_SAFETY_MARGIN) ASSERT_LE(b.maxTime, t - TIME_SAFETY_MARGIN);
                    else if (t > 1) ASSERT_LE(b.maxTime, t);
                    else ASSERT_EQ(b.maxTime, 1);
                }
}

// ---------------------------------------------------------------------------
// Stop rules and the ponder-hit decision

struct ControlState {
    uint32_t state = SEARCH_THINKING;
    int32_t iteration = 3;
    int32_t elapsed = 100;
    uint32_t noTimeLimit = 0;
    int32_t target = 1000;
    int32_t max = 5000;
    uint32_t nodeLimit = 0;
    uint32_t moveTime = 0;
    uint64_t nodes = 10;
    uint32_t cursor = 2;
    uint32_t researching = 1;
    uint32_t rootCount = 20;
    uint32_t mateIterations = 0;
};

void Apply(const ControlState& c) {
    cSearchControl& sc = searchControl;
    sc.state = c.state;
    sc.iteration = c.iteration;
    sc.startTick = uci.GetTime() - static_cast<uint32_t>(c.elapsed);
    sc.lastInfoTime = c.elapsed;  // no progress line
    sc.noTimeLimit = c.noTimeLimit;
    sc.targetTime = c.target;
    sc.extraTime = 0;
    sc.maxTime = c.max;
    sc.nodeLimit = c.nodeLimit;
    sc.moveTime = c.moveTime;
    sc.nodes = c.nodes;
    sc.researching = c.researching;
    sc.mateIterations = c.mateIterations;
    sc.easyMove = 0;
    rootMoves.cursor = c.cursor;
    rootMoves.count = c.rootCount;
    rootMoves.entries[0].totalNodes = 0;
}

TEST_F(SearchUnit, StopRules) {
    struct Case {
        const char* what;
        ControlState c;
        bool stops;
    };
    auto with = [](auto change) {
        ControlState c;
        change(c);
        return c;
    };
    const Case cases[] = {
        {"inside every limit", ControlState{}, false},
        {"past the hard limit", with([](ControlState& c) { c.elapsed = 5200; }), true},
        {"past the target on the first root move", with([](ControlState& c) { c.elapsed = 1200; c.cursor = 1; }), true},
        {"past the target on a later move", with([](ControlState& c) { c.elapsed = 1200; }), false},
        {"six targets without a re-search", with([](ControlState& c) { c.elapsed = 6100; c.max = 9000; c.researching = 0; }), true},
        {"no clock", with([](ControlState& c) { c.elapsed = 9000; c.noTimeLimit = 1; }), false},
        {"node limit", with([](ControlState& c) { c.nodeLimit = 10; }), true},
        {"movetime", with([](ControlState& c) { c.moveTime = 100; c.noTimeLimit = 1; }), true},
        {"pondering ignores every limit", with([](ControlState& c) { c.state = SEARCH_PONDERING; c.elapsed = 9000; c.nodeLimit = 1; }), false},
        {"ponderhit counts like thinking", with([](ControlState& c) { c.state = SEARCH_PONDERHIT; c.elapsed = 5200; }), true},
        // While the root moves are scored the node limit waits, the hard limits do not.
        {"root scoring: node limit", with([](ControlState& c) { c.iteration = 1; c.nodeLimit = 10; }), false},
        {"root scoring: target", with([](ControlState& c) { c.iteration = 1; c.elapsed = 1200; c.cursor = 1; }), false},
        {"root scoring: hard limit", with([](ControlState& c) { c.iteration = 1; c.elapsed = 5200; }), true},
        {"root scoring: movetime", with([](ControlState& c) { c.iteration = 1; c.moveTime = 100; c.noTimeLimit = 1; }), true},
    };
    for (const Case& k : cases) {
        Apply(k.c);
        CheckTime();
        EXPECT_EQ(searchControl.state == SEARCH_STOP, k.stops) << k.what;
    }
    searchControl.state = SEARCH_IDLE;
    rootMoves.count = 0;
}

TEST_F(SearchUnit, PonderHitDecision) {
    struct Case {
        const char* what;
        ControlState c;
        uint32_t after;
    };
    auto pondering = [](auto change) {
        ControlState c;
        c.state = SEARCH_PONDERING;
        change(c);
        return c;
    };
    const Case cases[] = {
        {"early: go on on the clock", pondering([](ControlState&) {}), SEARCH_PONDERHIT},
        {"target used up", pondering([](ControlState& c) { c.elapsed = 1100; }), SEARCH_STOP},
        {"hard limit used up", pondering([](ControlState& c) { c.elapsed = 5100; c.target = 9000; }), SEARCH_STOP},
        {"one legal move", pondering([](ControlState& c) { c.rootCount = 1; }), SEARCH_STOP},
        {"mate found twice", pondering([](ControlState& c) { c.mateIterations = 2; }), SEARCH_STOP},
        // Without a clock the search goes on under its other limits.
        {"no clock", pondering([](ControlState& c) { c.noTimeLimit = 1; c.elapsed = 9000; }), SEARCH_PONDERHIT},
    };
    for (const Case& k : cases) {
        Apply(k.c);
        OnPonderHit();
        EXPECT_EQ(searchControl.state, k.after) << k.what;
    }
    // An easy move whose subtree took nearly all nodes.
    Apply(pondering([](ControlState& c) { c.iteration = 6; c.elapsed = 70; c.nodes = 1000; }));
    searchControl.easyMove = 1234;
    rootMoves.entries[0].totalNodes = 900;
    OnPonderHit();
    EXPECT_EQ(searchControl.state, SEARCH_STOP);
    searchControl.state = SEARCH_IDLE;
    rootMoves.count = 0;
}

// ---------------------------------------------------------------------------
// Transposition table

cPosition* KeyedPosition(uint64_t key) {
    static cPosition positions[8];
    static int next = 0;
    cPosition* p = &positions[next++ % 8];
    p->key = key;
    return p;
}

// Keys of one bucket: the same low 32 bits, different high halves.
uint64_t BucketKey(uint32_t high) { return (uint64_t(high) << 32) | 0x1234u; }

bool Present(uint64_t key) {
    int32_t alpha = -100, beta = 100;
    uint32_t move, mate, nullOk = 1;
    return cHashTable::ProbeHash(KeyedPosition(key), alpha, beta, 0, move, mate, nullOk) == 1;
}

class HashTableTest : public SearchUnit {
protected:
    void SetUp() override {
        ASSERT_TRUE(cHashTable::ResizeHashTable(4));
        cHashTable::ClearHashTable();
        cHashTable::StartHashSearch();
    }
};

TEST_F(HashTableTest, BucketCounts) {
    const std::pair<int64_t, uint32_t> cases[] = {
        {4, 65536},       {5, 65536},       {32, 524288},    {64, 1048576}, {1024, 16777216},
        // Outside the option's range the size is held to it.
        {0, 65536},       {-7, 65536},      {3, 65536},      {2048, 16777216},
        {4096, 16777216}, {INT64_MAX, 16777216}, {INT64_MIN, 65536},
    };
    for (auto [mb, buckets] : cases) EXPECT_EQ(cHashTable::BucketCountFor(mb), buckets) << mb;
}

TEST_F(HashTableTest, ResizeKeepsOrClears) {
    cHashTable::StoreHash(KeyedPosition(BucketKey(1)), 10, 60, NULL_MOVE, BOUND_EXACT, 0);
    ASSERT_TRUE(Present(BucketKey(1)));
    ASSERT_TRUE(cHashTable::ResizeHashTable(5));  // the same bucket count
    EXPECT_EQ(cHashTable::bucketCount, 65536u);
    EXPECT_TRUE(Present(BucketKey(1)));
    ASSERT_TRUE(cHashTable::ResizeHashTable(8));
    EXPECT_EQ(cHashTable::bucketCount, 131072u);
    EXPECT_FALSE(Present(BucketKey(1)));
}

TEST_F(HashTableTest, ReadyTableIsTakenOverByTheResize) {
    cHashTable::StoreHash(KeyedPosition(BucketKey(1)), 10, 60, NULL_MOVE, BOUND_EXACT, 0);
    // The size in use: nothing is made ready, and the entries stay.
    ASSERT_TRUE(cHashTable::PrepareHashTable(5));
    ASSERT_TRUE(cHashTable::ResizeHashTable(4));
    EXPECT_TRUE(Present(BucketKey(1)));
    // Another size: the table in use serves until the resize, which takes
    // over an empty one; the last size made ready counts.
    ASSERT_TRUE(cHashTable::PrepareHashTable(8));
    ASSERT_TRUE(cHashTable::PrepareHashTable(16));
    EXPECT_EQ(cHashTable::bucketCount, 65536u);
    EXPECT_TRUE(Present(BucketKey(1)));
    ASSERT_TRUE(cHashTable::ResizeHashTable(16));
    EXPECT_EQ(cHashTable::bucketCount, 262144u);
    EXPECT_FALSE(Present(BucketKey(1)));
    // Made ready, then the size in use asked for again: the entries stay.
    cHashTable::StoreHash(KeyedPosition(BucketKey(2)), 10, 60, NULL_MOVE, BOUND_EXACT, 0);
    ASSERT_TRUE(cHashTable::PrepareHashTable(4));
    ASSERT_TRUE(cHashTable::PrepareHashTable(16));
    ASSERT_TRUE(cHashTable::ResizeHashTable(16));
    EXPECT_TRUE(Present(BucketKey(2)));
    // A resize to a size nothing was made ready for still works.
    ASSERT_TRUE(cHashTable::ResizeHashTable(4));
    EXPECT_EQ(cHashTable::bucketCount, 65536u);
    EXPECT_FALSE(Present(BucketKey(2)));
}

TEST_F(HashTableTest, FailedAllocationKeepsTheTable) {
#if defined(TOVREK_SANITIZED)
    GTEST_SKIP() << "the sanitizer's allocator does not honour an address-space limit";
#else
    cHashTable::StoreHash(KeyedPosition(BucketKey(7)), 33, 120, NULL_MOVE, BOUND_EXACT, 0);
    const cChildResult child = RunInChild([&] {
        // Leave far less address space than a 1024 MB table needs.
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        rlimit tight{512ull << 20, limit.rlim_max};
        if (setrlimit(RLIMIT_AS, &tight) != 0) _exit(3);
        cHashBucket* before = cHashTable::table;
        const bool prepared = cHashTable::PrepareHashTable(1024);
        const bool ok = cHashTable::ResizeHashTable(1024);
        const bool kept = cHashTable::table == before && cHashTable::bucketCount == 65536 && Present(BucketKey(7));
        _exit(!prepared && !ok && kept ? 0 : 1);
    });
    ASSERT_GE(child.exitCode, 0);   // the child was started
    ASSERT_EQ(child.signal, 0);     // and exited
    EXPECT_EQ(child.exitCode, 0);
#endif
}

// Under a memory limit a smaller table that finds no room beside the present
// one (which it is meant to give back) takes the present one's place at once,
// whether it is made ready when the size is set or taken at the search.
TEST_F(HashTableTest, ASmallerTableWithoutRoomBesideTheOldOneTakesItsPlace) {
#if defined(TOVREK_SANITIZED)
    GTEST_SKIP() << "the sanitizer's allocator does not honour an address-space limit";
#else
    for (const bool prepared : {true, false}) {
        const cChildResult child = RunInChild([&] {
            if (!cHashTable::ResizeHashTable(512)) _exit(2);
            FILE* statm = fopen("/proc/self/statm", "r");
            unsigned long pages = 0;
            if (statm == nullptr || fscanf(statm, "%lu", &pages) != 1) _exit(3);
            fclose(statm);
            // Room for 64 MB more: a 256 MB table fits only where the 512 MB one was.
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            rlimit tight{rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (64ull << 20), limit.rlim_max};
            if (setrlimit(RLIMIT_AS, &tight) != 0) _exit(4);
            const bool ok = prepared ? cHashTable::PrepareHashTable(256) : cHashTable::ResizeHashTable(256);
            const bool inPlace = cHashTable::table != nullptr && cHashTable::bucketCount == cHashTable::BucketCountFor(256);
            // The search that follows keeps it as it is.
            const cHashBucket* now = cHashTable::table;
            const bool kept = cHashTable::ResizeHashTable(256) && cHashTable::table == now;
            cHashTable::StoreHash(KeyedPosition(BucketKey(7)), 33, 120, NULL_MOVE, BOUND_EXACT, 0);
            _exit(ok && inPlace && kept && Present(BucketKey(7)) ? 0 : 1);
        });
        ASSERT_GE(child.exitCode, 0);
        ASSERT_EQ(child.signal, 0);
        EXPECT_EQ(child.exitCode, 0) << (prepared ? "made ready" : "taken at the search");
    }
#endif
}

TEST_F(HashTableTest, ReplacementPrefersShallowAndOld) {
    // Four entries of this search with depths 120, 60, 60, 180: the first 60 goes.
    const int16_t depths[] = {120, 60, 60, 180};
    for (uint32_t i = 0; i < 4; ++i)
        cHashTable::StoreHash(KeyedPosition(BucketKey(i + 1)), 0, depths[i], NULL_MOVE, BOUND_LOWER, 0);
    cHashTable::StoreHash(KeyedPosition(BucketKey(9)), 0, 240, NULL_MOVE, BOUND_LOWER, 0);
    EXPECT_TRUE(Present(BucketKey(1)));
    EXPECT_FALSE(Present(BucketKey(2)));
    EXPECT_TRUE(Present(BucketKey(3)));
    EXPECT_TRUE(Present(BucketKey(4)));
    EXPECT_TRUE(Present(BucketKey(9)));

    // An entry of an earlier search goes first, however deep it is.
    cHashTable::ClearHashTable();
    cHashTable::StoreHash(KeyedPosition(BucketKey(1)), 0, 6000, NULL_MOVE, BOUND_LOWER, 0);
    cHashTable::StartHashSearch();
    for (uint32_t i = 2; i <= 4; ++i)
        cHashTable::StoreHash(KeyedPosition(BucketKey(i)), 0, 60, NULL_MOVE, BOUND_LOWER, 0);
    cHashTable::StoreHash(KeyedPosition(BucketKey(5)), 0, 60, NULL_MOVE, BOUND_LOWER, 0);
    EXPECT_FALSE(Present(BucketKey(1)));
    for (uint32_t i = 2; i <= 5; ++i) EXPECT_TRUE(Present(BucketKey(i))) << i;
}

TEST_F(HashTableTest, RewriteKeepsMoveWhenNoneGiven) {
    cPosition* p = KeyedPosition(BucketKey(3));
    const cMove move = MakeMoveWord(0x14, 0x34, PAWN);  // e2e4
    cHashTable::StoreHash(p, 50, 600, move | (QUEEN << 20), BOUND_LOWER, 0);
    const uint32_t storesBefore = cHashTable::stores;
    cHashTable::StoreHash(p, -20, 60, NULL_MOVE, BOUND_UPPER, 1);
    EXPECT_EQ(cHashTable::stores, storesBefore);  // rewritten in place

    int32_t alpha = -100, beta = 100;
    uint32_t got, mate, nullOk = 1;
    ASSERT_EQ(cHashTable::ProbeHash(p, alpha, beta, 60, got, mate, nullOk), 1);
    EXPECT_EQ(got, move & HASH_MOVE_BITS);  // the old move, cut to its 17 bits
    EXPECT_EQ(mate, 1u);
    EXPECT_EQ(beta, -20);  // the new upper bound at the new, shallower depth
    EXPECT_EQ(alpha, -100);
    EXPECT_EQ(nullOk, 0u);

    // NO_MOVE is stored as no move.
    cPosition* q = KeyedPosition(BucketKey(4));
    cHashTable::StoreHash(q, 0, 60, NO_MOVE, BOUND_EXACT, 0);
    ASSERT_EQ(cHashTable::ProbeHash(q, alpha, beta, 60, got, mate, nullOk), 1);
    EXPECT_EQ(got, 0u);
}

TEST_F(HashTableTest, ProbeNarrowsOnlyWithEnoughDepth) {
    cPosition* p = KeyedPosition(BucketKey(5));
    cHashTable::StoreHash(p, 40, 120, NULL_MOVE, BOUND_UPPER, 0);
    int32_t alpha = 0, beta = 100;
    uint32_t move, mate, nullOk = 1;
    // Too shallow to narrow the window, but the null move is off.
    ASSERT_EQ(cHashTable::ProbeHash(p, alpha, beta, 180, move, mate, nullOk), 1);
    EXPECT_EQ(alpha, 0);
    EXPECT_EQ(beta, 100);
    EXPECT_EQ(nullOk, 0u);
    // Deep enough: beta comes down.
    nullOk = 1;
    ASSERT_EQ(cHashTable::ProbeHash(p, alpha, beta, 120, move, mate, nullOk), 1);
    EXPECT_EQ(beta, 40);

    // An exact entry closes the window.
    cHashTable::StoreHash(p, 70, 300, NULL_MOVE, BOUND_EXACT, 0);
    alpha = 0;
    beta = 100;
    cHashTable::ProbeHash(p, alpha, beta, 300, move, mate, nullOk);
    EXPECT_GE(alpha, beta);

    // A miss changes nothing.
    alpha = 1;
    beta = 2;
    nullOk = 1;
    EXPECT_EQ(cHashTable::ProbeHash(KeyedPosition(BucketKey(77)), alpha, beta, 0, move, mate, nullOk), 0);
    EXPECT_EQ(alpha, 1);
    EXPECT_EQ(beta, 2);
    EXPECT_EQ(nullOk, 1u);
    EXPECT_EQ(move, 0u);
}

TEST_F(HashTableTest, DepthAndScoreStayInTheirFields) {
    cPosition* p = KeyedPosition(BucketKey(6));
    cHashTable::StoreHash(p, 10, 40000, NULL_MOVE, BOUND_LOWER, 0);
    int32_t alpha = 0, beta = 100;
    uint32_t move, mate, nullOk = 1;
    // A wrapped depth would be negative and too shallow for this probe.
    cHashTable::ProbeHash(p, alpha, beta, 32767, move, mate, nullOk);
    EXPECT_EQ(alpha, 10);
}

TEST_F(HashTableTest, MateScoresCountFromTheStoringNode) {
    // The search hands the table scores counted from the root; the table
    // keeps mates counted from the node that stores them and hands them back
    // counted from the root of the prober, whatever its ply.
    const struct {
        int32_t score, storePly, probePly, expected;
    } cases[] = {
        {MATE - 7, 4, 2, MATE - 5},       // mate three plies below the storing node
        {MATE - 7, 4, 9, MATE - 12},
        {7 - MATE, 4, 6, 9 - MATE},       // mated three plies below it
        {7 - MATE, 4, 1, 4 - MATE},
        {60 - MATE, 60, 1, 1 - MATE},     // mated at the deepest ply: -30000 in the field
        {MATE - 2 * TB_LONGEST_MATE - 60, 60, 60, MATE - 2 * TB_LONGEST_MATE - 60},  // longest table win
        {MATE - 2 * TB_LONGEST_MATE - 60, 60, 0, MATE - 2 * TB_LONGEST_MATE},
        {MATE_BOUND, 0, 0, MATE_BOUND},
        // A mate too far to count from the prober's root is no mate there.
        {MATE_BOUND + 20, 0, 40, MATE_BOUND - 1},
        {-MATE_BOUND - 20, 0, 40, -(MATE_BOUND - 1)},
        // Other scores stay as they are.
        {MATE_BOUND - 4, 3, 30, MATE_BOUND - 4},
        {4 - MATE_BOUND, 30, 3, 4 - MATE_BOUND},
        {-INFINITE_SCORE, 30, 3, -INFINITE_SCORE},
        {0, 5, 50, 0},
    };
    uint32_t high = 100;
    for (const auto& c : cases) {
        cPosition* p = KeyedPosition(BucketKey(++high));
        cHashTable::StoreHash(p, c.score, 60, NULL_MOVE, BOUND_EXACT, 0, c.storePly);
        int32_t alpha = -INFINITE_SCORE, beta = INFINITE_SCORE;
        uint32_t move, mate, nullOk = 1;
        ASSERT_EQ(cHashTable::ProbeHash(p, alpha, beta, 60, move, mate, nullOk, c.probePly), 1);
        EXPECT_EQ(beta, c.expected) << c.score << " " << c.storePly << " " << c.probePly;
        EXPECT_EQ(alpha, std::max(c.expected, -INFINITE_SCORE)) << c.score;
    }

    // Bounds move the same way: a lower bound on a mate raises alpha, an
    // upper bound on a mated score lowers beta, each counted from the prober.
    cPosition* p = KeyedPosition(BucketKey(++high));
    cHashTable::StoreHash(p, MATE - 9, 120, NULL_MOVE, BOUND_LOWER, 0, 6);
    int32_t alpha = 0, beta = INFINITE_SCORE;
    uint32_t move, mate, nullOk = 1;
    cHashTable::ProbeHash(p, alpha, beta, 60, move, mate, nullOk, 2);
    EXPECT_EQ(alpha, MATE - 5);
    EXPECT_EQ(beta, INFINITE_SCORE);
    cHashTable::StoreHash(p, 9 - MATE, 120, NULL_MOVE, BOUND_UPPER, 0, 6);
    alpha = -INFINITE_SCORE;
    beta = 0;
    cHashTable::ProbeHash(p, alpha, beta, 60, move, mate, nullOk, 8);
    EXPECT_EQ(beta, 11 - MATE);
    EXPECT_EQ(alpha, -INFINITE_SCORE);
}

TEST(MateScores, NodeAndRootCountsRoundTrip) {
    for (int32_t ply = 0; ply <= MAX_PLY + 2; ++ply) {
        for (int32_t score = -INFINITE_SCORE; score <= INFINITE_SCORE; ++score) {
            const int32_t node = MateScoreToNode(score, ply);
            if (!IsMateScore(score)) {
                ASSERT_EQ(node, score);
                continue;
            }
            // Every mate the search can meet at this ply lies within MATE - ply.
            if (std::abs(score) > MATE - ply) continue;
            ASSERT_TRUE(IsMateScore(node)) << score << " " << ply;
            ASSERT_EQ(MateScoreFromNode(node, ply), score) << score << " " << ply;
            ASSERT_GE(std::abs(node), std::abs(score));
            ASSERT_LE(std::abs(node), MATE);
        }
    }
    // The longest table win, probed at the deepest ply, stays a mate.
    EXPECT_TRUE(IsMateScore(MateScoreFromNode(MATE - 2 * TB_LONGEST_MATE, MAX_PLY)));
    EXPECT_TRUE(IsMateScore(MateScoreFromNode(2 * TB_LONGEST_MATE - MATE, MAX_PLY)));
    // The largest static score never is one.
    EXPECT_FALSE(IsMateScore(MATE_BOUND - 1));
}

TEST_F(HashTableTest, HashFull) {
    EXPECT_EQ(cHashTable::HashFullPermille(), 0);
    int32_t last = 0;
    for (uint32_t i = 0; i < 200000; ++i) {
        cHashTable::StoreHash(KeyedPosition(uint64_t(i) * 0x9E3779B97F4A7C15ull), 0, 60, NULL_MOVE,
                              BOUND_LOWER, 0);
        if (i % 20000 == 0) {
            const int32_t now = cHashTable::HashFullPermille();
            EXPECT_GE(now, last);
            last = now;
        }
    }
    // 200000 stores into 262144 entries: 1 - exp(-0.763) = 0.533.
    EXPECT_EQ(cHashTable::HashFullPermille(), 533);
    // Rewrites of present keys are not new stores.
    const uint32_t stores = cHashTable::stores;
    cHashTable::StoreHash(KeyedPosition(uint64_t(199999) * 0x9E3779B97F4A7C15ull), 5, 60, NULL_MOVE,
                          BOUND_LOWER, 0);
    EXPECT_EQ(cHashTable::stores, stores);
    cHashTable::StartHashSearch();
    EXPECT_EQ(cHashTable::HashFullPermille(), 0);
}

// ---------------------------------------------------------------------------
// Move ordering

struct OrderingFixture {
    std::unique_ptr<cPosition> pos;
    cPly stack[STACK_SIZE];
    cMoveEntry buffer[MAX_MOVES * 2];

    explicit OrderingFixture(const std::string& fen, int32_t ply = 2) : pos(PositionFromFen(fen)) {
        std::memset(stack, 0, sizeof stack);
        for (cPly& r : stack) r.killer1 = r.killer2 = r.mateKiller = r.current = NO_MOVE;
        stack[ply].moves = buffer;
        stack[ply + 1].moves = cMoveGen::GenerateMoves(pos.get(), buffer);
    }
    int32_t ScoreOf(int32_t ply, const char* text) {
        const cMove m = uci.ParseMove(pos.get(), text);
        for (cMoveEntry* e = stack[ply].moves; e < stack[ply + 1].moves; ++e)
            if (e->move == m) return e->score;
        ADD_FAILURE() << "no move " << text;
        return 0;
    }
    cMove Move(const char* text) { return uci.ParseMove(pos.get(), text); }
};

TEST_F(SearchUnit, OrderingBands) {
    // White: Qd1 and Nc3 can take the defended pawn d5 (losing), e4 takes it
    // with a gain, b7 promotes (and can take the knight on c8), the rooks
    // have quiet moves.
    OrderingFixture f("2n1k3/1P6/2p5/3p4/4P3/2N5/8/R2QK2R w - - 0 1");
    const int ply = 2;
    f.stack[ply].killer1 = f.Move("a1a5");
    f.stack[ply].killer2 = f.Move("h1h5");
    f.stack[ply - 2].killer1 = f.Move("a1a6");
    f.stack[ply - 2].killer2 = f.Move("h1h6");
    f.stack[ply].mateKiller = f.Move("h1h8");
    f.stack[ply - 1].current = MakeMoveWord(0x64, 0x43, KNIGHT);  // a reply that went to d5
    cHistoryTable[WHITE][Square64(0x00) * 64 + Square64(0x10)] = 777;   // a1a2
    // The order move wins over everything, even as a losing capture.
    cMoveOrder::ScoreMoves(f.pos.get(), f.stack, ply, f.Move("d1d5"));

    EXPECT_EQ(f.ScoreOf(ply, "d1d5"), ORDER_HASH_MOVE);
    EXPECT_EQ(f.ScoreOf(ply, "h1h8"), ORDER_MATE_KILLER);
    // Queen promotions that lose nothing, with and without a capture.
    EXPECT_EQ(f.ScoreOf(ply, "b7b8q"), ORDER_GOOD_CAPTURE);
    EXPECT_EQ(f.ScoreOf(ply, "b7c8q"), ORDER_GOOD_CAPTURE + static_cast<int32_t>(KNIGHT));
    // e4xd5 recaptures on the square of the last move with a gain.
    EXPECT_EQ(f.ScoreOf(ply, "e4d5"), ORDER_GOOD_CAPTURE + StaticExchange(f.pos.get(), 0x34, 0x43));
    EXPECT_GT(StaticExchange(f.pos.get(), 0x34, 0x43), 0);
    EXPECT_EQ(f.stack[ply].recapture, 1);
    // Nc3xd5 loses the knight for a pawn: its plain exchange value, below zero.
    EXPECT_EQ(f.ScoreOf(ply, "c3d5"), StaticExchange(f.pos.get(), 0x22, 0x43));
    EXPECT_LT(f.ScoreOf(ply, "c3d5"), 0);
    EXPECT_EQ(f.ScoreOf(ply, "a1a5"), ORDER_KILLER1);
    EXPECT_EQ(f.ScoreOf(ply, "h1h5"), ORDER_KILLER2);
    EXPECT_EQ(f.ScoreOf(ply, "a1a6"), ORDER_KILLER1_UP);
    EXPECT_EQ(f.ScoreOf(ply, "h1h6"), ORDER_KILLER2_UP);
    EXPECT_EQ(f.ScoreOf(ply, "a1a2"), 777);
    EXPECT_EQ(f.ScoreOf(ply, "a1a3"), 0);
    cHistoryTable[WHITE][Square64(0x00) * 64 + Square64(0x10)] = 0;
}

TEST_F(SearchUnit, LosingQueenPromotionLeavesThePromotionBand) {
    // b8 is guarded by the rook on a8: b7b8q loses the new queen.
    OrderingFixture f("r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    cMoveOrder::ScoreMoves(f.pos.get(), f.stack, 2, NO_MOVE);
    EXPECT_LT(StaticExchange(f.pos.get(), 0x61, 0x71), 0);
    EXPECT_LT(f.ScoreOf(2, "b7b8q"), ORDER_CAPTURE);
    // Taking the rook while promoting gains.
    EXPECT_EQ(f.ScoreOf(2, "b7a8q"), ORDER_GOOD_CAPTURE + static_cast<int32_t>(ROOK));
}

TEST_F(SearchUnit, QuiescenceOrdering) {
    OrderingFixture f("2n1k3/1P6/2p5/3p4/4P3/2N5/8/R2QK2R w - - 0 1");
    const int ply = 2;
    f.stack[ply - 1].current = MakeMoveWord(0x64, 0x43, KNIGHT);
    cMoveOrder::ScoreQuiescenceMoves(f.pos.get(), f.stack, ply, f.Move("c3d5"));
    EXPECT_EQ(f.ScoreOf(ply, "c3d5"), 100000000);
    EXPECT_EQ(f.ScoreOf(ply, "b7b8q"), 10000000);
    EXPECT_EQ(f.ScoreOf(ply, "b7c8q"), 10000000 + static_cast<int32_t>(KNIGHT));
    EXPECT_EQ(f.ScoreOf(ply, "e4d5"), 10000000 - static_cast<int32_t>(PAWN));
    EXPECT_EQ(f.ScoreOf(ply, "a1a2"), 0);
}

TEST_F(SearchUnit, PickNextMove) {
    cMoveEntry list[] = {{11, 5}, {12, 9}, {13, 9}, {14, 1}, {15, ORDER_PICK_FLOOR}};
    cMoveEntry* cursor = list;
    cMoveEntry* end = list + 5;
    // Best first, the earlier of equal scores first.
    EXPECT_EQ(cMoveOrder::PickNextMove(cursor, end, true), 12u);
    EXPECT_EQ(cMoveOrder::PickNextMove(cursor, end, true), 13u);
    // Without selection the rest come in their (swapped) list order.
    EXPECT_EQ(cMoveOrder::PickNextMove(cursor, end, false), 11u);
    EXPECT_EQ(cMoveOrder::PickNextMove(cursor, end, true), 14u);
    // Entries at the floor are never selected.
    EXPECT_EQ(cMoveOrder::PickNextMove(cursor, end, true), 0u);
    EXPECT_EQ(cMoveOrder::PickNextMove(cursor, end, false), 15u);
    EXPECT_EQ(cMoveOrder::PickNextMove(cursor, end, false), 0u);
}

TEST_F(SearchUnit, KillersAndHistory) {
    cPly stack[STACK_SIZE] = {};
    const int ply = 3;
    stack[ply].killer1 = stack[ply].killer2 = stack[ply].mateKiller = NO_MOVE;
    const cMove quiet1 = MakeMoveWord(0x14, 0x24, PAWN);
    const cMove quiet2 = MakeMoveWord(0x06, 0x25, KNIGHT);
    const cMove capture = MakeMoveWord(0x03, 0x63, QUEEN, ROOK);
    std::memset(cHistoryTable, 0, sizeof cHistoryTable);

    UpdateKillersAndHistory(stack, ply, quiet1, WHITE, 120, 0);
    UpdateKillersAndHistory(stack, ply, quiet2, WHITE, 60, 0);
    EXPECT_EQ(stack[ply].killer1, quiet2);
    EXPECT_EQ(stack[ply].killer2, quiet1);
    EXPECT_EQ(cHistoryTable[WHITE][Square64(0x14) * 64 + Square64(0x24)], 120u);
    // Already the first killer: nothing moves.
    UpdateKillersAndHistory(stack, ply, quiet2, WHITE, 60, 0);
    EXPECT_EQ(stack[ply].killer1, quiet2);
    EXPECT_EQ(stack[ply].killer2, quiet1);
    // A capture that mates at once is the mate killer, not a killer, no history.
    UpdateKillersAndHistory(stack, ply, capture, WHITE, 60, MATE - 1 - ply);
    EXPECT_EQ(stack[ply].mateKiller, capture);
    EXPECT_EQ(stack[ply].killer1, quiet2);
    EXPECT_EQ(cHistoryTable[WHITE][Square64(0x03) * 64 + Square64(0x63)], 0u);
    // Crossing the killer bands halves the whole table.
    cHistoryTable[BLACK][5] = 1000;
    cHistoryTable[WHITE][Square64(0x14) * 64 + Square64(0x24)] = 89999990;
    UpdateKillersAndHistory(stack, ply, quiet1, WHITE, 60, 0);
    EXPECT_EQ(cHistoryTable[WHITE][Square64(0x14) * 64 + Square64(0x24)], 90000050u / 2);
    EXPECT_EQ(cHistoryTable[BLACK][5], 500u);
    std::memset(cHistoryTable, 0, sizeof cHistoryTable);
}

// ---------------------------------------------------------------------------
// Static exchange and capture threats

TEST_F(SearchUnit, StaticExchange) {
    struct Case {
        const char* fen;
        uint32_t from, to;
        int32_t expected;
    } cases[] = {
        // Rook takes a pawn guarded by a pawn.
        {"4k3/8/3p4/4p3/8/8/8/4RK2 w - - 0 1", 0x04, 0x44, 256 - 1280},
        // A second rook behind the first joins through the x-ray.
        {"4k3/8/3p4/4p3/8/8/4R3/4RK2 w - - 0 1", 0x14, 0x44, -768},
        // An undefended pawn.
        {"4k3/8/8/4p3/8/8/8/4RK2 w - - 0 1", 0x04, 0x44, 256},
        // Pawn takes rook: never below the rook's value minus a pawn.
        {"4k3/8/3p4/4r3/3P4/8/8/4K3 w - - 0 1", 0x33, 0x44, 1280 - 256},
        // A move to an empty, guarded square loses the mover.
        {"7k/8/3p4/8/8/8/8/4RK2 w - - 0 1", 0x04, 0x44, -1280},
    };
    for (const Case& c : cases) {
        auto pos = PositionFromFen(c.fen);
        EXPECT_EQ(StaticExchange(pos.get(), c.from, c.to), c.expected) << c.fen;
    }
}

// The guess of a child's key, which the search prefetches table entries by,
// is the made move's key for every move but those that castle, change the
// castling rights or leave an en-passant square.
TEST_F(SearchUnit, GuessChildKeyMatchesTheMadeMove) {
    std::vector<std::string> fens;
    std::string error;
    ASSERT_TRUE(ReadEpdFens("perft.epd", &fens, &error)) << error;
    int checked = 0, enPassant = 0, promotions = 0;
    for (const std::string& fen : fens) {
        auto pos = PositionFromFen(fen);
        for (const cMove m : LegalMoves(pos.get())) {
            const uint64_t guess = GuessChildKey(pos.get(), m);
            const uint32_t rights = pos->castleLost;
            cUndo undo;
            cMoveMaker::MakeMove(pos.get(), m, &undo);
            const bool exact = !MoveIsCastling(m) && pos->castleLost == rights && pos->epSquare == 0;
            if (exact) {
                EXPECT_EQ(guess, pos->key) << fen << " " << MoveText(m);
                ++checked;
                enPassant += MoveIsEnPassant(m) ? 1 : 0;
                promotions += MovePromotion(m) != 0 ? 1 : 0;
            }
            cMoveMaker::UnmakeMove(pos.get(), m, &undo);
        }
    }
    EXPECT_GT(checked, 100);
    EXPECT_GT(enPassant, 0);
    EXPECT_GT(promotions, 0);
}

TEST_F(SearchUnit, CaptureThreat) {
    auto quiet = PositionFromFen("4k3/8/8/8/8/8/8/4K2R w - - 0 1");
    EXPECT_TRUE(HasCaptureThreat(quiet.get(), WHITE, 0));
    EXPECT_TRUE(HasCaptureThreat(quiet.get(), WHITE, -5));
    EXPECT_FALSE(HasCaptureThreat(quiet.get(), WHITE, 1));
    auto seventh = PositionFromFen("4k3/1P6/8/8/8/8/8/4K3 b - - 0 1");
    EXPECT_TRUE(HasCaptureThreat(seventh.get(), WHITE, 5000));
    // A knight forks nothing but attacks an undefended rook.
    auto rook = PositionFromFen("4k3/8/3r4/8/4N3/8/8/4K3 b - - 0 1");
    EXPECT_TRUE(HasCaptureThreat(rook.get(), WHITE, 1280));
    EXPECT_FALSE(HasCaptureThreat(rook.get(), WHITE, 1281));
}

// ---------------------------------------------------------------------------
// Draw test

TEST_F(SearchUnit, IsDrawRules) {
    struct Case {
        const char* fen;
        bool draw;
    } cases[] = {
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 101 80", true},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 100 80", true},
        {"4k3/8/8/8/8/8/4r3/4K3 w - - 100 80", false},  // in check at the hundredth ply
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 99 80", false},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", true},
        {"4k3/8/8/8/8/8/8/3NK3 w - - 0 1", true},
        {"4k3/8/8/8/8/8/8/2BNK3 w - - 0 1", false},  // 1680 of material
        {"4k3/8/8/8/8/8/8/3RK3 w - - 0 1", false},
        {"4k3/8/8/8/8/8/7p/4K3 w - - 0 1", false},
    };
    for (const Case& c : cases) {
        auto pos = PositionFromFen(c.fen);
        EXPECT_EQ(IsDraw(pos.get()), c.draw) << c.fen;
    }
}

TEST_F(SearchUnit, IsDrawRepetitionLooksBelowFifty) {
    const char* fen = "r1bqkbnr/pppppppp/2n5/8/8/5N2/PPPPPPPP/RNBQKB1R w KQkq - 0 1";
    // The position after the first move recurs four plies later.
    auto quiet = PositionFromFen(fen);
    ASSERT_TRUE(MakeMovesFromText(quiet.get(), {"f3g1", "c6b8", "g1f3", "b8c6"}));
    EXPECT_FALSE(IsDraw(quiet.get()));  // plyIndex 4: the start is not in the history window
    ASSERT_TRUE(MakeMovesFromText(quiet.get(), {"f3g1"}));
    EXPECT_TRUE(IsDraw(quiet.get()));   // plyIndex 5, fifty 5

    // A pawn move first: the same recurrence with fifty 4 is no draw yet.
    auto reset = PositionFromFen(fen);
    ASSERT_TRUE(MakeMovesFromText(reset.get(), {"e2e4", "c6b8", "f3g1", "b8c6", "g1f3"}));
    EXPECT_EQ(reset->fifty, 4u);
    EXPECT_FALSE(IsDraw(reset.get()));
    ASSERT_TRUE(MakeMovesFromText(reset.get(), {"c6b8", "f3g1", "b8c6", "g1f3"}));
    EXPECT_TRUE(IsDraw(reset.get()));
}

// ---------------------------------------------------------------------------
// Root ordering

cRootMove RootMove(uint32_t move, int32_t initial, int32_t score, uint32_t bound, uint32_t depth,
                   uint64_t nodes) {
    cRootMove r{};
    r.move = move;
    r.initialScore = initial;
    r.score = score;
    r.bound = bound;
    r.depth = depth;
    r.lastNodes = nodes;
    return r;
}

TEST_F(SearchUnit, RootOrderIsStrictAndStable) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 40; ++round) {
        cRootMoveList& list = rootMoves;
        list.count = 1 + rng() % 60;
        searchControl.bestLine[0] = 100 + rng() % 8;
        for (uint32_t i = 0; i < list.count; ++i) {
            const bool exact = rng() % 3 == 0;
            // Few distinct values, so that many records compare equal.
            list.entries[i] = RootMove(100 + rng() % 8, int32_t(rng() % 3), exact ? int32_t(rng() % 3) : -INFINITE_SCORE,
                                       exact ? BOUND_EXACT : BOUND_UPPER, 4 + rng() % 2, rng() % 2);
            list.entries[i].totalNodes = i;  // remembers the original place
        }
        const int32_t iteration = round % 2 == 0 ? 2 : 6;
        auto compare = iteration <= 2 ? CompareRootMovesEarly : CompareRootMovesDeep;
        for (uint32_t i = 0; i < list.count; ++i)
            for (uint32_t j = 0; j < list.count; ++j)
                ASSERT_EQ(compare(&list.entries[i], &list.entries[j]),
                          -compare(&list.entries[j], &list.entries[i]));
        const uint32_t best = searchControl.bestLine[0];
        SortRootMoves(&list, iteration);
        EXPECT_EQ(list.cursor, 0u);
        EXPECT_EQ(searchControl.bestLine[0], list.entries[0].move);
        EXPECT_EQ(searchControl.bestLine[1], NO_MOVE);
        searchControl.bestLine[0] = best;
        for (uint32_t i = 0; i + 1 < list.count; ++i) {
            const int32_t c = compare(&list.entries[i], &list.entries[i + 1]);
            ASSERT_LE(c, 0);
            if (c == 0) {
                ASSERT_LT(list.entries[i].totalNodes, list.entries[i + 1].totalNodes);
            }
        }
        if (iteration == 2) {
            // Moves equal to the best line come first.
            bool seenOther = false;
            for (uint32_t i = 0; i < list.count; ++i) {
                if (list.entries[i].move != best) {
                    seenOther = true;
                } else {
                    ASSERT_FALSE(seenOther);
                }
            }
        }
    }
    rootMoves.count = 0;
}

TEST_F(SearchUnit, DeepOrderPutsLatestExactFirst) {
    cRootMoveList& list = rootMoves;
    list.count = 4;
    list.entries[0] = RootMove(1001, 0, -INFINITE_SCORE, BOUND_UPPER, 7, 900);
    list.entries[1] = RootMove(1002, 0, 40, BOUND_EXACT, 6, 10);
    list.entries[2] = RootMove(1003, 0, 15, BOUND_EXACT, 7, 10);
    list.entries[3] = RootMove(1004, 0, -INFINITE_SCORE, BOUND_UPPER, 7, 1000);
    SortRootMoves(&list, 8);
    EXPECT_EQ(list.entries[0].move, 1003u);
    EXPECT_EQ(list.entries[1].move, 1002u);
    EXPECT_EQ(list.entries[2].move, 1004u);  // failed low: by nodes
    EXPECT_EQ(list.entries[3].move, 1001u);
    list.count = 0;
}

TEST_F(SearchUnit, EasyMove) {
    cRootMoveList& list = rootMoves;
    list.count = 0;
    EXPECT_EQ(FindEasyMove(&list), 0u);
    list.count = 3;
    list.entries[0] = RootMove(7, 1000, 0, 0, 0, 0);
    list.entries[1] = RootMove(8, 743, 0, 0, 0, 0);
    list.entries[2] = RootMove(9, 100, 0, 0, 0, 0);
    EXPECT_EQ(FindEasyMove(&list), 7u);
    list.entries[1].initialScore = 744;
    EXPECT_EQ(FindEasyMove(&list), 0u);
    list.count = 0;
}

// ---------------------------------------------------------------------------
// Rules

TEST_F(SearchUnit, ThreatConnection) {
    auto pos = PositionFromFen("4k3/8/8/8/8/5n2/8/R3K3 w - - 0 1");
    const cMove rookMove = MakeMoveWord(0x00, 0x30, ROOK);  // a1a4 (taken as the last move)
    EXPECT_FALSE(IsMoveConnectedToThreat(pos.get(), rookMove, NO_MOVE));
    EXPECT_FALSE(IsMoveConnectedToThreat(pos.get(), rookMove, NULL_MOVE));
    // A threat that goes to the square the move left is connected.
    EXPECT_TRUE(IsMoveConnectedToThreat(pos.get(), rookMove, MakeMoveWord(0x25, 0x00, KNIGHT)));
}

TEST_F(SearchUnit, ThreatConnectionRules) {
    // m is the last move (already on the board), t the reply that refuted the
    // null move of the side to move (black throughout).
    struct Case {
        const char* what;
        const char* fen;
        uint32_t mFrom, mTo, mKind, tFrom, tTo, tKind;
        bool connected;
    } cases[] = {
        {"the moved piece threatens", "4k3/8/8/8/R7/8/8/7K b - - 0 1", 0x00, 0x30, ROOK, 0x30, 0x70, ROOK, true},
        {"the move opened the slider's line", "r3k3/8/8/1R6/8/8/8/7K b - - 0 1", 0x40, 0x41, ROOK, 0x70, 0x00, ROOK, true},
        {"a move off the slider's line", "r3k3/8/8/8/2R5/8/8/7K b - - 0 1", 0x22, 0x32, ROOK, 0x70, 0x00, ROOK, false},
        {"the moved knight guards the target", "4k3/8/8/8/8/5N2/8/7K b - - 0 1", 0x06, 0x25, KNIGHT, 0x60, 0x33, BISHOP, true},
        {"the moved knight does not reach it", "4k3/8/8/8/8/5N2/8/7K b - - 0 1", 0x06, 0x25, KNIGHT, 0x60, 0x42, BISHOP, false},
        {"the moved rook guards the target", "4k3/8/8/8/8/8/8/3R3K b - - 0 1", 0x00, 0x03, ROOK, 0x51, 0x33, BISHOP, true},
        {"a piece between rook and target", "4k3/8/8/8/8/3P4/8/3R3K b - - 0 1", 0x00, 0x03, ROOK, 0x51, 0x33, BISHOP, false},
        {"the threatening piece leaves the line", "4k3/8/8/8/8/3r4/8/3R3K b - - 0 1", 0x00, 0x03, ROOK, 0x23, 0x33, ROOK, true},
        {"the threat uncovers the rook on the king", "4k3/8/8/8/4N3/8/8/4R2K b - - 0 1", 0x00, 0x04, ROOK, 0x34, 0x55, KNIGHT, true},
        {"a piece still shields the king", "4k3/8/4p3/8/4N3/8/8/4R2K b - - 0 1", 0x00, 0x04, ROOK, 0x34, 0x55, KNIGHT, false},
    };
    for (const Case& c : cases) {
        auto pos = PositionFromFen(c.fen);
        EXPECT_EQ(IsMoveConnectedToThreat(pos.get(), MakeMoveWord(c.mFrom, c.mTo, c.mKind),
                                          MakeMoveWord(c.tFrom, c.tTo, c.tKind)),
                  c.connected)
            << c.what;
    }
}

TEST_F(SearchUnit, ExtensionsAreCapped) {
    // White king in check from the rook on d1; the one evasion, Rxd1, checks.
    auto pos = PositionFromFen("3R4/8/8/8/8/8/6PP/1k1r3K w - - 0 1");
    ASSERT_EQ(LegalMoves(pos.get()).size(), 1u);
    cPly record{};
    record.inCheck = pos->checkers;
    record.evasions = 1;
    record.current = LegalMoves(pos.get())[0];
    cUndo undo;
    cMoveMaker::MakeMove(pos.get(), record.current, &undo);
    EXPECT_EQ(ExtendMove(pos.get(), record, 1), ONE_PLY);
    EXPECT_EQ(record.extension, ONE_PLY);

    // Taking the last rook into a pawn ending: 90, beyond the cap.
    auto ending = PositionFromFen("7k/6pp/8/8/8/8/PP6/6rK w - - 0 1");
    cPly r2{};
    r2.current = uci.ParseMove(ending.get(), "h1g1");
    cMoveMaker::MakeMove(ending.get(), r2.current, &undo);
    EXPECT_EQ(ExtendMove(ending.get(), r2, 0), 90);
}

TEST_F(SearchUnit, ReductionAndHistoryPruningRules) {
    const cEngineParams saved = engineParams;
    struct Case {
        const char* what;
        const char* fen;
        const char* move;
        int32_t lmrMode, reduceOn;
        bool pvNode;
        uint32_t good, bad;  // reduction-history counts of the moving piece on its target
        bool reduce, prune;
    } cases[] = {
        {"plain quiet move", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a4", PRUNE_EVERYWHERE, REDUCE_BY_KNOWLEDGE, true, 0, 0, true, false},
        {"switched off", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a4", PRUNE_OFF, REDUCE_BY_KNOWLEDGE, false, 0, 9, false, false},
        {"not in PV nodes", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a4", PRUNE_NON_PV, REDUCE_BY_KNOWLEDGE, true, 0, 0, false, false},
        {"outside PV nodes", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a4", PRUNE_NON_PV, REDUCE_BY_KNOWLEDGE, false, 0, 0, true, false},
        {"a capture", "4k3/8/8/8/r7/8/8/R3K3 w - - 0 1", "a1a4", PRUNE_EVERYWHERE, REDUCE_BY_KNOWLEDGE, false, 0, 9, false, false},
        {"a passed pawn's push", "4k3/8/8/8/8/8/P7/4K3 w - - 0 1", "a2a4", PRUNE_EVERYWHERE, REDUCE_BY_KNOWLEDGE, false, 0, 9, false, false},
        {"a blocked pawn's push", "4k3/p7/8/8/8/8/P7/4K3 w - - 0 1", "a2a3", PRUNE_EVERYWHERE, REDUCE_BY_KNOWLEDGE, false, 0, 9, true, true},
        // History: cut-offs against vain tries.
        {"history: good > 2 bad", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a4", PRUNE_EVERYWHERE, REDUCE_BY_HISTORY, false, 5, 2, false, false},
        {"history: good = 2 bad", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a4", PRUNE_EVERYWHERE, REDUCE_BY_HISTORY, false, 4, 2, true, false},
        {"both: good > 4 bad", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a4", PRUNE_EVERYWHERE, REDUCE_BY_KNOWLEDGE | REDUCE_BY_HISTORY, false, 9, 2, false, false},
        {"both: good = 4 bad", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a4", PRUNE_EVERYWHERE, REDUCE_BY_KNOWLEDGE | REDUCE_BY_HISTORY, false, 8, 2, true, false},
        {"knowledge only: no history test", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a4", PRUNE_EVERYWHERE, REDUCE_BY_KNOWLEDGE, false, 9, 0, true, false},
        // History pruning: four times the cut-offs still below the vain tries.
        {"pruned: 4 good < bad", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a4", PRUNE_EVERYWHERE, REDUCE_BY_KNOWLEDGE, false, 2, 9, true, true},
        {"kept: 4 good = bad", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a4", PRUNE_EVERYWHERE, REDUCE_BY_KNOWLEDGE, false, 2, 8, true, false},
    };
    for (const Case& c : cases) {
        auto pos = PositionFromFen(c.fen);
        const cMove m = uci.ParseMove(pos.get(), c.move);
        ASSERT_NE(m, 0u) << c.what;
        engineParams.lmrMode = c.lmrMode;
        engineParams.reduceOn = c.reduceOn;
        ClearHistoryCounters();
        const uint32_t code = pos->board[MoveFrom(m)];
        cReductionHistory[(code - 1) * 64 + Square64(MoveTo(m))] = {c.good, c.bad};
        EXPECT_EQ(CanPruneByHistory(pos.get(), m), c.prune) << c.what;
        cUndo undo;
        cMoveMaker::MakeMove(pos.get(), m, &undo);
        EXPECT_EQ(CanReduceMove(pos.get(), c.pvNode, m), c.reduce) << c.what;
    }
    ClearHistoryCounters();
    engineParams = saved;
}

TEST_F(SearchUnit, StaticPruningNeverNearTheRoot) {
    auto pos = PositionFromFen("4k3/pppppppp/8/8/8/8/PPPPPPPP/QQQQKQQQ w - - 0 1");
    cPly stack[STACK_SIZE] = {};
    for (int ply = 1; ply < 8; ++ply) stack[ply].staticEval = 20000;
    EXPECT_FALSE(CanPruneStatically(pos.get(), stack, 4, 60, 0, 0));
    EXPECT_TRUE(CanPruneStatically(pos.get(), stack, 5, 60, 0, 0));
    stack[4].extension = 30;  // an extended move one ply up
    EXPECT_FALSE(CanPruneStatically(pos.get(), stack, 5, 60, 0, 0));
}

// ---------------------------------------------------------------------------
// Node search

struct NodeFixture {
    std::unique_ptr<cPosition> pos;
    cPly stack[STACK_SIZE];
    cMoveEntry buffer[MOVE_BUFFER_SIZE];

    explicit NodeFixture(const std::string& fen) : pos(PositionFromFen(fen)) {
        std::memset(stack, 0, sizeof stack);
        for (cPly& r : stack) {
            r.killer1 = r.killer2 = r.mateKiller = r.current = r.threat = NO_MOVE;
            for (uint32_t& m : r.pv) m = NO_MOVE;
        }
        stack[0].moves = buffer;
        stack[1].moves = buffer;
        stack[0].staticEval = Evaluate(pos.get(), stack[0].evalTerms, stack[0].exactEval);
        stack[0].evalValid = 1;
        cHashTable::ClearHashTable();
        cHashTable::StartHashSearch();
        searchControl.state = SEARCH_THINKING;
        searchControl.pollInterval = UINT32_MAX;
        searchControl.pollCounter = 0;
        searchControl.nodes = 0;
        searchControl.iteration = 2;
    }
    ~NodeFixture() { searchControl.state = SEARCH_IDLE; }
};

TEST_F(SearchUnit, MateDistanceCut) {
    NodeFixture f("4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
    const int ply = 3;
    f.stack[ply].moves = f.buffer;
    // Nothing can beat a mate at this ply: alpha comes back untouched.
    EXPECT_EQ(SearchNode(f.pos.get(), f.stack, ply, MATE - ply, MATE - ply + 1, 600, 1), MATE - ply);
    EXPECT_EQ(searchControl.nodes, 1u);
}

TEST_F(SearchUnit, MateDistanceBoundaryDoesNotCut) {
    NodeFixture f("4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
    const int ply = 3;
    f.stack[ply].moves = f.buffer;
    // A mate at the next ply can still beat this alpha: the node is searched.
    EXPECT_EQ(SearchNode(f.pos.get(), f.stack, ply, MATE - 1 - ply, MATE - ply, 120, 1), MATE - 1 - ply);
    EXPECT_GT(searchControl.nodes, 1u);
}

TEST_F(SearchUnit, HashEntryCutsOnlyNullWindowNodes) {
    const char* fen = "4k3/8/8/8/8/8/8/3QK3 w - - 0 1";
    int32_t plain;
    {
        NodeFixture f(fen);
        plain = SearchNode(f.pos.get(), f.stack, 1, -INFINITE_SCORE, INFINITE_SCORE, 120, 1);
    }
    ASSERT_NE(plain, 500);
    {
        // A wide window is never narrowed by the table.
        NodeFixture f(fen);
        cHashTable::StoreHash(f.pos.get(), 500, 600, NULL_MOVE, BOUND_EXACT, 0);
        EXPECT_EQ(SearchNode(f.pos.get(), f.stack, 1, -INFINITE_SCORE, INFINITE_SCORE, 120, 1), plain);
    }
    {
        // A null window is: the node ends on the stored score, its move current.
        NodeFixture f(fen);
        const cMove move = uci.ParseMove(f.pos.get(), "d1d7");
        cHashTable::StoreHash(f.pos.get(), 500, 600, move, BOUND_EXACT, 0);
        EXPECT_EQ(SearchNode(f.pos.get(), f.stack, 1, 0, 1, 120, 1), 500);
        EXPECT_EQ(f.stack[1].current, move & HASH_MOVE_BITS);
        EXPECT_EQ(searchControl.nodes, 1u);
    }
}

TEST_F(SearchUnit, NullMoveOnlyWhereItIsSound) {
    // A null-window node far above beta: when the null move is tried it fails
    // high at once and the node ends with the null move as its current move.
    struct Case {
        const char* what;
        const char* fen;
        bool tried;
    } cases[] = {
        {"queen and pawns", "4k3/pppp4/8/8/8/8/PPPP4/3QK3 w - - 0 1", true},
        {"a queen without pawns", "4k3/pppp4/8/8/8/8/8/3QK3 w - - 0 1", true},
        {"in check", "4k3/pppp4/8/8/8/8/4r3/Q3K3 w - - 0 1", false},
        {"a pawn ending", "4k3/pppp4/8/8/8/8/PPPPPP2/4K3 w - - 0 1", false},
        {"the other side has only its king", "4k3/8/8/8/8/8/PPPP4/3QK3 w - - 0 1", false},
        {"no pawn and only a rook", "4k3/pppp4/8/8/8/8/8/3RK3 w - - 0 1", false},
    };
    const int32_t beta = -20000;
    for (const Case& c : cases) {
        NodeFixture f(c.fen);
        const int32_t v = SearchNode(f.pos.get(), f.stack, 1, beta - 1, beta, 120, 1);
        EXPECT_GE(v, beta) << c.what;
        EXPECT_EQ(f.stack[1].current == NULL_MOVE, c.tried) << c.what;
    }
}

TEST_F(SearchUnit, NullMoveFindsMateThreats) {
    // White is far ahead, but after a pass black mates on the back rank: the
    // node searches its moves and its hash entry carries the mate threat.
    // With an air hole the pass itself fails high.
    const int32_t beta = -20000;
    {
        NodeFixture f("k3r3/7Q/8/8/8/8/5PPP/6K1 w - - 0 1");
        EXPECT_GE(SearchNode(f.pos.get(), f.stack, 1, beta - 1, beta, 240, 1), beta);
        EXPECT_NE(f.stack[1].current, NULL_MOVE);
        EXPECT_EQ(f.stack[1].threat, MakeMoveWord(0x74, 0x04, ROOK));  // Re1 refuted the pass
        int32_t alpha = -INFINITE_SCORE, b = INFINITE_SCORE;
        uint32_t move, mate = 0, nullOk = 1;
        ASSERT_EQ(cHashTable::ProbeHash(f.pos.get(), alpha, b, 0, move, mate, nullOk), 1);
        EXPECT_EQ(mate, 1u);
    }
    {
        NodeFixture f("k3r3/7Q/8/8/8/7P/5PP1/6K1 w - - 0 1");
        EXPECT_GE(SearchNode(f.pos.get(), f.stack, 1, beta - 1, beta, 240, 1), beta);
        EXPECT_EQ(f.stack[1].current, NULL_MOVE);
    }
}

// ---------------------------------------------------------------------------
// Quiescence search

// Quiescence search of the fixture's position at ply 1; nodes counts the nodes.
int32_t QuiesceAt(NodeFixture& f, int32_t alpha, int32_t beta, int32_t checkPly, uint64_t* nodes = nullptr) {
    searchControl.nodes = 0;
    searchControl.qsCheckNodes = 0;
    const int32_t v = Quiesce(f.pos.get(), f.stack, 1, alpha, beta, 0, checkPly);
    if (nodes != nullptr) *nodes = searchControl.nodes;
    return v;
}

TEST_F(SearchUnit, QuiescenceStandPatAndMate) {
    {
        // The stand-pat score itself comes back, not beta.
        NodeFixture f("4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
        int32_t terms[4];
        uint8_t exact = 0;
        const int32_t eval = Evaluate(f.pos.get(), terms, exact);
        ASSERT_GT(eval, 0);
        EXPECT_EQ(QuiesceAt(f, -100, 0, 1), eval);
    }
    {
        // In check there is no stand-pat: without an evasion the side is mated.
        NodeFixture f("3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 1 1");
        EXPECT_EQ(QuiesceAt(f, -INFINITE_SCORE, INFINITE_SCORE, 1), 1 - MATE);
    }
}

TEST_F(SearchUnit, QuiescenceSkipsLosingCapturesAndHangingChecks) {
    struct Case {
        const char* what;
        const char* fen;
        bool searched;  // the one capture or quiet check is tried
    } cases[] = {
        {"queen takes a pawn guarded by a pawn", "4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", false},
        {"pawn takes a guarded rook", "4k3/8/2p5/3r4/4P3/8/8/4K3 w - - 0 1", true},
        {"a quiet check that hangs the rook", "r3k3/4p3/8/8/8/8/8/1R5K w - - 0 1", false},
        {"a quiet check that loses nothing", "4k3/4p3/8/8/8/8/8/1R5K w - - 0 1", true},
    };
    for (const Case& c : cases) {
        NodeFixture f(c.fen);
        uint64_t nodes = 0;
        QuiesceAt(f, -INFINITE_SCORE, INFINITE_SCORE, 1, &nodes);
        EXPECT_EQ(nodes > 1, c.searched) << c.what;
    }
}

TEST_F(SearchUnit, QuiescenceUsesTheTableOnlyWhereChecksAre) {
    // The root scoring (check ply 0) neither stores nor generates checks.
    const char* fen = "4k3/4p3/8/8/8/8/8/1R5K w - - 0 1";
    {
        NodeFixture f(fen);
        uint64_t nodes = 0;
        QuiesceAt(f, -INFINITE_SCORE, INFINITE_SCORE, 0, &nodes);
        EXPECT_EQ(cHashTable::stores, 0u);
        EXPECT_EQ(nodes, 1u);
    }
    {
        NodeFixture f(fen);
        QuiesceAt(f, -INFINITE_SCORE, INFINITE_SCORE, 1);
        EXPECT_GT(cHashTable::stores, 0u);
    }
}

// After a cut-off the quiet moves searched before the cut move are debited
// in the reduction history and the cut move credited; the move the node had
// already picked to follow the cut move (while the cut move was searched) is
// left alone. History scores fix the order: three quiet moves that fail low,
// then the mate that fails high, at one ply (the children are quiescence
// nodes, which keep no reduction history) without futility pruning.
TEST_F(SearchUnit, CutOffDebitsOnlyTheMovesSearchedBeforeIt) {
    const cEngineParams saved = engineParams;
    engineParams.futilityMode = PRUNE_OFF;
    std::memset(cHistoryTable, 0, sizeof cHistoryTable);
    ClearHistoryCounters();
    {
        NodeFixture f("6k1/5ppp/8/8/8/8/R4PPP/6K1 w - - 0 1");
        const char* const order[] = {"g2g3", "h2h3", "a2a3", "a2a8"};
        cMove moves[4];
        for (int i = 0; i < 4; ++i) {
            moves[i] = uci.ParseMove(f.pos.get(), order[i]);
            cHistoryTable[WHITE][Square64(MoveFrom(moves[i])) * 64 + Square64(MoveTo(moves[i]))] =
                static_cast<uint32_t>(1000 - 100 * i);
        }
        const cMove mate = moves[3];
        EXPECT_GE(SearchNode(f.pos.get(), f.stack, 1, 5000, 5001, ONE_PLY, 1), 5001);
        EXPECT_EQ(f.stack[1].pv[1], mate);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(f.stack[1].moves[i].move, moves[i]) << order[i];

        auto slot = [&](cMove m) {
            return cReductionHistory[(f.pos->board[MoveFrom(m)] - 1) * 64 + Square64(MoveTo(m))];
        };
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(slot(moves[i]).bad, 1u) << order[i];
            EXPECT_EQ(slot(moves[i]).good, 0u) << order[i];
        }
        EXPECT_EQ(slot(mate).good, 1u);
        EXPECT_EQ(slot(mate).bad, 0u);
        uint64_t debits = 0;
        for (const cReductionCounts& c : cReductionHistory) debits += c.bad;
        EXPECT_EQ(debits, 3u);
    }
    std::memset(cHistoryTable, 0, sizeof cHistoryTable);
    ClearHistoryCounters();
    engineParams = saved;
}

TEST_F(SearchUnit, MatedAndStalemateNodes) {
    {
        NodeFixture f("3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 1 1");
        EXPECT_EQ(SearchNode(f.pos.get(), f.stack, 1, -INFINITE_SCORE, INFINITE_SCORE, 120, 1), 1 - MATE);
    }
    {
        NodeFixture f("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
        EXPECT_EQ(SearchNode(f.pos.get(), f.stack, 1, -INFINITE_SCORE, INFINITE_SCORE, 120, 1), 0);
    }
}

}  // namespace
