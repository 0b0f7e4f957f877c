// Shared by the block fuzzer and its seed writer: the block codes the
// fuzzer decodes with, and the file it wraps one fuzzed block into.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/tbcompress/emd_writer.h"

namespace emdfuzz {

constexpr uint32_t kVariants = 4;

// Lengths of the block code of a variant: 0 every symbol 10 bits, 1 a skewed
// code with codes up to 31 bits, 2 the empty code, 3 a lone literal.
inline std::vector<uint8_t> VariantLengths(uint32_t variant) {
    switch (variant % kVariants) {
        case 0:
            return std::vector<uint8_t>(TB_HUFF_SYMBOLS, 10);
        case 1: {
            std::vector<uint64_t> freq(TB_HUFF_SYMBOLS, 1);
            uint64_t a = 1, b = 1;
            for (uint32_t s = 0; s < 40; s++) {
                freq[(s * 37) % TB_HUFF_SYMBOLS] += a;
                uint64_t c = a + b;
                a = b;
                b = c;
            }
            return emdtest::HuffmanLengths(freq, 31);
        }
        case 2:
            return std::vector<uint8_t>(TB_HUFF_SYMBOLS, 0);
        default: {
            std::vector<uint8_t> lone(TB_HUFF_SYMBOLS, 0);
            lone[0x41] = 1;
            return lone;
        }
    }
}

// Input layout: variant, decoded size (2 bytes, 1..8192), split point for a
// decode in two steps (0: none), then the block's compressed bytes.
constexpr size_t kPrefix = 4;

inline std::vector<uint8_t> WrapBlock(uint32_t variant, uint32_t decodedSize, const uint8_t* block, size_t size) {
    emdtest::EmdFile f;
    f.distances = emdtest::kDefaultDistances;
    f.blocks.emplace_back(block, block + size);
    f.sizeFields = {uint32_t(size) & 8191, decodedSize & 8191};
    emdtest::BitWriter w;
    emdtest::PutCodedLengths(w, VariantLengths(variant));
    f.description = w.Finish();
    return f.Bytes();
}

}  // namespace emdfuzz
