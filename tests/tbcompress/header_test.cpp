// Header reader: the block index of valid files, and every failure code on
// crafted broken files.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "tests/tbcompress/emd_test_files.h"
#include "tests/tbcompress/emd_writer.h"

namespace {

using emdtest::EmdFile;

// Positions where i % 97 is below 60 hold i / 300, which gives runs that change every 300 bytes;
// the others hold random values from 0 to 3. The seed is fixed, so every call returns the same
// bytes and the files compress the same way.
std::vector<uint8_t> SampleData(size_t size) {
    std::vector<uint8_t> v(size);
    std::mt19937 rng(9);
    for (size_t i = 0; i < size; i++) v[i] = (i % 97 < 60) ? uint8_t(i / 300) : uint8_t(rng() % 4);
    return v;
}

// The out pointer is first set to a non-null value, so a failing read that leaves it as it was
// fails the check. On success the index is handed to the caller, who must free it, or it is freed
// here.
uint32_t ReadHeader(const std::vector<uint8_t>& bytes, cTbBlockIndex** index = nullptr) {
    emdtest::FileOwner f{emdtest::OpenBytes(bytes)};
    cTbBlockIndex* local = reinterpret_cast<cTbBlockIndex*>(&f);  // must be cleared on failure
    uint32_t code = ReadCompressedHeader(&local, f.file);
    if (code) {
        EXPECT_EQ(local, nullptr);
    }
    if (index) {
        *index = local;
    } else {
        FreeTbBlockIndex(local);
    }
    return code;
}

// Writes v big-endian at the offset, in the same byte order as the header fields.
void PutBe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// 3 * 8192 + 100 bytes make three full blocks and one of 100 bytes. The entry count with true is
// half the decoded length: 24676 / 2 = 12338 = 3 * 4096 + 50. The index has blockCount + 1
// offsets. Each offset adds the previous block's compressed size to the header length, and the
// last one equals the file size. The distances are read back negated.
TEST(ReadCompressedHeader, BuildsTheBlockIndex) {
    std::vector<uint8_t> data = SampleData(8192 * 3 + 100);
    EmdFile f = emdtest::Compress(data);
    std::vector<uint8_t> bytes = f.Bytes();
    emdtest::FileOwner file{emdtest::OpenBytes(bytes)};
    emdtest::IndexOwner idx;
    ASSERT_EQ(ReadCompressedHeader(&idx.index, file.file), 0u);
    const cTbBlockIndex& x = *idx.index;
    EXPECT_EQ(ftello(file.file), off_t(f.HeaderLength()));  // left just after the header
    EXPECT_EQ(x.blockCount, 4u);
    EXPECT_EQ(x.blockSize, 8192u);
    EXPECT_EQ(x.lastBlockSize, 100u);
    EXPECT_EQ(TbDecodedLength(&x), data.size());
    EXPECT_EQ(TbCompressedEntryCount(&x, true), 3u * 4096 + 50);
    uint32_t at = f.HeaderLength();
    for (uint32_t b = 0; b < 4; b++) {
        EXPECT_EQ(x.blockOffsets[b], at);
        at += uint32_t(f.blocks[b].size());
    }
    EXPECT_EQ(x.blockOffsets[4], bytes.size());
    for (uint32_t s = 0; s < TB_DISTANCE_SLOTS; s++) EXPECT_EQ(x.distances[s], -int32_t(f.distances[s]));
}

// Two stored blocks of 8192 give three size fields: one compressed size for each block and one
// decoded size for the last block. Each is written as 0, and each must read back as 8192.
TEST(ReadCompressedHeader, ZeroSizeFieldsMeanAWholeBlock) {
    // A stored block has compressed size 2^L (written 0); a full last block
    // has decoded size 2^L (written 0).
    emdtest::CompressOptions stored;
    stored.storeAll = true;
    EmdFile f = emdtest::Compress(SampleData(8192 * 2), stored);
    ASSERT_EQ(f.sizeFields, (std::vector<uint32_t>{0, 0, 0}));
    cTbBlockIndex* index = nullptr;
    ASSERT_EQ(ReadHeader(f.Bytes(), &index), 0u);
    EXPECT_EQ(index->lastBlockSize, 8192u);
    EXPECT_EQ(index->blockOffsets[1] - index->blockOffsets[0], 8192u);
    FreeTbBlockIndex(index);
}

// 70000 bytes at 2^16 per block make two blocks.
TEST(ReadCompressedHeader, LargeBlockSizesPassTheReader) {
    emdtest::CompressOptions o;
    o.blockBits = 16;
    cTbBlockIndex* index = nullptr;
    ASSERT_EQ(ReadHeader(emdtest::CompressToBytes(SampleData(70000), o), &index), 0u);
    EXPECT_EQ(index->blockSize, 65536u);  // registration rejects it, not the reader
    FreeTbBlockIndex(index);
}

// A changed unused field passes because the writer recomputes the header CRC. Flipping byte 68
// without recomputing it gives the same code as the header_crc case.
TEST(ReadCompressedHeader, UnusedBytesAreCoveredOnlyByTheCrc) {
    EmdFile f = emdtest::Compress(SampleData(5000));
    f.unused = 0xBEEF;
    EXPECT_EQ(ReadHeader(f.Bytes()), 0u);
    std::vector<uint8_t> bytes = emdtest::Compress(SampleData(5000)).Bytes();
    bytes[68] ^= 1;
    EXPECT_EQ(ReadHeader(bytes), 182790u);
}

// Match symbols start at 256, with 32 symbols for each distance slot. A zero distance passes in
// slot 23, which no symbol of this code uses, and fails in slot 0, which the code uses.
TEST(ReadCompressedHeader, ZeroDistanceOnlyWhereTheCodeCanUseIt) {
    std::vector<uint8_t> data = SampleData(900);  // too short for slot 23 (distance 1024)
    emdtest::CompressOptions o;
    std::vector<uint8_t> lengths = emdtest::BlockCodeLengths(data, o);
    auto slotUsed = [&](uint32_t s) {
        for (uint32_t c = 0; c < 32; c++)
            if (lengths[256 + s * 32 + c]) return true;
        return false;
    };
    ASSERT_FALSE(slotUsed(23));
    ASSERT_TRUE(slotUsed(0));
    EmdFile f = emdtest::Compress(data, o);
    f.distances[23] = 0;
    EXPECT_EQ(ReadHeader(f.Bytes()), 0u);
    f.distances[0] = 0;
    EXPECT_EQ(ReadHeader(f.Bytes()), TbErrorCode(TB_SITE_ZERO_DISTANCE, TB_ERR_CORRUPT));
}

// end is 80 fixed bytes plus 8 bytes of CRCs for each of two blocks, plus three size fields and
// the distances at 13 bits each, rounded up to whole bytes.
TEST(ReadCompressedHeader, BlockCrcsAndSizesMustEndBeforeTheHeaderCrc) {
    // A one-block file whose block count is then raised to 2: the CRC pairs
    // and S1 of two blocks end at byte `end`. The gap bytes set the header
    // length so that they end exactly at the header CRC, or one byte into it.
    const uint64_t end = 80 + 8 * 2 + ((2 + 1 + TB_DISTANCE_SLOTS) * 13 + 7) / 8;
    auto withGap = [](size_t gap) {
        EmdFile f;
        f.blocks = {std::vector<uint8_t>(8192, 7)};
        f.sizeFields = {0, 0};
        f.distances = emdtest::kDefaultDistances;
        f.description = {0x80};  // empty code
        f.gap.assign(gap, 0);
        return f;
    };
    // Each gap byte adds one byte to the header. With gap = fits the header ends at end + 4, so
    // its 4-byte CRC starts exactly at end. With fits - 1 the fields run one byte into it.
    const uint64_t fits = end + 4 - withGap(0).HeaderLength();
    ASSERT_GE(fits, 1u);
    for (uint64_t gap : {fits - 1, fits}) {
        EmdFile f = withGap(size_t(gap));
        std::vector<uint8_t> bytes = f.Bytes();
        // Sets the block count to 2 after writing and recomputes the CRC, so only the field-fit
        // check can fail.
        PutBe32(bytes, 72, 2);
        emdtest::FixHeaderCrc(bytes);
        const uint32_t code = ReadHeader(bytes);
        if (gap < fits) {
            EXPECT_EQ(code, TbErrorCode(TB_SITE_BLOCK_COUNT, TB_ERR_CORRUPT)) << "one byte into the CRC";
        } else {
            EXPECT_NE(TbErrorSite(code), TB_SITE_BLOCK_COUNT) << "ends right before the CRC";
        }
    }
}

struct BrokenHeader {
    const char* name;
    std::function<std::vector<uint8_t>()> make;
    uint32_t code;
};

std::vector<uint8_t> Valid() { return emdtest::Compress(SampleData(20000)).Bytes(); }

EmdFile ValidParts() { return emdtest::Compress(SampleData(20000)); }

// Cases that change the header length, or that target the CRC itself, pass false and keep the
// stale CRC.
std::vector<uint8_t> Patched(std::function<void(std::vector<uint8_t>&)> patch, bool fixCrc = true) {
    std::vector<uint8_t> b = Valid();
    patch(b);
    if (fixCrc) emdtest::FixHeaderCrc(b);
    return b;
}

// Keeps a valid file's other parts and replaces only its code description with the bits that put
// writes.
std::vector<uint8_t> WithDescription(std::function<void(emdtest::BitWriter&)> put) {
    EmdFile f = ValidParts();
    emdtest::BitWriter w;
    put(w);
    f.description = w.Finish();
    return f.Bytes();
}

TEST(ReadCompressedHeader, EveryBrokenHeaderFailsWithItsCode) {
    const BrokenHeader cases[] = {
        {"shorter_than_80_bytes", [] { auto b = Valid(); b.resize(79); return b; }, 174338},
        {"empty_file", [] { return std::vector<uint8_t>{}; }, 174338},
        {"other_banner", [] { return Patched([](auto& b) { b[10] = 'X'; }); }, 175106},
        {"banner_without_trailing_zeros", [] { return Patched([](auto& b) { b[63] = 1; }); }, 175106},
        {"block_bits_17", [] { return Patched([](auto& b) { b[70] = 17; }); }, 177414},
        {"header_length_83", [] { return Patched([](auto& b) { PutBe32(b, 64, 83); }, false); }, 177414},
        {"header_length_negative", [] { return Patched([](auto& b) { PutBe32(b, 64, 0x80000000u); }, false); }, 177414},
        {"slot_count_23", [] { return Patched([](auto& b) { b[71] = 23; }); }, 178182},
        {"format_tag", [] { return Patched([](auto& b) { PutBe32(b, 76, 0x004001F6); }); }, 178950},
        {"no_blocks",
         [] {
             // With the blocks gone, only the one size field for the last block's decoded size
             // remains.
             EmdFile f = ValidParts();
             f.blocks.clear();
             f.blockCrcs.clear();
             f.sizeFields = {5};
             return f.Bytes();
         },
         TbErrorCode(TB_SITE_BLOCK_COUNT, TB_ERR_CORRUPT)},
        {"block_count_past_header", [] { return Patched([](auto& b) { PutBe32(b, 72, 0x10000000u); }); },
         TbErrorCode(TB_SITE_BLOCK_COUNT, TB_ERR_CORRUPT)},
        {"block_count_max", [] { return Patched([](auto& b) { PutBe32(b, 72, 0xFFFFFFFFu); }); },
         TbErrorCode(TB_SITE_BLOCK_COUNT, TB_ERR_CORRUPT)},
        {"file_shorter_than_header", [] { auto b = Valid(); b.resize(200); return b; }, 180994},
        {"header_length_2gb", [] { return Patched([](auto& b) { PutBe32(b, 64, 0x7FFFFFF0u); }, false); }, 180994},
        {"header_crc", [] { return Patched([](auto& b) { b[90] ^= 0x40; }, false); }, 182790},
        {"description_run_passes_the_end",
         [] {
             return WithDescription([](emdtest::BitWriter& w) {
                 w.Put(0, 1);
                 std::vector<uint8_t> small(128, 0);
                 small[0] = small[37] = small[64 + 63] = 1;
                 emdtest::PutPlainLengths(w, small);
                 w.Put(1, 1);
                 w.Put(0, 31);
             });
         },
         197382},
        {"description_runs_past_the_header",
         [] {
             // The description needs about 1024 bits but is cut to 40 bytes (320 bits), and the
             // gap is removed, so reading it goes past the header's end.
             EmdFile f = ValidParts();
             std::vector<uint8_t> lengths(1024, 0);
             lengths[1022] = lengths[1023] = 1;
             emdtest::BitWriter w;
             emdtest::PutCodedLengths(w, lengths, false);  // about 1024 bits
             f.description = w.Finish();
             f.description.resize(40);
             f.gap.clear();
             return f.Bytes();
         },
         TbErrorCode(TB_SITE_HEADER_OVERRUN, TB_ERR_CORRUPT)},
        {"block_code_incomplete",
         [] {
             // Three codes of length 1 cannot form a prefix code, because only two one-bit codes
             // exist.
             return WithDescription([](emdtest::BitWriter& w) {
                 std::vector<uint8_t> lengths(1024, 0);
                 lengths[3] = lengths[500] = lengths[900] = 1;
                 emdtest::PutCodedLengths(w, lengths);
             });
         },
         199174},
        {"blocks_end_past_4gb",
         [] {
             // 65537 blocks, each taken as 2^16 bytes from its zero size field, reach 2^32 + 2^16,
             // past any 32-bit offset. There is one size field for each block plus one for the
             // last block's decoded size.
             EmdFile f;
             f.blockBits = 16;
             f.blocks.resize(65537);  // 65537 blocks of 2^16 bytes
             f.sizeFields.assign(65538, 0);
             f.distances.fill(1);
             f.description = {0x80};  // empty code
             return f.Bytes();
         },
         TbErrorCode(TB_SITE_OFFSET_RANGE, TB_ERR_CORRUPT)},
    };
    // Each case builds its bytes when it is checked, so no case sees another's edits.
    for (const BrokenHeader& c : cases) EXPECT_EQ(ReadHeader(c.make()), c.code) << c.name;
}

// A null out pointer gets its own code.
TEST(ReadCompressedHeader, NullArgumentsAndOnlyTheFirstFailure) {
    emdtest::FileOwner f{emdtest::OpenBytes(Valid())};
    EXPECT_EQ(ReadCompressedHeader(nullptr, f.file), 172551u);
    // Several faults at once: the checks run in the format's order.
    std::vector<uint8_t> b = Valid();
    // Block bits 20, slot count 3 and tag 0 are all wrong. The first one in the format's order is
    // reported, and the stale CRC is checked later than any of them.
    b[70] = 20;
    b[71] = 3;
    PutBe32(b, 76, 0);
    EXPECT_EQ(ReadHeader(b), 177414u);
    // With block bits back at 13, the slot count is now the first fault.
    b[70] = 13;
    EXPECT_EQ(ReadHeader(b), 178182u);
}

// The content key is what a whole read finds in the index: the stored header
// CRC and the block count, of any file that passes the header checks; a file
// whose key cannot be read fails as a short read, never past its end.
TEST(ReadCompressedKey, MatchesTheIndexOrFailsAsAShortRead) {
    struct cCase {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t code;  // 0: the key matches the whole read's index
    };
    // h is the header length of Valid()'s file, because the same data compresses the same way.
    const std::vector<uint8_t> valid = Valid();
    const uint32_t h = emdtest::Compress(SampleData(20000)).HeaderLength();
    const cCase cases[] = {
        {"compressed", valid, 0},
        {"stored, one short block", emdtest::CompressToBytes(SampleData(100), {.storeAll = true}), 0},
        {"other data of the same size", emdtest::CompressToBytes(std::vector<uint8_t>(20000, 7)), 0},
        {"no fixed fields", std::vector<uint8_t>(valid.begin(), valid.begin() + 79), TbErrorCode(681, TB_ERR_READ)},
        {"another banner", Patched([](std::vector<uint8_t>& b) { b[3] ^= 1; }), TbErrorCode(684, TB_ERR_READ)},
        {"a header length below its fields", Patched([](std::vector<uint8_t>& b) { PutBe32(b, 64, 83); }),
         TbErrorCode(693, TB_ERR_CORRUPT)},
        {"cut inside its header CRC", std::vector<uint8_t>(valid.begin(), valid.begin() + h - 1),
         TbErrorCode(707, TB_ERR_READ)},
        {"a header length past the file", Patched([](std::vector<uint8_t>& b) { PutBe32(b, 64, 0x7FFFFFFF); }),
         TbErrorCode(707, TB_ERR_READ)},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.what);
        emdtest::FileOwner f{emdtest::OpenBytes(c.bytes)};
        uint32_t crc = 0, blocks = 0;
        EXPECT_EQ(ReadCompressedKey(f.file, &crc, &blocks), c.code);
        // For a failing case, only the code is checked.
        if (c.code != 0) continue;
        cTbBlockIndex* index = nullptr;
        ASSERT_EQ(ReadHeader(c.bytes, &index), 0u);
        EXPECT_EQ(crc, index->headerCrc);
        EXPECT_EQ(blocks, index->blockCount);
        // The combined key is never zero for a valid file.
        EXPECT_NE(uint64_t(crc) << 32 | blocks, 0u);
        FreeTbBlockIndex(index);
    }
    // Two tables of one size and layout differ in their keys: the header CRC
    // covers the blocks' CRCs.
    const auto Key = [](const std::vector<uint8_t>& bytes) {
        emdtest::FileOwner f{emdtest::OpenBytes(bytes)};
        uint32_t crc = 0, blocks = 0;
        EXPECT_EQ(ReadCompressedKey(f.file, &crc, &blocks), 0u);
        return uint64_t(crc) << 32 | blocks;
    };
    // One flipped bit in stored blocks changes that block's CRC, and so the header CRC, while the
    // size and layout stay the same.
    std::vector<uint8_t> other = SampleData(20000);
    other[12345] ^= 1;
    EXPECT_NE(Key(emdtest::CompressToBytes(SampleData(20000), {.storeAll = true})),
              Key(emdtest::CompressToBytes(other, {.storeAll = true})));
    // All-null arguments return the argument error without reading anything.
    EXPECT_EQ(ReadCompressedKey(nullptr, nullptr, nullptr), TbErrorCode(674, TB_ERR_ARGUMENT));
}

}  // namespace
