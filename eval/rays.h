// Slider rays on a 64-bit set of the occupied squares (cPosition::occupied):
// where a bishop, rook or queen's walk along one direction stops, found with
// one mask and one bit scan instead of a cell-by-cell walk. Bit rank * 8 +
// file is a square.
#pragma once

#include <bit>
#include <cstdint>

#include "board/board.h"

// 0x88 square of bit b.
constexpr int32_t SquareOfBit(int32_t b) { return b + (b & ~7); }

// Ray steps on the 0x88 board: the first four lead to higher bits, the last
// four to lower ones.
constexpr int8_t RAY_STEPS[8] = {1, 16, 17, 15, -1, -16, -17, -15};
constexpr int RAY_EAST = 0, RAY_NORTH = 1, RAY_NORTH_EAST = 2, RAY_NORTH_WEST = 3;
constexpr int RAY_WEST = 4, RAY_SOUTH = 5, RAY_SOUTH_WEST = 6, RAY_SOUTH_EAST = 7;

// By bit of the starting square and ray: the squares the ray passes to the
// edge (the start left out) and how many they are.
struct cRayTable {
    uint64_t squares[64][8];
    uint8_t length[64][8];
};

constexpr cRayTable BuildRayTable() {
    cRayTable t{};
    for (int32_t b = 0; b < 64; ++b) {
        for (int d = 0; d < 8; ++d) {
            for (int32_t s = SquareOfBit(b) + RAY_STEPS[d]; OnBoard(s); s += RAY_STEPS[d]) {
                t.squares[b][d] |= uint64_t{1} << Square64(static_cast<uint32_t>(s));
                ++t.length[b][d];
            }
        }
    }
    return t;
}

inline constexpr cRayTable RAYS = BuildRayTable();

// The square where the ray D from bit from meets its first occupied square,
// or -1 when it runs to the edge over empty squares only.
template <int D>
inline int32_t FirstBlocker(uint32_t from, uint64_t occupied) {
    const uint64_t blockers = RAYS.squares[from][D] & occupied;
    if (blockers == 0) return -1;
    const int b = D < 4 ? std::countr_zero(blockers) : 63 - std::countl_zero(blockers);
    return SquareOfBit(b);
}

// The squares ray d from bit from passes over, up to and with its first
// occupied square; the whole ray when it meets none.
inline uint64_t RayUpToBlocker(uint32_t from, int d, uint64_t occupied) {
    const uint64_t ray = RAYS.squares[from][d];
    const uint64_t blockers = ray & occupied;
    if (blockers == 0) return ray;
    const int b = d < 4 ? std::countr_zero(blockers) : 63 - std::countl_zero(blockers);
    return ray ^ RAYS.squares[b][d];
}
