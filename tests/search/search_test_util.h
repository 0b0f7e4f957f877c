// Helpers shared by the search tests: engine start-up, positions from FEN,
// legal move lists and a small exhaustive mate solver used as an oracle.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "board/board.h"

// Builds the engine's tables and fills the engine parameters with the option
// defaults (once per process).
void InitSearchTestEngine();

// A position set up from FEN text (fails the test when the FEN is refused).
std::unique_ptr<cPosition> PositionFromFen(const std::string& fen);

// Makes the moves given as text on pos; false when one is not legal.
bool MakeMovesFromText(cPosition* pos, const std::vector<std::string>& moves);

// The legal moves of pos.
std::vector<cMove> LegalMoves(cPosition* pos);
// Their texts, as the engine prints them.
std::vector<std::string> LegalMoveTexts(cPosition* pos);
std::string MoveText(cMove move);

// True when the side to move mates within n of its own moves, whatever the
// defence (plain exhaustive search; keep n and the position small).
bool MatesWithin(cPosition* pos, int n);
// True when the side to move is checkmated.
bool IsCheckmated(cPosition* pos);
