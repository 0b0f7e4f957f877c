// Small helpers shared by the board's own sources.
#pragma once

#include "board/board.h"

inline int32_t AbsStep(int32_t d) { return d < 0 ? -d : d; }
