// Writes seed inputs for the two fuzz targets: whole files from the test
// compressor (header corpus) and real coded blocks under each fuzz variant
// (block corpus).
#include <cstdio>
#include <random>
#include <string>

#include "tests/tbcompress/emd_writer.h"
#include "tests/tbcompress/fuzz/emd_fuzz_common.h"

namespace {

// Builds a repeatable byte sequence from a fixed mt19937 seed: the first 8 bytes and about a third
// of later steps are literals from 0 to 7, and the other steps copy 1 to 40 bytes from 1 to 16
// bytes back, one byte at a time so a copy may overlap what it is writing. The result gives the
// tokenizer both literals and matches.
std::vector<uint8_t> Sample(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v;
    while (v.size() < size) {
        if (rng() % 3 == 0 || v.size() < 8) {
            v.push_back(uint8_t(rng() % 8));
        } else {
            size_t d = 1 + rng() % 16, n = 1 + rng() % 40;
            for (size_t i = 0; i < n && v.size() < size; i++) v.push_back(v[v.size() - d]);
        }
    }
    return v;
}

}  // namespace

// Takes exactly two corpus directories and returns 2 otherwise, or 1 if a write fails. One counter
// names the seeds in both directories, so the header seeds are seed0 to seed3 and the block seeds
// seed4 to seed11.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s header-corpus-dir block-corpus-dir\n", argv[0]);
        return 2;
    }
    const std::string headerDir = argv[1], blockDir = argv[2];
    int n = 0;
    for (uint32_t seed = 1; seed <= 4; seed++) {
        emdtest::CompressOptions o;
        o.everySymbol = seed % 2 == 0;
        o.minMatch = seed;
        o.storeAll = seed == 4;
        std::vector<uint8_t> file = emdtest::CompressToBytes(Sample(200 + seed * 5000, seed), o);
        if (!emdtest::WriteFile(headerDir + "/seed" + std::to_string(n++), file)) return 1;
    }
    for (uint32_t variant = 0; variant < emdfuzz::kVariants; variant++) {
        // Variant 3's code holds only the literal 0x41, so its data is made of nothing but that
        // byte.
        std::vector<uint8_t> data = variant == 3 ? std::vector<uint8_t>(500, 0x41) : Sample(3000, variant);
        emdtest::BitWriter w;
        emdtest::PutTokens(w, emdtest::Tokenize(data.data(), data.size(), emdtest::kDefaultDistances, 2),
                           emdtest::MakeCanonical(emdfuzz::VariantLengths(variant)));
        std::vector<uint8_t> block = w.Finish();
        // The fuzzer ignores inputs with no bytes after the prefix, so an empty block is given one
        // zero byte.
        if (block.empty()) block.push_back(0);
        // The decoded size is stored minus one, big-endian; the fuzzer adds the one back. For
        // example, 3000 is stored as 2999, and 1 + 2999 % 8192 gives 3000. The last byte, 0, means
        // a decode in one step.
        std::vector<uint8_t> input = {uint8_t(variant), uint8_t((data.size() - 1) >> 8), uint8_t(data.size() - 1), 0};
        input.insert(input.end(), block.begin(), block.end());
        if (!emdtest::WriteFile(blockDir + "/seed" + std::to_string(n++), input)) return 1;
        // For 3000 bytes the split is 1 + 77 % 3000 = 78.
        input[3] = 77;  // the same block decoded in two steps
        if (!emdtest::WriteFile(blockDir + "/seed" + std::to_string(n++), input)) return 1;
    }
    return 0;
}
