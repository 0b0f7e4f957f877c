// The project's test data (tests/data) and its EPD files: one position a
// line, a FEN followed by ";"-separated fields such as "D3 8902".
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The path of a file in the test data folder.
std::string TestDataPath(const std::string& name);

// One line of an EPD perft file: the FEN and the expected count by depth.
struct cPerftCase {
    std::string fen;
    std::vector<std::pair<int, uint64_t>> counts;
};

// Reads an EPD file of the test data folder ("perft.epd"). Returns false
// (and fills error) when the file cannot be read or holds no position.
bool ReadPerftFile(const std::string& name, std::vector<cPerftCase>* cases, std::string* error);

// The FENs of an EPD file of the test data folder, in file order; false (and
// error filled) as ReadPerftFile.
bool ReadEpdFens(const std::string& name, std::vector<std::string>* fens, std::string* error);
