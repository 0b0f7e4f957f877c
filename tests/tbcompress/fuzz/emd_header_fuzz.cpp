// libFuzzer target: the header reader on arbitrary files, as they come and
// with their header CRC made right (so the fuzzer gets past the CRC), and
// every block of a file that parses.
#include <cstdio>
#include <cstring>
#include <vector>

#include "tablebase/emd.h"

namespace {

void Run(const uint8_t* data, size_t size) {
    if (size == 0) return;
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!f) return;
    cTbBlockIndex* index = nullptr;
    if (ReadCompressedHeader(&index, f) == 0) {
        cTbDecoder* dec = nullptr;
        if (CreateDecoderContext(&dec, 8192) == 0) {
            std::vector<uint8_t> area(index->blockSize + TB_DECODER_SLACK);
            for (uint32_t b = 0; b < index->blockCount && b < 64; b++) {
                DecoderInit(dec, area.data());
                if (DecoderReadBlock(dec, index, f, b) == 0) DecoderFinishBlock(dec, index, dec->decodedSize);
            }
            FreeDecoderContext(dec);
        }
        FreeTbBlockIndex(index);
    }
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Run(data, size);
    if (size >= TB_EMD_MIN_HEADER) {
        uint32_t h = (uint32_t(data[64]) << 24) | (uint32_t(data[65]) << 16) | (uint32_t(data[66]) << 8) | data[67];
        if (h >= TB_EMD_MIN_HEADER && h <= size) {
            std::vector<uint8_t> fixed(data, data + size);
            uint32_t crc = TbCrcUpdate(fixed.data(), h - 4, 0);
            for (int i = 0; i < 4; i++) fixed[h - 4 + uint32_t(i)] = uint8_t(crc >> (24 - 8 * i));
            Run(fixed.data(), fixed.size());
        }
    }
    return 0;
}
