// Round trips: tables written by the test compressor come back byte for byte
// through the engine's header reader and block decoder.
#include <gtest/gtest.h>

#include <random>

#include "tests/tbcompress/emd_test_files.h"
#include "tests/tbcompress/emd_writer.h"

namespace {

using emdtest::CompressOptions;

// Data with the flavour of table bytes: runs, short repeats at the slot
// distances, a few frequent values and some noise.
std::vector<uint8_t> TableLike(size_t size, uint32_t seed, int noisePercent) {
    // Seeding with the case's seed makes the data repeatable, so a seed named in a failure message
    // rebuilds the same bytes.
    std::mt19937 rng(seed);
    std::vector<uint8_t> v;
    v.reserve(size);
    while (v.size() < size) {
        // kind falls in 0..99 and picks the piece to append: with noisePercent 5, kinds 0–4 add
        // one random byte, 5–59 add a run and 60–99 copy earlier bytes; with 40, runs get only
        // kinds 40–59.
        uint32_t kind = rng() % 100;
        if (kind < uint32_t(noisePercent)) {
            v.push_back(uint8_t(rng()));
        } else if (kind < 60 || v.size() < 64) {
            // Run values are mostly 0, 3, 6 or 9, and one time in six a random byte, giving a few
            // frequent values.
            uint8_t value = uint8_t(rng() % 6 == 0 ? rng() : (rng() % 4) * 3);
            size_t run = 1 + rng() % 40;
            for (size_t i = 0; i < run && v.size() < size; i++) v.push_back(value);
        } else {
            size_t dist = 1 + rng() % 64, len = 1 + rng() % 300;
            // Copying one byte at a time lets len exceed dist: with dist 1 and len 300 the last
            // byte repeats 300 times, as an overlapping match would.
            for (size_t i = 0; i < len && v.size() < size; i++) v.push_back(v[v.size() - dist]);
        }
    }
    return v;
}

std::vector<uint8_t> Noise(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(size);
    for (auto& b : v) b = uint8_t(rng());
    return v;
}

struct RoundTripCase {
    const char* name;
    size_t size;
    int noise;  // percent; 101 = pure noise
    CompressOptions options;
};

// A captureless lambda converts to this function pointer, so each case can set its options inside
// the constant array's initializer.
CompressOptions With(void (*f)(CompressOptions&)) {
    CompressOptions o;
    f(o);
    return o;
}

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, DecodesToTheSameBytes) {
    const RoundTripCase& c = GetParam();
    for (uint32_t seed = 1; seed <= 3; seed++) {
        // noise above 100 switches to Noise, as for pure_noise_all_stored; otherwise it is
        // TableLike's percentage of random bytes.
        std::vector<uint8_t> data = c.noise > 100 ? Noise(c.size, seed) : TableLike(c.size, seed, c.noise);
        std::vector<uint8_t> file = emdtest::CompressToBytes(data, c.options);
        emdtest::DecodeResult r = emdtest::DecodeAll(file);
        ASSERT_EQ(r.code, 0u) << c.name << " seed " << seed;
        // Checking the size first keeps a length mismatch from showing only as an unequal-content
        // failure.
        ASSERT_EQ(r.bytes.size(), data.size()) << c.name;
        ASSERT_TRUE(r.bytes == data) << c.name << " seed " << seed;
    }
}

// Sizes sit on and around multiples of 8192, so full blocks, a short last block and a single-byte
// file are each covered.
const RoundTripCase kRoundTrips[] = {
    {"one_byte", 1, 5, {}},
    {"short_last_block", 8192 * 2 + 777, 5, {}},
    {"exact_blocks", 8192 * 3, 5, {}},
    {"one_less_than_block", 8191, 5, {}},
    {"one_more_than_block", 8193, 5, {}},
    {"noisy", 40000, 40, {}},
    {"pure_noise_all_stored", 20000, 101, {}},
    {"forced_stored", 20000, 5, With([](CompressOptions& o) { o.storeAll = true; })},
    {"every_symbol_long_codes", 30000, 5, With([](CompressOptions& o) { o.everySymbol = true; })},
    {"one_byte_matches", 30000, 10, With([](CompressOptions& o) { o.minMatch = 1; })},
    {"length_limited_code", 30000, 10,
     With([](CompressOptions& o) {
         o.everySymbol = true;
         o.maxCodeLength = 16;
     })},
    {"small_blocks", 5000, 5, With([](CompressOptions& o) { o.blockBits = 9; })},
    {"far_distances", 30000, 5,
     With([](CompressOptions& o) {
         // Slot s gets distance 8191 − 300·s, for example 8191, 7891, 7591, so copies reach far
         // back in the block.
         for (uint32_t s = 0; s < TB_DISTANCE_SLOTS; s++) o.distances[s] = 8191 - s * 300;
     })},
};

// The case name becomes the test name, so each name must be a valid identifier, hence the
// underscores.
INSTANTIATE_TEST_SUITE_P(Tables, RoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RoundTripVariants, EverySymbolCodeHasCodesLongerThanTheFirstLevel) {
    CompressOptions o;
    o.everySymbol = true;
    std::vector<uint8_t> lengths = emdtest::BlockCodeLengths(TableLike(30000, 1, 5), o);
    EXPECT_GT(*std::max_element(lengths.begin(), lengths.end()), TB_HUFF_ROOT_BITS);
    o.maxCodeLength = 16;
    lengths = emdtest::BlockCodeLengths(TableLike(30000, 1, 5), o);
    uint8_t top = *std::max_element(lengths.begin(), lengths.end());
    EXPECT_GT(top, TB_HUFF_ROOT_BITS);
    EXPECT_LE(top, 16);
}

TEST(RoundTripVariants, CompressibleTablesHaveCodedBlocksAndNoiseIsStored) {
    emdtest::EmdFile coded = emdtest::Compress(TableLike(30000, 2, 5));
    // Every block but the last is checked, since a short last block can hold fewer than 8192 bytes
    // without being coded.
    for (size_t b = 0; b + 1 < coded.blocks.size(); b++) EXPECT_LT(coded.blocks[b].size(), 8192u);
    emdtest::EmdFile noise = emdtest::Compress(Noise(20000, 2));
    EXPECT_EQ(noise.blocks[0].size(), 8192u);
    EXPECT_EQ(noise.sizeFields[0], 0u);  // 2^13 is written as 0
}

TEST(RoundTripVariants, UniformTableUsesAnEmptyOrOneSymbolCode) {
    // All bytes equal: one literal, then matches at distance 1. With every
    // block a single byte value the code may degenerate; either way the
    // bytes come back.
    std::vector<uint8_t> data(8192 * 2 + 10, 0x2A);
    emdtest::DecodeResult r = emdtest::DecodeAll(emdtest::CompressToBytes(data));
    ASSERT_EQ(r.code, 0u);
    EXPECT_TRUE(r.bytes == data);
    CompressOptions literalsOnly;
    literalsOnly.minMatch = 1u << 20;  // a one-symbol code: literal 0x2A only, no bits per byte
    r = emdtest::DecodeAll(emdtest::CompressToBytes(data, literalsOnly));
    ASSERT_EQ(r.code, 0u);
    EXPECT_TRUE(r.bytes == data);
}

}  // namespace
