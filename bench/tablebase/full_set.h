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

// What BuildFullSet wrote and found.
struct cFullSetReport {
    uint32_t files = 0;        // table files of the set
    uint32_t written = 0;      // of them written in this run (the others were kept)
    uint64_t blocks = 0;       // blocks of all the files
    uint64_t headerBytes = 0;  // header bytes of all the files
    uint64_t fileBytes = 0;    // bytes of all the files
    std::string fault;         // the first failure; "" when every file is good
};

// Writes into dir (made when missing) the "<class>.nbw.emd" and, for a class
// that is not its own mirror, "<class>.nbb.emd" files of every class of
// fewestMen..mostMen men, kings included, and checks each with the engine's
// header reader and block decoder as the engine checks a table it registers.
cFullSetReport BuildFullSet(const std::string& dir, uint32_t fewestMen, uint32_t mostMen);
