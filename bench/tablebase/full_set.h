// Full sets of draw tables for the benchmarks: one compressed table file for
// every side of every material class of a range of men, each of the exact
// size the engine expects and every entry a draw (byte 0). Every block but
// the last decodes to 8192 zero bytes, so the compressor runs on two blocks
// only and the file is written as a stream: the header, then the same few
// compressed bytes once per block. A file already there with the right size
// is kept, so that a second run costs only the checks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What BuildFullSet wrote and found.
struct cFullSetReport {
    uint32_t files = 0;        // table files of the set
    uint32_t written = 0;      // of them written in this run (the others were kept)
    uint64_t blocks = 0;       // blocks of all the files
    uint64_t headerBytes = 0;  // header bytes of all the files
    uint64_t fileBytes = 0;    // bytes of all the files
    std::string fault;         // the first failure; "" when every file is good
    std::vector<std::string> names;  // the file names of the set, in class order
};

// Writes into dir (made when missing) the "<class>.nbw.emd" and, for a class
// that is not its own mirror, "<class>.nbb.emd" files of every class of
// fewestMen..mostMen men, kings included, and checks each with the engine's
// header reader and block decoder as the engine checks a table it registers.
cFullSetReport BuildFullSet(const std::string& dir, uint32_t fewestMen, uint32_t mostMen);

// What BuildCrowdedFolder made and found.
struct cCrowdedReport {
    uint32_t tables = 0;  // table files in the folder
    uint32_t linked = 0;  // of them linked to the set's files in this run
    uint32_t copied = 0;  // of them copied in this run (where no link could be made)
    uint32_t others = 0;  // other files in the folder
    uint32_t made = 0;    // of them made in this run
    std::string fault;    // the first failure; "" when the folder is whole
};

// Makes dir (made when missing) hold the files tableNames of setDir, as hard
// links or, where no link can be made, as copies, among `others` small or
// empty files whose names no table has ("note000001.txt" and on). A folder
// already whole is only checked: each table the set's own file (or a copy of
// its size where linking fails), each other file there, and nothing more.
cCrowdedReport BuildCrowdedFolder(const std::string& dir, const std::string& setDir,
                                  const std::vector<std::string>& tableNames, uint32_t others);
