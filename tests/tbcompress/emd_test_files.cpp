/*
 * Turns byte buffers into temporary FILEs rewound to their start, and decodes a whole table
 * through the engine's header reader and one decoder context, block by block into one reused
 * output area.
 */
#include "tests/tbcompress/emd_test_files.h"

namespace emdtest {

FILE* OpenBytes(const std::vector<uint8_t>& bytes) {
    FILE* f = std::tmpfile();
    if (!f) return nullptr;
    // An empty buffer skips the write and yields an empty file.
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        std::fclose(f);
        return nullptr;
    }
    std::rewind(f);
    return f;
}

DecodeResult DecodeAll(const std::vector<uint8_t>& file) {
    DecodeResult result;
    FileOwner f{OpenBytes(file)};
    if (!f.file) {
        // ~0u reports that no temporary file could be made.
        result.code = ~0u;
        return result;
    }
    IndexOwner index;
    result.code = ReadCompressedHeader(&index.index, f.file);
    if (result.code) return result;
    DecoderOwner dec;
    result.code = CreateDecoderContext(&dec.ctx, 8192);
    if (result.code) return result;
    std::vector<uint8_t> area(index.index->blockSize + TB_DECODER_SLACK);
    for (uint32_t b = 0; b < index.index->blockCount; b++) {
        if ((result.code = DecoderInit(dec.ctx, area.data())) != 0) return result;
        if ((result.code = DecoderReadBlock(dec.ctx, index.index, f.file, b)) != 0) return result;
        if ((result.code = DecoderFinishBlock(dec.ctx, index.index, dec.ctx->decodedSize)) != 0) return result;
        // Each block's bytes are copied out before the next DecoderInit reuses the same area.
        result.bytes.insert(result.bytes.end(), area.begin(), area.begin() + dec.ctx->decodedSize);
    }
    return result;
}

}  // namespace emdtest
