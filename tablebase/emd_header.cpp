// Header reader of the compressed table files: checks the fixed fields and
// the header CRC and builds the block index (block offsets, distances and
// the decode table of the file's block code).
//
// Nothing read from the file is trusted: the header length is held against
// the file's length before anything is allocated, and every size and offset
// sum is done in 64 bits and bounded.
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tablebase/emd.h"
#include "tablebase/emd_bits.h"

const uint8_t TB_EMD_BANNER[TB_EMD_BANNER_SIZE] = {
    'C', 'o', 'm', 'p', 'r', 'e', 's', 's', 'e', 'd', ' ', 'b', 'y', ' ', 'D', 'A', 'T', 'A', 'C', 'O', 'M', 'P',
    ' ', 'v', ' ', '1', '.', '0', ' ', '(', 'c', ')', ' ', '1', '9', '9', '1', '-', '-', '1', '9', '9', '8', ' ',
    'A', 'n', 'd', 'r', 'e', 'w', ' ', 'K', 'a', 'd', 'a', 't', 'c', 'h', '\r', '\n', 0, 0, 0, 0};

namespace {

constexpr uint32_t SITE_NULL_OUT = 674;
constexpr uint32_t SITE_SHORT_FIXED = 681;
constexpr uint32_t SITE_BANNER = 684;
constexpr uint32_t SITE_GEOMETRY = 693;
constexpr uint32_t SITE_SLOTS = 696;
constexpr uint32_t SITE_TAG = 699;
constexpr uint32_t SITE_HEADER_MEMORY = 702;
constexpr uint32_t SITE_SHORT_HEADER = 707;
constexpr uint32_t SITE_HEADER_CRC = 714;
constexpr uint32_t SITE_INDEX_MEMORY = 722;
constexpr uint32_t SITE_LENGTHS = 771;
constexpr uint32_t SITE_TABLE = 778;

// Bytes left in the file from its current position, or -1 when unknown.
int64_t BytesLeft(FILE* file) {
    off_t here = ftello(file);
    if (here < 0 || fseeko(file, 0, SEEK_END) != 0) return -1;
    off_t size = ftello(file);
    if (fseeko(file, here, SEEK_SET) != 0 || size < here) return -1;
    return int64_t(size - here);
}

// True when symbol of slot `slot` has a code, so a block can use its distance.
bool SlotUsed(const uint8_t* lengths, uint32_t slot) {
    for (uint32_t c = 0; c < 32; c++)
        if (lengths[256 + slot * 32 + c]) return true;
    return false;
}

uint32_t Fail(uint32_t site, uint32_t kind, uint8_t* header, cTbBlockIndex* index) {
    std::free(header);
    std::free(index);
    return TbErrorCode(site, kind);
}

// Reads the banner and the fixed fields that follow it, the first 80 bytes.
uint32_t ReadFixedFields(FILE* file, uint8_t fixed[TB_EMD_FIXED_HEADER]) {
    if (std::fread(fixed, 1, TB_EMD_FIXED_HEADER, file) != TB_EMD_FIXED_HEADER)
        return TbErrorCode(SITE_SHORT_FIXED, TB_ERR_READ);
    if (std::memcmp(fixed, TB_EMD_BANNER, TB_EMD_BANNER_SIZE) != 0) return TbErrorCode(SITE_BANNER, TB_ERR_READ);
    return 0;
}

}  // namespace

uint32_t ReadCompressedHeader(cTbBlockIndex** out, FILE* file) {
    if (out == nullptr) return TbErrorCode(SITE_NULL_OUT, TB_ERR_ARGUMENT);
    InitTbCrcTable();
    *out = nullptr;
    if (file == nullptr) return TbErrorCode(SITE_SHORT_FIXED, TB_ERR_READ);

    uint8_t fixed[TB_EMD_FIXED_HEADER];
    if (const uint32_t code = ReadFixedFields(file, fixed)) return code;

    const int32_t headerLength = int32_t(tbemd::ReadBe32(fixed + 64));
    const uint32_t blockBits = fixed[70];
    const uint32_t slots = fixed[71];
    const uint32_t blockCount = tbemd::ReadBe32(fixed + 72);
    const uint32_t tag = tbemd::ReadBe32(fixed + 76);
    if (blockBits > TB_EMD_MAX_BLOCK_BITS || headerLength < int32_t(TB_EMD_MIN_HEADER))
        return TbErrorCode(SITE_GEOMETRY, TB_ERR_CORRUPT);
    if (slots != TB_DISTANCE_SLOTS) return TbErrorCode(SITE_SLOTS, TB_ERR_CORRUPT);
    if (tag != TB_EMD_FORMAT_TAG) return TbErrorCode(SITE_TAG, TB_ERR_CORRUPT);

    // The block CRCs and S1 (N + 1 sizes and 24 distances of L bits) must end
    // before the header CRC; N = 0 leaves no last block.
    const uint64_t H = uint64_t(headerLength);
    const uint64_t sizesAt = TB_EMD_FIXED_HEADER + 8 * uint64_t(blockCount);
    const uint64_t sizesBytes = ((uint64_t(blockCount) + 1 + TB_DISTANCE_SLOTS) * blockBits + 7) / 8;
    if (blockCount == 0 || sizesAt + sizesBytes > H - 4) return TbErrorCode(TB_SITE_BLOCK_COUNT, TB_ERR_CORRUPT);

    // A file shorter than its own header fails as the read would, before the
    // header length is used to allocate anything.
    int64_t left = BytesLeft(file);
    if (left < 0 || uint64_t(left) < H - TB_EMD_FIXED_HEADER) return TbErrorCode(SITE_SHORT_HEADER, TB_ERR_READ);

    uint8_t* header = static_cast<uint8_t*>(std::malloc(size_t(H)));
    if (header == nullptr) return TbErrorCode(SITE_HEADER_MEMORY, TB_ERR_MEMORY);
    std::memcpy(header, fixed, sizeof fixed);
    if (std::fread(header + TB_EMD_FIXED_HEADER, 1, size_t(H - TB_EMD_FIXED_HEADER), file) != H - TB_EMD_FIXED_HEADER)
        return Fail(SITE_SHORT_HEADER, TB_ERR_READ, header, nullptr);
    if (TbCrcUpdate(header, uint32_t(H - 4), 0) != tbemd::ReadBe32(header + H - 4))
        return Fail(SITE_HEADER_CRC, TB_ERR_CORRUPT, header, nullptr);

    // One allocation: the fixed fields, then the N + 1 offsets.
    const size_t indexBytes = sizeof(cTbBlockIndex) + (size_t(blockCount) + 1) * sizeof(uint32_t);
    cTbBlockIndex* index = static_cast<cTbBlockIndex*>(std::malloc(indexBytes));
    if (index == nullptr) return Fail(SITE_INDEX_MEMORY, TB_ERR_MEMORY, header, nullptr);
    index->blockOffsets = reinterpret_cast<uint32_t*>(index + 1);
    index->blockSize = uint32_t(1) << blockBits;
    index->blockCount = blockCount;
    index->headerCrc = tbemd::ReadBe32(header + H - 4);

    // S1: the compressed sizes (kept in the offset array for now), the last
    // block's decoded size, then the 24 distances. 0 in a size means 2^L.
    const uint8_t* headerEnd = header + H;
    cTbBitReader r;
    tbemd::Start(r, header + sizesAt, headerEnd);
    for (uint32_t i = 0; i < blockCount; i++) {
        uint32_t v = tbemd::Take(r, blockBits);
        index->blockOffsets[i] = v ? v : index->blockSize;
    }
    uint32_t last = tbemd::Take(r, blockBits);
    index->lastBlockSize = last ? last : index->blockSize;
    for (uint32_t s = 0; s < TB_DISTANCE_SLOTS; s++) index->distances[s] = -int32_t(tbemd::Take(r, blockBits));

    // S2: the code-length description of the block code.
    uint8_t lengths[TB_HUFF_SYMBOLS];
    tbemd::Start(r, header + sizesAt + sizesBytes, headerEnd);
    if (ReadCodeLengths(&r, lengths, TB_HUFF_SYMBOLS) != 0) return Fail(SITE_LENGTHS, TB_ERR_CORRUPT, header, index);
    if (r.overrun) return Fail(TB_SITE_HEADER_OVERRUN, TB_ERR_CORRUPT, header, index);
    if (BuildHuffmanTable(index->decodeTable, lengths, TB_HUFF_SYMBOLS, TB_HUFF_ROOT_BITS) != 0)
        return Fail(SITE_TABLE, TB_ERR_CORRUPT, header, index);
    // A match of distance 0 would copy bytes not yet written.
    for (uint32_t s = 0; s < TB_DISTANCE_SLOTS; s++)
        if (index->distances[s] == 0 && SlotUsed(lengths, s))
            return Fail(TB_SITE_ZERO_DISTANCE, TB_ERR_CORRUPT, header, index);

    // Offsets: block i starts at H plus the sizes before it; all within 4 GB.
    uint64_t offset = H;
    for (uint32_t i = 0; i < blockCount; i++) {
        uint32_t size = index->blockOffsets[i];
        index->blockOffsets[i] = uint32_t(offset);
        offset += size;
        if (offset > UINT32_MAX) return Fail(TB_SITE_OFFSET_RANGE, TB_ERR_CORRUPT, header, index);
    }
    index->blockOffsets[blockCount] = uint32_t(offset);

    std::free(header);
    *out = index;
    return 0;
}

uint32_t ReadCompressedKey(FILE* file, uint32_t* headerCrc, uint32_t* blockCount) {
    if (file == nullptr || headerCrc == nullptr || blockCount == nullptr)
        return TbErrorCode(SITE_NULL_OUT, TB_ERR_ARGUMENT);
    uint8_t fixed[TB_EMD_FIXED_HEADER];
    if (const uint32_t code = ReadFixedFields(file, fixed)) return code;
    const int32_t headerLength = int32_t(tbemd::ReadBe32(fixed + 64));
    if (headerLength < int32_t(TB_EMD_MIN_HEADER)) return TbErrorCode(SITE_GEOMETRY, TB_ERR_CORRUPT);
    uint8_t crc[4];
    if (fseeko(file, off_t(headerLength) - 4, SEEK_SET) != 0 || std::fread(crc, 1, sizeof crc, file) != sizeof crc)
        return TbErrorCode(SITE_SHORT_HEADER, TB_ERR_READ);
    *headerCrc = tbemd::ReadBe32(crc);
    *blockCount = tbemd::ReadBe32(fixed + 72);
    return 0;
}

void FreeTbBlockIndex(cTbBlockIndex* index) { std::free(index); }

uint64_t TbDecodedLength(const cTbBlockIndex* index) {
    return uint64_t(index->blockCount - 1) * index->blockSize + index->lastBlockSize;
}

uint64_t TbCompressedEntryCount(const cTbBlockIndex* index, bool twoByteEntries) {
    if (!twoByteEntries) return TbDecodedLength(index);
    return uint64_t(index->blockCount - 1) * (index->blockSize / 2) + index->lastBlockSize / 2;
}
