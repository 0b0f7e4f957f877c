// File helpers of the compressed-format tests: byte buffers as open FILEs,
// and a whole-table decode through the engine's header reader and decoder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "tablebase/emd.h"

namespace emdtest {

// A temporary file holding the bytes, open for reading at its first byte.
FILE* OpenBytes(const std::vector<uint8_t>& bytes);

// Result of decoding a whole file: the first non-zero code (0 = all well),
// and the decoded bytes of the blocks that succeeded before it.
struct DecodeResult {
    uint32_t code = 0;
    std::vector<uint8_t> bytes;
};

// Reads the header and decodes every block with one decoder context of
// TB_BLOCK_SIZE bytes into output areas of blockSize + TB_DECODER_SLACK.
DecodeResult DecodeAll(const std::vector<uint8_t>& file);

// RAII owners for the engine's index and decoder.
struct IndexOwner {
    cTbBlockIndex* index = nullptr;
    ~IndexOwner() { FreeTbBlockIndex(index); }
};
struct DecoderOwner {
    cTbDecoder* ctx = nullptr;
    ~DecoderOwner() { FreeDecoderContext(ctx); }
};
struct FileOwner {
    FILE* file = nullptr;
    ~FileOwner() {
        if (file) std::fclose(file);
    }
};

}  // namespace emdtest
