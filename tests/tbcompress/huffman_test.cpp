// Decode tables and code-length descriptions.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tablebase/emd.h"
#include "tests/tbcompress/emd_writer.h"

namespace {

using emdtest::BitWriter;

std::vector<int16_t> TableFor(int32_t count, int32_t bits) { return std::vector<int16_t>((1u << bits) + 2 * count); }

uint32_t Build(std::vector<int16_t>& table, const std::vector<uint8_t>& lengths, int32_t bits) {
    return BuildHuffmanTable(table.data(), lengths.data(), int32_t(lengths.size()), bits);
}

struct BadCode {
    const char* name;
    std::vector<uint8_t> lengths;
    uint32_t code;
};

TEST(BuildHuffmanTable, RejectsCodesThatAreNotCompleteAndValid) {
    const BadCode cases[] = {
        {"length_above_31", {1, 32}, 84998},
        {"lone_code_not_length_1", {0, 2, 0}, 88326},
        {"three_codes_of_length_1", {1, 1, 1}, 92422},
        {"incomplete", {2, 2}, 92422},
        {"overfull", {1, 1, 1, 1}, 93446},
        {"long_codes_unpaired", {1, 2, 3, 20}, 92422},
    };
    for (const BadCode& c : cases) {
        auto table = TableFor(int32_t(c.lengths.size()), 8);
        EXPECT_EQ(Build(table, c.lengths, 8), c.code) << c.name;
    }
}

// Encodes random symbols with the writer's canonical code and reads them
// back through the engine's table, checking every symbol and the bits used.
void ExpectDecodes(const std::vector<uint8_t>& lengths, int32_t bits, uint32_t seed) {
    auto table = TableFor(int32_t(lengths.size()), bits);
    ASSERT_EQ(Build(table, lengths, bits), 0u);
    emdtest::CanonicalCode code = emdtest::MakeCanonical(lengths);
    std::vector<uint32_t> used;
    for (uint32_t s = 0; s < lengths.size(); s++)
        if (lengths[s]) used.push_back(s);
    std::mt19937 rng(seed);
    std::vector<uint32_t> symbols;
    BitWriter w;
    for (int i = 0; i < 3000; i++) {
        uint32_t s = used[rng() % used.size()];
        symbols.push_back(s);
        w.Put(code.codes[s], code.bits[s]);
        w.Put(0x5, 3);  // a marker after each code shows the bits taken were exact
    }
    std::vector<uint8_t> bytes = w.Finish();
    cTbBitReader r;
    TbBitReaderStart(&r, bytes.data(), bytes.data() + bytes.size());
    for (uint32_t s : symbols) {
        ASSERT_EQ(TbDecodeSymbol(&r, table.data(), bits), s);
        ASSERT_EQ(TbTakeBits(&r, 3), 0x5u);
    }
}

TEST(BuildHuffmanTable, DecodesCanonicalCodesShortAndLong) {
    std::mt19937 rng(11);
    // Flat codes, skewed codes with codes far longer than the first level,
    // and the deepest codes (Fibonacci weights reach length 31).
    for (int round = 0; round < 6; round++) {
        std::vector<uint64_t> freq(TB_HUFF_SYMBOLS);
        for (auto& f : freq) f = (rng() % 3 == 0) ? 0 : 1 + (round % 2 ? (uint64_t(1) << (rng() % 30)) : rng() % 50);
        ExpectDecodes(emdtest::HuffmanLengths(freq, 31), TB_HUFF_ROOT_BITS, uint32_t(round));
    }
    std::vector<uint64_t> fib(64, 0);
    uint64_t a = 1, b = 1;
    for (int i = 0; i < 32; i++) {
        fib[size_t(i) * 2] = a;
        uint64_t c = a + b;
        a = b;
        b = c;
    }
    std::vector<uint8_t> deep = emdtest::HuffmanLengths(fib, 31);
    EXPECT_EQ(*std::max_element(deep.begin(), deep.end()), 31);
    ExpectDecodes(deep, 8, 1);
    std::vector<uint64_t> big(TB_HUFF_SYMBOLS, 0);
    std::copy(fib.begin(), fib.end(), big.begin() + 300);
    ExpectDecodes(emdtest::HuffmanLengths(big, 31), TB_HUFF_ROOT_BITS, 2);
}

TEST(BuildHuffmanTable, LongestCodeSitsAtTheTopOfTheTree) {
    // Symbol 5 gets the all-ones code of the greatest length; the tree fills
    // from its last entry down.
    std::vector<uint8_t> lengths(64, 0);
    lengths[0] = 1;
    for (int s = 1; s <= 9; s++) lengths[size_t(s)] = uint8_t(s + 1);  // 2..10
    lengths[10] = 10;
    auto table = TableFor(64, 8);
    ASSERT_EQ(Build(table, lengths, 8), 0u);
    EXPECT_EQ(table[table.size() - 1], 10);
    EXPECT_EQ(table[table.size() - 2], 9);
    EXPECT_LT(table[255], 0);  // the last first-level entry leads into the tree
    EXPECT_EQ(table[0], 0 * 32 + 1);  // symbol 0, one bit
}

TEST(BuildHuffmanTable, EmptyAndOneSymbolCodesTakeNoBits) {
    auto table = TableFor(TB_HUFF_SYMBOLS, TB_HUFF_ROOT_BITS);
    std::fill(table.begin(), table.end(), int16_t(77));
    std::vector<uint8_t> lengths(TB_HUFF_SYMBOLS, 0);
    ASSERT_EQ(Build(table, lengths, TB_HUFF_ROOT_BITS), 0u);
    EXPECT_TRUE(std::all_of(table.begin(), table.begin() + (1 << TB_HUFF_ROOT_BITS), [](int16_t e) { return e == 0; }));
    lengths[700] = 1;
    ASSERT_EQ(Build(table, lengths, TB_HUFF_ROOT_BITS), 0u);
    const uint8_t ones[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    cTbBitReader r;
    TbBitReaderStart(&r, ones, ones + 4);
    for (int i = 0; i < 5; i++) EXPECT_EQ(TbDecodeSymbol(&r, table.data(), TB_HUFF_ROOT_BITS), 700u);
    EXPECT_EQ(TbTakeBits(&r, 16), 0xFFFFu);  // nothing was taken
}

uint32_t ReadLengths(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& lengths) {
    cTbBitReader r;
    TbBitReaderStart(&r, bytes.data(), bytes.data() + bytes.size());
    return ReadCodeLengths(&r, lengths.data(), int32_t(lengths.size()));
}

TEST(ReadCodeLengths, PlainAndCodedDescriptionsRoundTrip) {
    std::mt19937 rng(5);
    for (size_t count : {1u, 10u, 64u, 128u, 129u, 1024u}) {
        for (int round = 0; round < 4; round++) {
            std::vector<uint8_t> lengths(count);
            for (auto& l : lengths) l = (rng() % 3) ? 0 : uint8_t(rng() % (round == 3 ? 32 : 12));
            if (round == 2) std::fill(lengths.begin() + long(count / 3), lengths.end(), uint8_t(7));  // long runs
            for (bool runs : {true, false}) {
                BitWriter w;
                if (count <= 128) {
                    emdtest::PutPlainLengths(w, lengths);
                } else {
                    emdtest::PutCodedLengths(w, lengths, runs);
                }
                w.Put(0x2B, 6);
                std::vector<uint8_t> bytes = w.Finish();
                std::vector<uint8_t> back(count, 99);
                cTbBitReader r;
                TbBitReaderStart(&r, bytes.data(), bytes.data() + bytes.size());
                ASSERT_EQ(ReadCodeLengths(&r, back.data(), int32_t(count)), 0u) << count << " " << round;
                EXPECT_TRUE(back == lengths) << count << " " << round;
                EXPECT_EQ(TbTakeBits(&r, 6), 0x2Bu) << "reader left after the last bit used";
            }
        }
    }
}

TEST(ReadCodeLengths, EmptyFlagClearsEveryLength) {
    std::vector<uint8_t> lengths(1024, 9);
    ASSERT_EQ(ReadLengths({0x80}, lengths), 0u);
    EXPECT_TRUE(std::all_of(lengths.begin(), lengths.end(), [](uint8_t l) { return l == 0; }));
}

TEST(ReadCodeLengths, RejectsRunsAndWidthsThatBreakTheDescription) {
    std::vector<uint8_t> ten(10);
    {  // plain form: width 6 lets a length of 40 through the field
        BitWriter w;
        w.Put(0, 1);
        w.Put(6, 5);
        w.Put(40, 6);
        EXPECT_EQ(ReadLengths(w.Finish(), ten), TbErrorCode(TB_SITE_CODE_TOO_LONG, TB_ERR_CORRUPT));
    }
    {  // plain form: a width of 31 with a value of 2^30 + 1 must not come back as length 1
        BitWriter w;
        w.Put(0, 1);
        w.Put(31, 5);
        w.Put((1u << 30) + 1, 31);
        EXPECT_EQ(ReadLengths(w.Finish(), ten), TbErrorCode(TB_SITE_CODE_TOO_LONG, TB_ERR_CORRUPT));
    }
    {  // plain form: a zero and 15 more zeros with 8 lengths left
        BitWriter w;
        w.Put(0, 1);
        w.Put(2, 5);
        w.Put(1, 2);
        w.Put(1, 2);
        w.Put(0, 2);
        w.Put(15, 4);
        EXPECT_EQ(ReadLengths(w.Finish(), ten), 114950u);
    }
    // Coded form: code A holds symbols 0 and 37 (a run of length 5), code B
    // the lone symbol 63 (run count 2^31 + 31 extra bits + 33).
    auto coded = [](uint32_t extra) {
        BitWriter w;
        w.Put(0, 1);
        std::vector<uint8_t> small(128, 0);
        small[0] = 1;
        small[37] = 1;
        small[64 + 63] = 1;
        emdtest::PutPlainLengths(w, small);
        w.Put(1, 1);  // A: symbol 37
        w.Put(extra, 31);
        return w.Finish();
    };
    std::vector<uint8_t> lengths(1024);
    // With 32-bit sums 2^31 + (2^31 - 1) + 33 would wrap to a valid-looking 32.
    EXPECT_EQ(ReadLengths(coded(0x7FFFFFFFu), lengths), 126726u);
    EXPECT_EQ(ReadLengths(coded(0), lengths), 126726u);
    {  // a short run that passes the last of 200 lengths
        BitWriter w;
        w.Put(0, 1);
        std::vector<uint8_t> small(128, 0);
        small[0] = 1;
        small[33] = 1;   // A: length 0 or a run of ones
        small[64 + 31] = 1;
        small[64 + 5] = 1;  // B: runs of 33 or 7
        emdtest::PutPlainLengths(w, small);
        for (int i = 0; i < 6; i++) w.Put(0x3, 2);  // 6 runs of 33 = 198 lengths
        w.Put(0x2, 2);                              // a run of 7 more
        std::vector<uint8_t> two(200);
        EXPECT_EQ(ReadLengths(w.Finish(), two), 126726u);
    }
    {  // a broken code A is the description's failure
        BitWriter w;
        w.Put(0, 1);
        std::vector<uint8_t> small(128, 0);
        small[0] = small[1] = small[2] = 1;
        emdtest::PutPlainLengths(w, small);
        EXPECT_EQ(ReadLengths(w.Finish(), lengths), 92422u);
    }
}

}  // namespace
