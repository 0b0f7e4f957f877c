/*
 * Locates files in the test data folder and parses EPD perft lines into a FEN plus (depth, node
 * count) pairs. ReadEpdFens reuses that parser and keeps only the FENs.
 */
#include "tests/support/epd.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#ifndef TOVREK_TEST_DATA_DIR
#error "TOVREK_TEST_DATA_DIR must name the test data folder"
#endif

// The folder comes from a compile-time macro; the #error above stops the build when it is not
// defined.
std::string TestDataPath(const std::string& name) { return std::string(TOVREK_TEST_DATA_DIR) + "/" + name; }

bool ReadPerftFile(const std::string& name, std::vector<cPerftCase>* cases, std::string* error) {
    const std::string path = TestDataPath(name);
    std::ifstream in(path);
    if (!in) {
        *error = "cannot open " + path;
        return false;
    }
    // The failure check counts only the cases this file added, so entries the caller already had
    // do not hide an empty file.
    const size_t before = cases->size();
    std::string line;
    while (std::getline(in, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        cPerftCase c;
        std::stringstream fields(line);
        // The FEN is the text up to the first ';', with trailing spaces and CR removed.
        std::getline(fields, c.fen, ';');
        while (!c.fen.empty() && (c.fen.back() == ' ' || c.fen.back() == '\r')) c.fen.pop_back();
        std::string field;
        while (std::getline(fields, field, ';')) {
            int depth = 0;
            unsigned long long count = 0;
            // A field such as " D3 8902" gives (3, 8902). Fields that do not match are skipped, so
            // a line without counts still adds a case.
            if (std::sscanf(field.c_str(), " D%d %llu", &depth, &count) == 2)
                c.counts.emplace_back(depth, static_cast<uint64_t>(count));
        }
        cases->push_back(c);
    }
    if (cases->size() == before) {
        *error = "no positions in " + path;
        return false;
    }
    return true;
}

bool ReadEpdFens(const std::string& name, std::vector<std::string>* fens, std::string* error) {
    std::vector<cPerftCase> cases;
    if (!ReadPerftFile(name, &cases, error)) return false;
    for (const cPerftCase& c : cases) fens->push_back(c.fen);
    return true;
}
