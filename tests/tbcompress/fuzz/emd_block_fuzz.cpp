// libFuzzer target: the block decoder on arbitrary compressed bytes under a
// few fixed block codes (flat, deep, empty, one symbol), decoded at once or
// in two steps. The output area has exactly the slack the decoder may use and
// the input buffer exactly the block's bytes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "tablebase/emd.h"
#include "tests/tbcompress/fuzz/emd_fuzz_common.h"

namespace {

// The block index of each variant, read once from a one-block file by the
// engine's own header reader.
const cTbBlockIndex* Template(uint32_t variant) {
    static cTbBlockIndex* templates[emdfuzz::kVariants] = {};
    cTbBlockIndex*& t = templates[variant];
    if (t == nullptr) {
        const uint8_t block[1] = {0};
        std::vector<uint8_t> file = emdfuzz::WrapBlock(variant, 100, block, 1);
        FILE* f = fmemopen(file.data(), file.size(), "rb");
        if (!f || ReadCompressedHeader(&t, f) != 0) std::abort();
        std::fclose(f);
    }
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size <= emdfuzz::kPrefix || size - emdfuzz::kPrefix > 8192) return 0;
    const uint32_t variant = data[0] % emdfuzz::kVariants;
    const uint32_t decodedSize = 1 + ((uint32_t(data[1]) << 8 | data[2]) % 8192);
    const uint32_t split = data[3] ? 1 + data[3] % decodedSize : 0;
    const uint32_t blockBytes = uint32_t(size - emdfuzz::kPrefix);

    // A one-block index over a file that holds only the block.
    const cTbBlockIndex* t = Template(variant);
    std::unique_ptr<uint8_t[]> indexMemory(new uint8_t[sizeof(cTbBlockIndex) + 2 * sizeof(uint32_t)]);
    auto* index = reinterpret_cast<cTbBlockIndex*>(indexMemory.get());
    std::memcpy(index, t, sizeof(cTbBlockIndex));
    index->blockOffsets = reinterpret_cast<uint32_t*>(index + 1);
    index->blockOffsets[0] = 0;
    index->blockOffsets[1] = blockBytes;
    index->blockCount = 1;
    index->lastBlockSize = decodedSize;

    std::vector<uint8_t> block(data + emdfuzz::kPrefix, data + size);
    FILE* f = fmemopen(block.data(), block.size(), "rb");
    if (!f) return 0;
    cTbDecoder* dec = nullptr;
    if (CreateDecoderContext(&dec, blockBytes) == 0) {
        std::unique_ptr<uint8_t[]> area(new uint8_t[decodedSize + TB_DECODER_SLACK]);
        DecoderInit(dec, area.get());
        if (DecoderReadBlock(dec, index, f, 0) == 0) {
            if (split && split < decodedSize) DecoderFinishBlock(dec, index, split);
            DecoderFinishBlock(dec, index, decodedSize);
        }
    }
    FreeDecoderContext(dec);
    std::fclose(f);
    return 0;
}
