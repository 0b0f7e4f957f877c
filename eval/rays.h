// Slider rays on the position's set of occupied squares (cPosition::occupied):
// where a bishop, rook or queen's walk along one direction stops, found with
// one mask of the board's ray table and one bit scan instead of a
// cell-by-cell walk. Bit rank * 8 + file is a square.
#pragma once

#include <bit>
#include <cstdint>

#include "board/board.h"

// Ray steps on the 0x88 board in the order of the board's ray table
// (rayTable[bit][d]): the first four lead to higher bits, the last four to
// lower ones.
constexpr int8_t RAY_STEPS[8] = {17, 16, 15, 1, -1, -15, -16, -17};
constexpr int RAY_NORTH_EAST = 0, RAY_NORTH = 1, RAY_NORTH_WEST = 2, RAY_EAST = 3;
constexpr int RAY_WEST = 4, RAY_SOUTH_EAST = 5, RAY_SOUTH = 6, RAY_SOUTH_WEST = 7;
static_assert([] {
    for (int d = 0; d < 8; ++d)
        if (RAY_INDEX[RAY_STEPS[d] + 17] != d) return false;
    return true;
}());

// By bit of the starting square and ray: how many squares the ray passes to
// the edge (the start left out).
struct cRayLengths {
    uint8_t length[64][8];
};

constexpr cRayLengths BuildRayLengths() {
    cRayLengths t{};
    for (int32_t b = 0; b < 64; ++b)
        for (int d = 0; d < 8; ++d)
            for (int32_t s = SquareOfBit(b) + RAY_STEPS[d]; OnBoard(s); s += RAY_STEPS[d]) ++t.length[b][d];
    return t;
}

inline constexpr cRayLengths RAYS = BuildRayLengths();

// The square where the ray D from bit from meets its first occupied square,
// or -1 when it runs to the edge over empty squares only.
template <int D>
inline int32_t FirstBlocker(uint32_t from, uint64_t occupied) {
    const uint64_t blockers = rayTable[from][D] & occupied;
    if (blockers == 0) return -1;
    return SquareOfBit(D < 4 ? std::countr_zero(blockers) : 63 - std::countl_zero(blockers));
}

// The squares ray d from bit from passes over, up to and with its first
// occupied square; the whole ray when it meets none.
inline uint64_t RayUpToBlocker(uint32_t from, int d, uint64_t occupied) {
    const uint64_t ray = rayTable[from][d];
    const uint64_t blockers = ray & occupied;
    if (blockers == 0) return ray;
    const int b = d < 4 ? std::countr_zero(blockers) : 63 - std::countl_zero(blockers);
    return ray ^ rayTable[b][d];
}
