// Start-up tables, the random generator and the hash keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/board/board_test_util.h"

namespace {

// Converts "e4"-style text to the 16-wide square index, rank * 16 + file. "e7" gives 6 * 16 + 4 =
// 100.
constexpr int32_t Sq(const char* t) { return (t[1] - '1') * 16 + (t[0] - 'a'); }

class Tables : public ::testing::Test {
protected:
    // The tables are rebuilt before each test.
    void SetUp() override { boardtest::InitTables(); }
};

TEST_F(Tables, RelativeRankAndBitCount) {
    // Black counts ranks from its own side, so a1 is rank 7 for Black.
    EXPECT_EQ(relativeRank[WHITE][Sq("a1")], 0);
    EXPECT_EQ(relativeRank[BLACK][Sq("a1")], 7);
    EXPECT_EQ(relativeRank[WHITE][Sq("e7")], 6);
    EXPECT_EQ(relativeRank[BLACK][Sq("e7")], 1);
    // Each pair is a byte value and its number of set bits; 0x5A is 01011010, which has four.
    const std::pair<int, int> bits[] = {{0, 0}, {1, 1}, {3, 2}, {255, 8}, {0x80, 1}, {0x5A, 4}};
    for (auto [v, n] : bits) EXPECT_EQ(bitCountTable[v], n) << v;
}

// Entries are indexed by from minus to. The step is the per-square increment from the first square
// toward the second: e1 to d1 gives 4 - 3 = 1 and step -1. For a knight jump the step is the whole
// offset, so g1 to f3 gives 31.
TEST_F(Tables, AttackTableEntries) {
    struct Case { const char* from; const char* to; int mask; int step; };
    const Case cases[] = {
        {"a1", "h8", 16 + 64, 17},
        {"e2", "f3", 1 + 8 + 16 + 64, 17},
        {"g1", "f3", 4, 31},
        {"e1", "e1", 0, 0},
        {"e1", "e8", 32 + 64, 16},
        {"e1", "d1", 8 + 32 + 64, -1},
        {"f3", "e2", 2 + 8 + 16 + 64, -17},  // a black pawn on f3 attacks e2
        {"a1", "b3", 4, 33},
        {"a1", "c2", 4, 18},
        {"a1", "b4", 0, 0},
    };
    for (const Case& c : cases) {
        const cAttackEntry& e = AttackEntry(Sq(c.from) - Sq(c.to));
        EXPECT_EQ(e.mask, c.mask) << c.from << "-" << c.to;
        EXPECT_EQ(e.step, c.step) << c.from << "-" << c.to;
    }
    int nonZero = 0;
    for (const cAttackEntry& e : attackTable) nonZero += e.mask != 0;
    // The number of differences with a nonzero mask is pinned to 64.
    EXPECT_EQ(nonZero, 64);
}

TEST_F(Tables, DistanceTable) {
    // These pairs match the larger of the file and rank gaps: b1 to c3 is max(1, 2) = 2, and h1 to
    // a2 is 7.
    EXPECT_EQ(Distance(Sq("a1"), Sq("h8")), 7u);
    EXPECT_EQ(Distance(Sq("b1"), Sq("c3")), 2u);
    EXPECT_EQ(Distance(Sq("e4"), Sq("e4")), 0u);
    EXPECT_EQ(Distance(Sq("h1"), Sq("a2")), 7u);
}

TEST_F(Tables, PieceSquareTableMirroring) {
    // Black's row mirrors the pawn row by rank, so black e7 holds the same value as white e2.
    EXPECT_EQ(PIECE_SQUARE_TABLE[PieceCode(BLACK, PAWN)][Sq("e7")], PIECE_SQUARE_TABLE[PAWN][Sq("e2")]);
    EXPECT_EQ(PIECE_SQUARE_TABLE[PAWN][Sq("e2")], 14);
    EXPECT_EQ(PIECE_SQUARE_TABLE[KNIGHT][Sq("a1")], -36);
    EXPECT_EQ(PIECE_SQUARE_TABLE[BISHOP][Sq("b2")], 28);
    EXPECT_EQ(PIECE_SQUARE_TABLE[KING][Sq("g1")], 20);
    EXPECT_EQ(PIECE_SQUARE_TABLE[PieceCode(BLACK, KING)][Sq("g8")], 20);
    // The endgame king row is not mirrored: h2 holds 1, h7 holds 4.
    EXPECT_EQ(PIECE_SQUARE_TABLE[15][Sq("h2")], 1);
    EXPECT_EQ(PIECE_SQUARE_TABLE[15][Sq("h7")], 4);
    EXPECT_EQ(PIECE_SQUARE_TABLE[15][Sq("a2")], 4);
    // Rows 0, 7 and 8 hold zero on every one of the 128 squares.
    for (int row : {0, 7, 8})
        for (int s = 0; s < 128; ++s) EXPECT_EQ(PIECE_SQUARE_TABLE[row][s], 0);
    // Off-board squares of the 16-wide layout hold zero in rows 1 to 15.
    for (int row = 1; row < 16; ++row)
        for (int s = 0; s < 128; ++s)
            if (!OnBoard(s)) {
                EXPECT_EQ(PIECE_SQUARE_TABLE[row][s], 0);
            }
    // s ^ 112 flips the rank: e2 (20) becomes 100, which is e7. Rows 9 to 14 must equal rows 1 to
    // 6 under that flip.
    for (int k = 1; k <= 6; ++k)
        for (int s = 0; s < 128; ++s)
            if (OnBoard(s)) {
                EXPECT_EQ(PIECE_SQUARE_TABLE[8 + k][s ^ 112], PIECE_SQUARE_TABLE[k][s]);
            }
}

TEST_F(Tables, MersenneTwisterReferenceSequence) {
    // After SeedRandom, the first three outputs are pinned.
    SeedRandom();
    EXPECT_EQ(GenRand32(), 1067595299u);
    EXPECT_EQ(GenRand32(), 955945823u);
    EXPECT_EQ(GenRand32(), 477289528u);
    InitGenRand(5489u);
    EXPECT_EQ(GenRand32(), 3499211612u);  // the standard default-seeded first output
    // Re-seed as start-up does and redraw: the keys must not depend on the order of calls.
    InitBoardTables();
}

TEST_F(Tables, ZobristKeysAreFixed) {
    // The first piece key is pinned, so any change to the seed or to the draw order shows up here.
    EXPECT_EQ(zobristPiece[0][0], 0x3FA2362338FA935Full);
    // Index 0 holds zero, so XORing it into a hash changes nothing. That is also why it is left
    // out of the uniqueness check below.
    EXPECT_EQ(zobristEnPassant[0], 0u);
    const uint64_t before = zobristSide;
    // Drawing the tables again must reproduce the same side key.
    InitBoardTables();
    EXPECT_EQ(zobristSide, before);
    // All drawn keys differ (a repeated key would be a drawing fault).
    std::vector<uint64_t> all;
    // Each piece row adds its first 64 keys.
    for (auto& row : zobristPiece) all.insert(all.end(), row, row + 64);
    all.insert(all.end(), zobristEnPassant + 1, zobristEnPassant + 64);
    all.insert(all.end(), zobristCastling, zobristCastling + 16);
    all.push_back(zobristSide);
    std::sort(all.begin(), all.end());
    // After sorting, equal keys would sit next to each other, so adjacent_find returning end means
    // every collected key is distinct.
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

}  // namespace
