// Header CRC and bit reader.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "tablebase/emd.h"
#include "tests/tbcompress/emd_writer.h"

namespace {

TEST(TbCrc, KnownValues) {
    const uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(TbCrcUpdate(abc, 3, 0), 0xCADBBEC2u);
    EXPECT_EQ(TbCrcUpdate(abc, 0, 0), 0u);
    // Continuing a CRC equals one pass over the joined bytes.
    EXPECT_EQ(TbCrcUpdate(abc + 1, 2, TbCrcUpdate(abc, 1, 0)), 0xCADBBEC2u);
}

TEST(TbCrc, TableIsTheCommonTableReadAtTheComplementedIndex) {
    InitTbCrcTable();
    ASSERT_TRUE(tbCrcTableBuilt);
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        EXPECT_EQ(tbCrcTable[i ^ 255], c) << i;
    }
}

TEST(TbCrc, SixteenByteLoopAgreesWithBytewiseUpdate) {
    std::mt19937 rng(7);
    std::vector<uint8_t> data(300);
    for (auto& b : data) b = uint8_t(rng());
    InitTbCrcTable();
    for (uint32_t len : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 300u}) {
        uint32_t slow = 0x12345678u;
        for (uint32_t i = 0; i < len; i++) slow = (slow >> 8) ^ tbCrcTable[(slow ^ data[i]) & 255];
        EXPECT_EQ(TbCrcUpdate(data.data(), len, 0x12345678u), slow) << len;
    }
}

// A heap buffer of exactly the stream's bytes, so that AddressSanitizer
// sees any load past them.
std::unique_ptr<uint8_t[]> Exact(const std::vector<uint8_t>& bytes) {
    std::unique_ptr<uint8_t[]> p(new uint8_t[bytes.size() ? bytes.size() : 1]);
    if (!bytes.empty()) std::memcpy(p.get(), bytes.data(), bytes.size());
    return p;
}

TEST(TbBitReader, FieldsOfMixedWidthsComeBackInOrder) {
    std::mt19937 rng(3);
    std::vector<std::pair<uint32_t, uint32_t>> fields;
    emdtest::BitWriter w;
    for (int i = 0; i < 2000; i++) {
        uint32_t bits = rng() % 33;
        uint32_t value = bits == 32 ? uint32_t(rng()) : uint32_t(rng()) & ((1u << bits) - 1);
        fields.push_back({bits, value});
        w.Put(value, bits);
    }
    std::vector<uint8_t> bytes = w.Finish();
    auto buf = Exact(bytes);
    cTbBitReader r;
    TbBitReaderStart(&r, buf.get(), buf.get() + bytes.size());
    for (auto [bits, value] : fields) {
        ASSERT_EQ(TbTakeWideBits(&r, bits), value) << bits;
        ASSERT_GE(r.bitCount, 1);  // at least 17 bits stay buffered
    }
    EXPECT_EQ(r.overrun, 1u);  // the look-ahead asked for bytes past the last field
}

TEST(TbBitReader, BitsPastTheEndReadAsZeroWithoutLoadingThem) {
    for (size_t size : {0u, 1u, 2u, 3u, 5u}) {
        std::vector<uint8_t> bytes(size, 0xFF);
        auto buf = Exact(bytes);
        cTbBitReader r;
        TbBitReaderStart(&r, buf.get(), buf.get() + size);
        for (size_t i = 0; i < size * 8; i++) ASSERT_EQ(TbTakeBits(&r, 1), 1u) << size;
        for (int i = 0; i < 200; i++) ASSERT_EQ(TbTakeBits(&r, 16), 0u) << size;
        EXPECT_EQ(r.next, buf.get() + size);
        EXPECT_EQ(r.overrun, 1u);
    }
}

TEST(TbBitReader, NoOverrunWhileTheBytesLast) {
    std::vector<uint8_t> bytes(8, 0xA5);
    auto buf = Exact(bytes);
    cTbBitReader r;
    TbBitReaderStart(&r, buf.get(), buf.get() + 8);
    // The first 4 bytes are loaded at the start; each take of 16 loads 2 more.
    EXPECT_EQ(TbTakeBits(&r, 16), 0xA5A5u);  // loads bytes 4 and 5
    EXPECT_EQ(TbTakeBits(&r, 16), 0xA5A5u);  // loads bytes 6 and 7
    EXPECT_EQ(TbTakeBits(&r, 0), 0u);
    EXPECT_EQ(r.overrun, 0u);
    EXPECT_EQ(TbTakeBits(&r, 16), 0xA5A5u);  // would load bytes 8 and 9
    EXPECT_EQ(r.overrun, 1u);
    EXPECT_EQ(TbTakeBits(&r, 16), 0xA5A5u);
    EXPECT_EQ(TbTakeBits(&r, 16), 0u);
}

}  // namespace
