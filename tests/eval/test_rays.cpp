// The position's occupied-square set and the slider rays the mobility and king-safety
// terms read: the set against the board, and each ray's first blocker and the
// squares it passes against a walk over the cells, in every position of the
// perft file and of random games and after every legal move from them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eval/rays.h"
#include "tests/eval/eval_test_support.h"
#include "tests/support/epd.h"

namespace {

using namespace evaltest;

// The square where a walk from s along step meets the first cell that is not
// empty; -1 when that cell is off the board.
int32_t WalkToBlocker(const cPosition* pos, int32_t s, int32_t step) {
    int32_t t = s + step;
    while (pos->board[t] == EMPTY) t += step;
    return OnBoard(t) ? t : -1;
}

template <int D>
void ExpectRay(const cPosition* pos, int32_t s, uint64_t occupied, const std::string& fen) {
    const uint32_t from = Square64(static_cast<uint32_t>(s));
    EXPECT_EQ(FirstBlocker<D>(from, occupied), WalkToBlocker(pos, s, RAY_STEPS[D])) << fen << " square " << s
                                                                                     << " ray " << D;
}

// The cells a walk from s along step passes, up to and with the first one
// that is not empty, as bits.
uint64_t WalkedSquares(const cPosition* pos, int32_t s, int32_t step) {
    uint64_t squares = 0;
    for (int32_t t = s + step; OnBoard(t); t += step) {
        squares |= uint64_t{1} << Square64(static_cast<uint32_t>(t));
        if (pos->board[t] != EMPTY) break;
    }
    return squares;
}

// Checks pos; returns the number of squares whose rays were compared.
int CheckPosition(const cPosition* pos, const std::string& fen) {
    const uint64_t occupied = pos->occupied;
    int squares = 0;
    for (int32_t s = 0; s < 128; ++s) {
        if (!OnBoard(s)) continue;
        const bool bit = (occupied >> Square64(static_cast<uint32_t>(s)) & 1) != 0;
        EXPECT_EQ(bit, pos->board[s] != EMPTY) << fen << " square " << s;
        ExpectRay<RAY_EAST>(pos, s, occupied, fen);
        ExpectRay<RAY_NORTH>(pos, s, occupied, fen);
        ExpectRay<RAY_NORTH_EAST>(pos, s, occupied, fen);
        ExpectRay<RAY_NORTH_WEST>(pos, s, occupied, fen);
        ExpectRay<RAY_WEST>(pos, s, occupied, fen);
        ExpectRay<RAY_SOUTH>(pos, s, occupied, fen);
        ExpectRay<RAY_SOUTH_WEST>(pos, s, occupied, fen);
        ExpectRay<RAY_SOUTH_EAST>(pos, s, occupied, fen);
        for (int d = 0; d < 8; ++d) {
            EXPECT_EQ(RayUpToBlocker(Square64(static_cast<uint32_t>(s)), d, occupied),
                      WalkedSquares(pos, s, RAY_STEPS[d]))
                << fen << " square " << s << " ray " << d;
        }
        ++squares;
    }
    return squares;
}

// Each position and every position one legal move from it.
int CheckAll(const std::vector<std::string>& fens) {
    int positions = 0;
    for (const std::string& fen : fens) {
        cPosition pos{};
        if (!SetUp(&pos, fen)) continue;
        EXPECT_EQ(CheckPosition(&pos, fen), 64);
        ++positions;
        for (const cMove m : LegalMoves(&pos)) {
            cUndo undo;
            cMoveMaker::MakeMove(&pos, m, &undo);
            CheckPosition(&pos, fen);
            cMoveMaker::UnmakeMove(&pos, m, &undo);
            ++positions;
        }
    }
    return positions;
}

TEST(SliderRays, LengthsMatchTheSquares) {
    InitEngineOnce();  // the board's ray table is built at start-up
    for (int32_t b = 0; b < 64; ++b) {
        for (int d = 0; d < 8; ++d) {
            int bits = 0;
            for (uint64_t v = rayTable[b][d]; v != 0; v &= v - 1) ++bits;
            EXPECT_EQ(RAYS.length[b][d], bits) << b << " " << d;
        }
    }
    // a1 to h8 and h1 to a8 cross the whole board.
    EXPECT_EQ(RAYS.length[0][RAY_NORTH_EAST], 7);
    EXPECT_EQ(RAYS.length[7][RAY_NORTH_WEST], 7);
    EXPECT_EQ(RAYS.length[63][RAY_SOUTH_WEST], 7);
    EXPECT_EQ(RAYS.length[0][RAY_WEST], 0);
}

TEST(SliderRays, PerftPositionsAndTheirChildren) {
    InitEngineOnce();
    std::vector<std::string> fens;
    std::string error;
    ASSERT_TRUE(ReadEpdFens("perft.epd", &fens, &error)) << error;
    EXPECT_GT(CheckAll(fens), 500);
}

TEST(SliderRays, RandomGamePositionsAndTheirChildren) {
    InitEngineOnce();
    EXPECT_GT(CheckAll(RandomGamePositions(20261214, 20, 200, 20)), 2000);
}

}  // namespace
