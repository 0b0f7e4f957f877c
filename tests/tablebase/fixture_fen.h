// Fixture positions from and to FEN text, the solver's distance to mate of a
// position, and of the line a move starts: the oracle of the tests that check
// the engine's mate scores.
#pragma once

#include <cstdint>
#include <string>

#include "tests/tablebase/tb_fixture.h"

namespace tbtest {

// The men, kings and side to move of a FEN (the rest of it is not read).
tbfixture::cFixturePosition FixtureFromFen(const std::string& fen);
// The FEN of a fixture position, with no castling, no en passant and the
// given half-move count.
std::string FenOfFixture(const tbfixture::cFixturePosition& position, int halfMoves = 0);

// Plays a move given as text ("c5d5", "d7d8q").
tbfixture::cFixturePosition PlayFixtureMove(tbfixture::cFixturePosition position, const std::string& move);

// The distance in moves, as "score mate N" gives it: positive when the side
// to move mates, negative when it is mated, 0 for a draw (stalemate
// included). CHECKMATED when the side to move is checkmated already (mated
// in 0, told apart from a draw); NO_DISTANCE when the solver does not know
// the position.
inline constexpr int32_t NO_DISTANCE = 1000;
inline constexpr int32_t CHECKMATED = -NO_DISTANCE;
int32_t MateDistance(const tbfixture::cFixturePosition& position);

// The true distance, from the root's view, of the line that starts with
// move: 1 for a move that checkmates.
int32_t LineDistance(const tbfixture::cFixturePosition& root, const std::string& move);

}  // namespace tbtest
