// Block decoder: hand-made blocks for each decoding rule and each failure.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <random>

#include "tests/tbcompress/emd_test_files.h"
#include "tests/tbcompress/emd_writer.h"

namespace {

using emdtest::EmdFile;
using emdtest::Literal;
using emdtest::Match;
using emdtest::Token;

// Slot 0 has distance 1, slot 1 distance 2, slot 4 distance 5 (the defaults).
constexpr uint32_t D1 = 0, D2 = 1, D5 = 4;

// Every symbol of the block code has a 10-bit code.
std::vector<uint8_t> FlatLengths() { return std::vector<uint8_t>(TB_HUFF_SYMBOLS, 10); }

// One file whose blocks are the given token lists under `lengths`; every
// block but the last decodes to blockSize bytes, the last to lastSize.
EmdFile FromTokens(const std::vector<std::vector<Token>>& blocks, uint32_t lastSize,
                   const std::vector<uint8_t>& lengths = FlatLengths(), uint32_t blockBits = 13) {
    EmdFile f;
    f.blockBits = blockBits;
    f.distances = emdtest::kDefaultDistances;
    emdtest::CanonicalCode code = emdtest::MakeCanonical(lengths);
    for (const auto& tokens : blocks) {
        emdtest::BitWriter w;
        emdtest::PutTokens(w, tokens, code);
        std::vector<uint8_t> bytes = w.Finish();
        if (bytes.empty()) bytes.push_back(0);
        f.sizeFields.push_back(uint32_t(bytes.size()) & ((1u << blockBits) - 1));
        f.blocks.push_back(bytes);
    }
    f.sizeFields.push_back(lastSize & ((1u << blockBits) - 1));
    emdtest::BitWriter d;
    emdtest::PutCodedLengths(d, lengths);
    f.description = d.Finish();
    return f;
}

// Reads a file's header and decodes single blocks into a fresh area.
struct Decoder {
    std::vector<uint8_t> bytes;
    emdtest::FileOwner file;
    emdtest::IndexOwner index;
    emdtest::DecoderOwner dec;
    std::vector<uint8_t> area;

    explicit Decoder(const std::vector<uint8_t>& b, uint32_t capacity = 8192) : bytes(b) {
        file.file = emdtest::OpenBytes(bytes);
        EXPECT_EQ(ReadCompressedHeader(&index.index, file.file), 0u);
        EXPECT_EQ(CreateDecoderContext(&dec.ctx, capacity), 0u);
    }
    uint32_t Read(uint32_t block) {
        area.assign(index.index->blockSize + TB_DECODER_SLACK, 0xEE);
        uint32_t code = DecoderInit(dec.ctx, area.data());
        return code ? code : DecoderReadBlock(dec.ctx, index.index, file.file, block);
    }
    uint32_t Decode(uint32_t block) {
        uint32_t code = Read(block);
        return code ? code : DecoderFinishBlock(dec.ctx, index.index, dec.ctx->decodedSize);
    }
    std::string Text(size_t n) const { return std::string(area.begin(), area.begin() + long(n)); }
};

TEST(BlockDecoder, MatchRules) {
    struct Case {
        const char* name;
        std::vector<Token> tokens;
        std::string expected;
    };
    const Case cases[] = {
        {"distance_1_length_10_repeats_a_byte", {Literal('x'), Match(D1, 10)}, std::string(11, 'x')},
        {"one_byte_match", {Literal('a'), Literal('b'), Match(D2, 1), Literal('c')}, "abac"},
        {"length_code_15_bit_1_is_17", {Literal('y'), Match(D1, 17)}, std::string(18, 'y')},
        {"overlapping_period_2", {Literal('a'), Literal('b'), Match(D2, 30)}, std::string(16, 'a').replace(0, 16, "abababababababab") + "abababababababab"},
        {"long_match_over_16_bytes_per_step", {Literal('1'), Literal('2'), Literal('3'), Literal('4'), Literal('5'), Match(D5, 100)}, ""},
    };
    for (const Case& c : cases) {
        std::string expected = c.expected;
        if (expected.empty())
            for (int i = 0; i < 105; i++) expected.push_back(char('1' + i % 5));
        Decoder d(FromTokens({c.tokens}, uint32_t(expected.size())).Bytes());
        ASSERT_EQ(d.Decode(0), 0u) << c.name;
        EXPECT_EQ(d.Text(expected.size()), expected) << c.name;
    }
}

TEST(BlockDecoder, ShortMatchesWriteFourBytes) {
    // A 1-byte match writes 4 bytes and keeps 1; the rest is overwritten by
    // what follows, or left in the slack past the block.
    Decoder d(FromTokens({{Literal('a'), Literal('b'), Match(D2, 1)}}, 3).Bytes());
    ASSERT_EQ(d.Decode(0), 0u);
    EXPECT_EQ(d.Text(6), "abab" "ab");
}

TEST(BlockDecoder, ExhaustedStreamReadsZeroBits) {
    // Five literals, then the stream ends: zero bits decode as the code's
    // all-zero symbol (literal 0) up to the block's end. With a context of
    // exactly the block's compressed size any load past it would be caught.
    EmdFile f = FromTokens({{Literal('z'), Literal('z'), Literal('z'), Literal('z'), Literal('z')}}, 100);
    Decoder d(f.Bytes(), uint32_t(f.blocks[0].size()));
    ASSERT_EQ(d.Decode(0), 0u);
    EXPECT_EQ(d.Text(100), std::string(5, 'z') + std::string(95, '\0'));

    // The same short stream after a stored block of 0xFF bytes has filled the
    // whole input buffer: the bytes left there from that block are not read.
    const std::vector<Token> five(5, Literal('z'));
    EmdFile two = FromTokens({five, five}, 100);
    two.blocks[0].assign(8192, 0xFF);
    two.sizeFields[0] = 0;  // 2^13: stored
    Decoder after(two.Bytes());
    ASSERT_EQ(after.Decode(0), 0u);
    ASSERT_EQ(after.Decode(1), 0u);
    EXPECT_EQ(after.Text(100), std::string(5, 'z') + std::string(95, '\0'));
}

TEST(BlockDecoder, EmptyAndOneSymbolCodes) {
    EmdFile empty = FromTokens({{}}, 50, std::vector<uint8_t>(TB_HUFF_SYMBOLS, 0));
    empty.blocks[0] = {0xFF, 0x12};
    empty.sizeFields[0] = 2;
    Decoder d(empty.Bytes(), 2);
    ASSERT_EQ(d.Decode(0), 0u);
    EXPECT_EQ(d.Text(50), std::string(50, '\0'));

    std::vector<uint8_t> lone(TB_HUFF_SYMBOLS, 0);
    lone['Q'] = 1;
    EmdFile one = FromTokens({{}}, 30, lone);
    Decoder q(one.Bytes());
    ASSERT_EQ(q.Decode(0), 0u);
    EXPECT_EQ(q.Text(30), std::string(30, 'Q'));
}

TEST(BlockDecoder, StoredBlocksAndBlockSizes) {
    std::vector<uint8_t> data(8192 + 300);
    std::mt19937 rng(4);
    for (auto& b : data) b = uint8_t(rng());
    emdtest::CompressOptions o;
    o.storeAll = true;
    Decoder d(emdtest::CompressToBytes(data, o));
    ASSERT_EQ(d.Read(1), 0u);
    EXPECT_EQ(d.dec.ctx->decodedSize, 300u);  // the last block
    EXPECT_EQ(d.dec.ctx->outPos, d.area.data() + 300);  // complete after the read
    ASSERT_EQ(DecoderFinishBlock(d.dec.ctx, d.index.index, 300), 0u);
    EXPECT_TRUE(std::equal(data.begin() + 8192, data.end(), d.area.begin()));
    EXPECT_EQ(d.area[300], 0xEE);
    ASSERT_EQ(d.Decode(0), 0u);
    EXPECT_EQ(d.dec.ctx->decodedSize, 8192u);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 8192, d.area.begin()));
}

TEST(BlockDecoder, PartialDecodeGoesOnWhereItStopped) {
    std::vector<Token> tokens = {Literal('a'), Literal('b'), Literal('c'), Match(D2, 40), Literal('d'), Match(D5, 3)};
    std::vector<uint8_t> bytes = FromTokens({tokens}, 47).Bytes();
    Decoder whole(bytes);
    ASSERT_EQ(whole.Decode(0), 0u);
    Decoder parts(bytes);
    ASSERT_EQ(parts.Read(0), 0u);
    ASSERT_EQ(DecoderFinishBlock(parts.dec.ctx, parts.index.index, 10), 0u);  // cuts the 40-byte match
    EXPECT_EQ(parts.dec.ctx->pendingLength, 33u);
    ASSERT_EQ(DecoderFinishBlock(parts.dec.ctx, parts.index.index, 47), 0u);
    EXPECT_EQ(parts.Text(47), whole.Text(47));
}

TEST(BlockDecoder, CorruptBlocks) {
    struct Case {
        const char* name;
        std::vector<Token> tokens;
        uint32_t decodedSize;
        uint32_t code;
    };
    const Case cases[] = {
        {"match_over_16_past_the_end", {Literal('a'), Match(D1, 20)}, 10, 229638},
        {"match_of_17_past_the_end", {Literal('a'), Match(D1, 17)}, 10, 229638},
        {"match_of_16_past_the_end", {Literal('a'), Match(D1, 16)}, 10, 229126},
        {"match_of_12_past_the_end", {Literal('a'), Match(D1, 12)}, 10, 229126},
        {"short_match_past_the_end", {Literal('a'), Match(D1, 4)}, 4, 229126},
        {"source_before_the_block", {Literal('a'), Match(D5, 3), Literal('b')}, 5,
         TbErrorCode(TB_SITE_BAD_SOURCE, TB_ERR_CORRUPT)},
        {"source_before_the_block_at_start", {Match(D1, 3)}, 3, TbErrorCode(TB_SITE_BAD_SOURCE, TB_ERR_CORRUPT)},
    };
    for (const Case& c : cases) {
        Decoder d(FromTokens({c.tokens}, c.decodedSize).Bytes());
        EXPECT_EQ(d.Decode(0), c.code) << c.name;
    }
}

TEST(BlockDecoder, AFailedBlockLeavesTheContextUsable) {
    std::vector<uint8_t> bytes =
        FromTokens({{Literal('a'), Match(D5, 3)}, {Literal('k'), Match(D1, 8191)}}, 8192).Bytes();
    Decoder d(bytes);
    EXPECT_EQ(d.Decode(0), TbErrorCode(TB_SITE_BAD_SOURCE, TB_ERR_CORRUPT));
    ASSERT_EQ(d.Decode(1), 0u);
    EXPECT_EQ(d.Text(8192), std::string(8192, 'k'));
}

TEST(BlockDecoder, ArgumentsAndReadFailures) {
    std::vector<uint8_t> bytes = FromTokens({{Literal('a'), Match(D1, 40)}, {Literal('b')}}, 1).Bytes();
    Decoder d(bytes);
    cTbDecoder* ctx = d.dec.ctx;
    const cTbBlockIndex* idx = d.index.index;
    EXPECT_EQ(DecoderInit(nullptr, d.area.data()), 206855u);
    EXPECT_EQ(CreateDecoderContext(nullptr, 8192), 211207u);
    // A fresh context has no output area yet.
    EXPECT_EQ(DecoderReadBlock(ctx, idx, d.file.file, 0), 216327u);
    EXPECT_EQ(DecoderFinishBlock(ctx, idx, 1), 226311u);
    EXPECT_EQ(d.Read(2), 217095u);  // block == blockCount
    EXPECT_EQ(d.Read(0), 0u);
    EXPECT_EQ(DecoderFinishBlock(ctx, idx, 0), 227079u);
    EXPECT_EQ(DecoderFinishBlock(ctx, idx, 8193), 227079u);
    EXPECT_EQ(DecoderFinishBlock(nullptr, idx, 1), 226311u);
    EXPECT_EQ(DecoderReadBlock(nullptr, idx, d.file.file, 0), 216327u);
    ctx->magic = 0;  // a dead context
    EXPECT_EQ(DecoderReadBlock(ctx, idx, d.file.file, 0), 216327u);
    EXPECT_EQ(DecoderFinishBlock(ctx, idx, 1), 226311u);
    // A failed read leaves nothing to finish.
    EXPECT_EQ(d.Read(0), 0u);
    EXPECT_EQ(d.Read(5), 217095u);
    EXPECT_EQ(DecoderFinishBlock(ctx, idx, 1), 227079u);

    // Compressed bytes beyond the input buffer.
    Decoder small(bytes, 2);
    EXPECT_EQ(small.Read(0), TbErrorCode(TB_SITE_BLOCK_TOO_BIG, TB_ERR_CORRUPT));
    // A truncated file: the last block cannot be read whole.
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 1);
    Decoder truncated(cut);
    EXPECT_EQ(truncated.Read(1), 219906u);
    EXPECT_EQ(truncated.Read(0), 0u);
    // A stream that cannot seek.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    FILE* pipeIn = fdopen(fds[0], "rb");
    EXPECT_EQ(DecoderInit(ctx, d.area.data()), 0u);
    EXPECT_EQ(DecoderReadBlock(ctx, idx, pipeIn, 0), 219394u);
    std::fclose(pipeIn);
    close(fds[1]);
}

TEST(BlockDecoder, SeeksBeyondTwoGigabytes) {
    // 393217 stored blocks: the last starts past 3 GB. The file is sparse;
    // only its header and last block hold bytes.
    EmdFile f;
    const uint32_t blocks = 393217;
    f.blocks.resize(blocks);
    f.sizeFields.assign(blocks + 1, 0);
    f.distances = emdtest::kDefaultDistances;
    f.description = {0x80};
    std::vector<uint8_t> header = f.Bytes();
    emdtest::FileOwner file{std::tmpfile()};
    ASSERT_NE(file.file, nullptr);
    ASSERT_EQ(std::fwrite(header.data(), 1, header.size(), file.file), header.size());
    const uint64_t last = header.size() + uint64_t(blocks - 1) * 8192;
    ASSERT_GT(last, uint64_t(3) << 30);
    std::vector<uint8_t> tail(8192);
    for (size_t i = 0; i < tail.size(); i++) tail[i] = uint8_t(i * 7);
    if (fseeko(file.file, off_t(last), SEEK_SET) != 0 || std::fwrite(tail.data(), 1, 8192, file.file) != 8192)
        GTEST_SKIP() << "no room for a sparse 3 GB file";
    std::fflush(file.file);
    std::rewind(file.file);
    emdtest::IndexOwner idx;
    ASSERT_EQ(ReadCompressedHeader(&idx.index, file.file), 0u);
    EXPECT_EQ(idx.index->blockOffsets[blocks - 1], last);
    emdtest::DecoderOwner dec;
    ASSERT_EQ(CreateDecoderContext(&dec.ctx, 8192), 0u);
    std::vector<uint8_t> area(8192 + TB_DECODER_SLACK);
    ASSERT_EQ(DecoderInit(dec.ctx, area.data()), 0u);
    ASSERT_EQ(DecoderReadBlock(dec.ctx, idx.index, file.file, blocks - 1), 0u);
    ASSERT_EQ(DecoderFinishBlock(dec.ctx, idx.index, 8192), 0u);
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), area.begin()));
}

}  // namespace
