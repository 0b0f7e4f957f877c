// Block decoder of the compressed table files: reads one block's bytes and
// turns them into the block's decoded bytes, either by copying a stored
// block or by running the LZ77 decoder over the file's Huffman code.
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tablebase/emd.h"
#include "tablebase/emd_bits.h"

// Null until the engine creates a context; the block cache reports a compressed block as
// unavailable while it is null.
cTbDecoder* tbDecoder = nullptr;

namespace {

constexpr uint32_t SITE_INIT_NULL = 808;
constexpr uint32_t SITE_CREATE_NULL = 825;
constexpr uint32_t SITE_CREATE_MEMORY = 828;
constexpr uint32_t SITE_READ_CONTEXT = 845;
constexpr uint32_t SITE_READ_BLOCK = 848;
constexpr uint32_t SITE_SEEK = 857;
constexpr uint32_t SITE_SHORT_READ = 859;
constexpr uint32_t SITE_FINISH_CONTEXT = 884;
constexpr uint32_t SITE_FINISH_LENGTH = 887;
constexpr uint32_t SITE_PAST_END = 895;
constexpr uint32_t SITE_MATCH_PAST_END = 897;

// A context is usable only with the magic set and an output area attached, so one made by
// CreateDecoderContext is refused by DecoderReadBlock and DecoderFinishBlock until DecoderInit
// gives it a buffer.
bool Live(const cTbDecoder* ctx) { return ctx != nullptr && ctx->magic == TB_DECODER_MAGIC && ctx->outBuf != nullptr; }

// Copies a match of `length` bytes in ascending order, so that a source that
// overlaps the destination repeats its last `distance` bytes.
inline void CopyMatch(uint8_t* out, const uint8_t* src, uint32_t length, uint32_t distance) {
    // At a distance of 16 or more, each 16-byte chunk's source ends before its destination begins,
    // so memcpy never sees overlap.
    if (distance >= 16) {
        while (length >= 16) {
            std::memcpy(out, src, 16);
            out += 16;
            src += 16;
            length -= 16;
        }
        std::memcpy(out, src, length);
    } else {
        // Byte by byte, each byte may read one written earlier in this copy: a distance of 2 over
        // "ab" gives "ababab".
        for (uint32_t i = 0; i < length; i++) out[i] = src[i];
    }
}

}  // namespace

uint32_t CreateDecoderContext(cTbDecoder** out, uint32_t capacity) {
    if (out == nullptr) return TbErrorCode(SITE_CREATE_NULL, TB_ERR_ARGUMENT);
    *out = nullptr;
    // The header and the input buffer share one block, so a single free releases both; only the
    // header part is zeroed.
    auto* ctx = static_cast<cTbDecoder*>(std::malloc(sizeof(cTbDecoder) + size_t(capacity)));
    if (ctx == nullptr) return TbErrorCode(SITE_CREATE_MEMORY, TB_ERR_MEMORY);
    std::memset(ctx, 0, sizeof(cTbDecoder));
    ctx->capacity = capacity;
    DecoderInit(ctx, nullptr);
    *out = ctx;
    return 0;
}

void FreeDecoderContext(cTbDecoder* ctx) { std::free(ctx); }

uint32_t DecoderInit(cTbDecoder* ctx, uint8_t* outBuf) {
    if (ctx == nullptr) return TbErrorCode(SITE_INIT_NULL, TB_ERR_ARGUMENT);
    ctx->outBuf = outBuf;
    ctx->outPos = outBuf;
    ctx->decodedSize = 0;
    ctx->compressedSize = 0;
    ctx->matchSource = nullptr;
    ctx->pendingLength = 0;
    ctx->badSource = 0;
    // The input buffer starts right after the header fields in the same allocation.
    ctx->inBuf = reinterpret_cast<uint8_t*>(ctx + 1);
    ctx->magic = TB_DECODER_MAGIC;
    return 0;
}

uint32_t DecoderReadBlock(cTbDecoder* ctx, const cTbBlockIndex* index, FILE* file, uint32_t block) {
    if (!Live(ctx) || index == nullptr || file == nullptr) return TbErrorCode(SITE_READ_CONTEXT, TB_ERR_ARGUMENT);
    // Until this block is read whole, the context holds no block to finish.
    ctx->decodedSize = 0;
    ctx->outPos = ctx->outBuf;
    ctx->pendingLength = 0;
    ctx->matchSource = nullptr;
    ctx->badSource = 0;
    if (block >= index->blockCount) return TbErrorCode(SITE_READ_BLOCK, TB_ERR_ARGUMENT);

    // Only the last block uses lastBlockSize; every earlier block decodes to blockSize.
    const uint32_t decodedSize = (block == index->blockCount - 1) ? index->lastBlockSize : index->blockSize;
    const uint32_t compressedSize = index->blockOffsets[block + 1] - index->blockOffsets[block];
    if (compressedSize > ctx->capacity) return TbErrorCode(TB_SITE_BLOCK_TOO_BIG, TB_ERR_CORRUPT);

    // 64-bit seek: offsets run up to 4 GB.
    if (fseeko(file, off_t(index->blockOffsets[block]), SEEK_SET) != 0) return TbErrorCode(SITE_SEEK, TB_ERR_READ);
    if (std::fread(ctx->inBuf, 1, compressedSize, file) != compressedSize)
        return TbErrorCode(SITE_SHORT_READ, TB_ERR_READ);

    ctx->compressedSize = compressedSize;
    ctx->decodedSize = decodedSize;
    // Equal compressed and decoded sizes mark a stored block. outPos is left at its end, so the
    // decode run by DecoderFinishBlock stops at once.
    if (compressedSize == decodedSize) {  // stored block
        std::memcpy(ctx->outBuf, ctx->inBuf, decodedSize);
        ctx->outPos = ctx->outBuf + decodedSize;
    }
    return 0;
}

uint32_t DecoderFinishBlock(cTbDecoder* ctx, const cTbBlockIndex* index, uint32_t length) {
    if (!Live(ctx) || index == nullptr) return TbErrorCode(SITE_FINISH_CONTEXT, TB_ERR_ARGUMENT);
    if (length == 0 || length > ctx->decodedSize) return TbErrorCode(SITE_FINISH_LENGTH, TB_ERR_ARGUMENT);

    DecodeLzBlock(index, ctx, ctx->outBuf + length);

    const size_t produced = size_t(ctx->outPos - ctx->outBuf);
    // A produced size below decodedSize is accepted, because a caller may finish only the first
    // `length` bytes. At decodedSize, a match still pending would have run past the block.
    if (produced >= ctx->decodedSize) {
        if (produced > ctx->decodedSize) return TbErrorCode(SITE_PAST_END, TB_ERR_CORRUPT);
        if (ctx->pendingLength != 0) return TbErrorCode(SITE_MATCH_PAST_END, TB_ERR_CORRUPT);
    }
    if (ctx->badSource) return TbErrorCode(TB_SITE_BAD_SOURCE, TB_ERR_CORRUPT);
    return 0;
}

void DecodeLzBlock(const cTbBlockIndex* index, cTbDecoder* ctx, uint8_t* end) {
    uint8_t* out = ctx->outPos;
    if (out >= end || ctx->badSource) return;
    uint8_t* const base = ctx->outBuf;
    const uint8_t* src = ctx->matchSource;

    cTbBitReader r;
    // An output position still at the start means a fresh block, so the reader begins at the first
    // compressed byte.
    if (out == base) {
        tbemd::Start(r, ctx->inBuf, ctx->inBuf + ctx->compressedSize);
    } else {
        // Going on with a block decoded in part: the stream and any cut match
        // continue where they stopped.
        r = ctx->reader;
        if (ctx->pendingLength != 0) {
            uint32_t length = ctx->pendingLength;
            size_t room = size_t(end - out);
            uint32_t take = length > room ? uint32_t(room) : length;
            // The distance is recovered as out - src, the gap the cut match had when it stopped.
            CopyMatch(out, src, take, uint32_t(out - src));
            out += take;
            src += take;
            ctx->pendingLength = length - take;
        }
    }

    const int16_t* table = index->decodeTable;
    const int32_t* distances = index->distances;
    // This is nonzero only when the resumed copy filled all the room, in which case the loop below
    // does not run.
    uint32_t pending = ctx->pendingLength;
    uint32_t bad = 0;
    while (out < end) {
        uint32_t symbol = tbemd::DecodeSymbol(r, table, TB_HUFF_ROOT_BITS);
        if (symbol < 256) {
            *out++ = uint8_t(symbol);
            continue;
        }
        const uint32_t s = symbol - 256;
        const uint32_t c = s & 31;
        // The source is checked as a number before it becomes a pointer.
        const uint32_t distance = uint32_t(-int64_t(distances[s >> 5]));
        // A distance of zero, or one reaching before the output area, sets badSource instead of
        // forming a pointer. DecoderFinishBlock turns that into a corrupt-block error.
        if (distance == 0 || distance > size_t(out - base)) {
            bad = 1;
            break;
        }
        src = out - distance;
        // The four single-byte copies go in ascending order, so a distance of 1 still repeats one
        // byte. Up to 3 bytes past the match are written; the slack covers them.
        if (c < 4) {  // 1 to 4 bytes: always write 4, keep c + 1
            out[0] = src[0];
            out[1] = src[1];
            out[2] = src[2];
            out[3] = src[3];
            out += c + 1;
            src += c + 1;
            continue;
        }
        uint32_t length;
        if (c < 15) {
            length = c + 1;
        } else {
            // k runs from 1 to 17. For example, c = 15 gives k = 1 and a length of 16 or 17,
            // continuing on from the 5 to 15 given by c = 4 to 14.
            const uint32_t k = c - 14;
            length = (uint32_t(1) << k) + 14 + tbemd::TakeWide(r, k);
        }
        const size_t room = size_t(end - out);
        // Only matches longer than 16 are cut at `end`. Shorter ones are written whole into the
        // slack past `end`.
        if (length > 16 && length > room) {
            pending = length - uint32_t(room);
            length = uint32_t(room);
        }
        CopyMatch(out, src, length, distance);
        out += length;
        // src moves with out, so a cut match resumes from the right source byte.
        src += length;
    }
    ctx->outPos = out;
    ctx->matchSource = src;
    ctx->pendingLength = pending;
    ctx->badSource = bad;
    ctx->reader = r;
}
