// Helpers shared by the board tests, the perft tool and the benchmark.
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

// One line of an EPD perft file: the FEN and the expected count by depth.
struct cPerftCase {
    std::string fen;
    std::vector<std::pair<int, uint64_t>> counts;
};
// Reads an EPD perft file from the test data folder. Returns false (and
// fills error) when the file cannot be read.
bool ReadPerftFile(const std::string& name, std::vector<cPerftCase>* cases, std::string* error);

}  // namespace boardtest
