// Small helpers shared by the board's own sources.
#pragma once

#include "board/board.h"

// First cell from u along step d that is not EMPTY (a piece or a guard).
inline int32_t ScanEnd(const uint8_t* b, int32_t u, int32_t d) {
    int32_t s = u + d;
    while (b[s] == EMPTY) s += d;
    return s;
}

inline int32_t AbsStep(int32_t d) { return d < 0 ? -d : d; }
