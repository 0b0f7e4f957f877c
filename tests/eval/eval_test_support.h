// Helpers shared by the evaluation tests, the evalfen tool and the benchmark.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"

namespace evaltest {

// Start-up as the engine does it (tables, pawn hash, king-safety tables,
// option table), once per process.
void InitEngineOnce();

// Sets pos up from FEN; false when the reader refused it.
bool SetUp(cPosition* pos, const std::string& fen);

// Fills the engine parameters as a search started with side to move would
// (the option table's current values), and sizes the evaluation cache.
void ApplySearchOptions(uint32_t side);

// FEN of pos (castling written as KQkq letters).
std::string ToFen(const cPosition* pos);

// FEN of the colour-mirrored position: ranks flipped, colours, side to move,
// castling rights and en-passant square swapped.
std::string MirrorFen(const cPosition* pos);

// The legal moves of pos.
std::vector<cMove> LegalMoves(cPosition* pos);

// FENs of positions met in random games from the start position (fixed seed).
std::vector<std::string> RandomGamePositions(uint32_t seed, int games, int pliesPerGame, int keepEvery);

// Evaluate with a fresh terms array; exact is returned through the pointer when given.
int32_t Eval(const cPosition* pos, int32_t terms[4] = nullptr, uint8_t* exact = nullptr);

}  // namespace evaltest
