// Helpers shared by the board tests, the perft tool and the benchmark. The
// perft files are read with the test kit (tests/support/epd.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"

namespace boardtest {

// Builds the start-up tables once.
void InitTables();

// Sets pos up from FEN; false when the reader refused the text.
bool SetUp(cPosition* pos, const char* fen);

// The legal moves the search would try: evasions in check, otherwise the
// generated moves that pass cMoveMaker::IsLegal.
std::vector<cMove> LegalMoves(cPosition* pos);

// Leaf count through the search's legality path.
uint64_t Perft(cPosition* pos, int depth);

// Text of a move (coordinate notation).
std::string MoveText(cMove move);

// A position's moves of one generator as a sorted list of words.
std::vector<cMove> Sorted(const cMoveEntry* begin, const cMoveEntry* end);

// Empty when every derived field of pos equals a recount from the cells;
// otherwise a description of the first difference.
std::string CheckDerivedFields(const cPosition* pos);

// Empty when the two records hold the same position (lists compared as
// sets); otherwise the first difference.
std::string ComparePositions(const cPosition* a, const cPosition* b);

}  // namespace boardtest
