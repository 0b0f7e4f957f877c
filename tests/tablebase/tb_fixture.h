// Test fixtures: a small retrograde solver that computes exact
// distance-to-mate values for a few small material classes and writes them
// as raw tables in the engine's file layout (entry order of the index
// functions, one signed byte per entry).
//
// Byte encoding (the one the engine decodes): 0 draw; 127 - m for a win in m
// moves (m >= 1); m - 127 for a loss in m moves (m >= 0, checkmated = -127);
// 127 for entries no position fills.
//
// Classes written by WriteFixtureTables: kqk, krk, kbk, knk, kpk, and kpkp.
// kpkp holds exact values for every position whose pawns block each other
// (white pawn directly below the black pawn, so neither pawn can ever move or
// capture and the play stays within kpkp and kpk); its other entries hold 127.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tbfixture {

inline constexpr uint8_t NO_VALUE = 127;

// One man besides the kings: colour 0 white / 1 black, kind 1 pawn .. 5 queen,
// square rank * 8 + file.
struct cFixtureMan {
    uint32_t colour;
    uint32_t kind;
    uint32_t square;
};

struct cFixturePosition {
    uint32_t whiteKing;
    uint32_t blackKing;
    std::vector<cFixtureMan> men;
    uint32_t side;  // to move
};

// The solver's table byte for a position of a fixture class, or NO_VALUE when
// the position is illegal or outside what the fixture solves.
uint8_t SolvedByte(const cFixturePosition& position);

// Raw table bytes of a fixture class slot ("kqk", 0) in the engine's layout.
// Entries that no position fills hold NO_VALUE. conflicts (optional) receives
// the number of entries that two positions with different values mapped to.
const std::vector<uint8_t>& FixtureTable(const std::string& name, uint32_t slot,
                                         uint64_t* conflicts = nullptr);

// The classes WriteFixtureTables writes.
const std::vector<std::string>& FixtureClassNames();

// Writes every fixture class's ".nbw" and ".nbb" files into dir (created if
// missing). False with a message on stderr on failure.
bool WriteFixtureTables(const std::string& dir);

// The table byte of a win in m moves (1..126) and of a loss in m moves (0..126).
constexpr uint8_t WinByte(uint32_t m) { return uint8_t(127 - m); }
constexpr uint8_t LossByte(uint32_t m) { return uint8_t(int32_t(m) - 127); }

}  // namespace tbfixture
