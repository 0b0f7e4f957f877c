// Bit reader, code-length descriptions and canonical Huffman decode tables
// of the compressed table files.
#include <cstring>

#include "tablebase/emd.h"
#include "tablebase/emd_bits.h"

namespace {

constexpr uint32_t SITE_ARGUMENTS = 330;
constexpr uint32_t SITE_LENGTH_ABOVE_31 = 332;
constexpr uint32_t SITE_SINGLE_NOT_ONE = 345;
constexpr uint32_t SITE_UNPAIRED = 361;
constexpr uint32_t SITE_OVERFULL = 365;
constexpr uint32_t SITE_LENGTHS_ARGUMENTS = 430;
constexpr uint32_t SITE_PLAIN_RUN = 449;
constexpr uint32_t SITE_CODED_RUN = 495;

// The lengths of the two small codes (A: lengths and run starts, B: run
// counts) that describe a large code.
constexpr int32_t PLAIN_LIMIT = 128;
constexpr int32_t SMALL_SYMBOLS = 64;
constexpr int32_t SMALL_BITS = 8;
constexpr int32_t SMALL_TABLE = (1 << SMALL_BITS) + 2 * SMALL_SYMBOLS;

uint32_t ReadPlainLengths(cTbBitReader& r, uint8_t* lengths, int32_t count) {
    uint32_t width = tbemd::Take(r, 5);
    int32_t i = 0;
    while (i < count) {
        uint32_t v = tbemd::TakeWide(r, width);
        // A wide field must not be cut down to a small, valid-looking length.
        if (v > uint32_t(TB_HUFF_MAX_LENGTH)) return TbErrorCode(TB_SITE_CODE_TOO_LONG, TB_ERR_CORRUPT);
        lengths[i++] = uint8_t(v);
        if (v == 0) {
            uint32_t run = tbemd::Take(r, 4);
            if (run > uint32_t(count - i)) return TbErrorCode(SITE_PLAIN_RUN, TB_ERR_CORRUPT);
            std::memset(lengths + i, 0, run);
            i += int32_t(run);
        }
    }
    return 0;
}

}  // namespace

void TbBitReaderStart(cTbBitReader* reader, const uint8_t* begin, const uint8_t* end) {
    tbemd::Start(*reader, begin, end);
}

uint32_t TbTakeBits(cTbBitReader* reader, uint32_t n) { return tbemd::Take(*reader, n > 16 ? 16 : n); }

uint32_t TbTakeWideBits(cTbBitReader* reader, uint32_t n) { return tbemd::TakeWide(*reader, n > 32 ? 32 : n); }

uint32_t TbDecodeSymbol(cTbBitReader* reader, const int16_t* table, int32_t bits) {
    return tbemd::DecodeSymbol(*reader, table, bits);
}

uint32_t ReadCodeLengths(cTbBitReader* reader, uint8_t* lengths, int32_t count) {
    if (reader == nullptr || lengths == nullptr || count < 0 || count > TB_HUFF_SYMBOLS)
        return TbErrorCode(SITE_LENGTHS_ARGUMENTS, TB_ERR_ARGUMENT);
    cTbBitReader& r = *reader;
    if (tbemd::Take(r, 1)) {  // empty code
        std::memset(lengths, 0, size_t(count));
        return 0;
    }
    if (count <= PLAIN_LIMIT) return ReadPlainLengths(r, lengths, count);

    uint8_t small[PLAIN_LIMIT];
    uint32_t code = ReadCodeLengths(reader, small, PLAIN_LIMIT);
    if (code) return code;
    int16_t tableA[SMALL_TABLE];
    int16_t tableB[SMALL_TABLE];
    code = BuildHuffmanTable(tableA, small, SMALL_SYMBOLS, SMALL_BITS);
    if (code) return code;
    code = BuildHuffmanTable(tableB, small + SMALL_SYMBOLS, SMALL_SYMBOLS, SMALL_BITS);
    if (code) return code;

    int32_t i = 0;
    while (i < count) {
        uint32_t a = tbemd::DecodeSymbol(r, tableA, SMALL_BITS);
        if (a < 32) {
            lengths[i++] = uint8_t(a);
            continue;
        }
        uint32_t t = tbemd::DecodeSymbol(r, tableB, SMALL_BITS);
        uint64_t run;
        if (t < 32) {
            run = t + 2;
        } else {
            uint32_t k = t - 32;  // 0..31: computed in 64 bits, a long run cannot wrap
            run = (uint64_t(1) << k) + tbemd::TakeWide(r, k) + 33;
        }
        if (run > uint64_t(count - i)) return TbErrorCode(SITE_CODED_RUN, TB_ERR_CORRUPT);
        std::memset(lengths + i, int(a - 32), size_t(run));
        i += int32_t(run);
    }
    return 0;
}

uint32_t BuildHuffmanTable(int16_t* table, const uint8_t* lengths, int32_t count, int32_t bits) {
    if (table == nullptr || lengths == nullptr || count < 0 || count > TB_HUFF_SYMBOLS || bits < 1 ||
        bits > TB_HUFF_ROOT_BITS)
        return TbErrorCode(SITE_ARGUMENTS, TB_ERR_ARGUMENT);
    const int32_t rootSize = 1 << bits;
    const int32_t tableSize = rootSize + 2 * count;

    uint32_t perLength[TB_HUFF_MAX_LENGTH + 1] = {};
    int32_t used = 0, single = -1, maxLength = 0;
    for (int32_t s = 0; s < count; s++) {
        uint32_t l = lengths[s];
        if (l > uint32_t(TB_HUFF_MAX_LENGTH)) return TbErrorCode(SITE_LENGTH_ABOVE_31, TB_ERR_CORRUPT);
        if (l == 0) continue;
        perLength[l]++;
        used++;
        single = s;
        if (int32_t(l) > maxLength) maxLength = int32_t(l);
    }
    std::memset(table, 0, sizeof(int16_t) * size_t(tableSize));
    if (used == 0) return 0;  // empty code: every lookup is symbol 0, no bits
    if (used == 1) {
        if (lengths[single] != 1) return TbErrorCode(SITE_SINGLE_NOT_ONE, TB_ERR_CORRUPT);
        for (int32_t i = 0; i < rootSize; i++) table[i] = int16_t(single * 32);  // consumes no bits
        return 0;
    }

    // The code must be complete: the codes of each length pair up into the
    // nodes one level up, down to a single root.
    uint32_t nodes = 0;
    for (int32_t l = TB_HUFF_MAX_LENGTH; l >= 1; l--) {
        nodes += perLength[l];
        if (nodes & 1) return TbErrorCode(SITE_UNPAIRED, TB_ERR_CORRUPT);
        nodes /= 2;
    }
    if (nodes != 1) return TbErrorCode(SITE_OVERFULL, TB_ERR_CORRUPT);

    // Canonical code values: first[l] is the first code of length l; at every
    // depth the leaves come first, then the inner nodes up to 2^l - 1.
    uint64_t first[TB_HUFF_MAX_LENGTH + 2] = {};
    uint64_t next[TB_HUFF_MAX_LENGTH + 2] = {};
    for (int32_t l = 1; l <= TB_HUFF_MAX_LENGTH; l++) {
        first[l] = (first[l - 1] + perLength[l - 1]) << 1;
        next[l] = first[l];
    }

    // Tree levels (lengths above the first-level bits), longest at the top.
    int64_t base[TB_HUFF_MAX_LENGTH + 2] = {};
    int64_t pos = tableSize;
    for (int32_t l = maxLength; l > bits; l--) {
        pos -= int64_t((uint64_t(1) << l) - first[l]);
        if (pos < rootSize) return TbErrorCode(SITE_OVERFULL, TB_ERR_CORRUPT);  // cannot happen for a complete code
        base[l] = pos;
    }

    for (int32_t s = 0; s < count; s++) {
        int32_t l = lengths[s];
        if (l == 0) continue;
        uint64_t c = next[l]++;
        if (l <= bits) {
            int32_t from = int32_t(c << (bits - l)), to = int32_t((c + 1) << (bits - l));
            int16_t e = int16_t(s * 32 + l);
            for (int32_t i = from; i < to; i++) table[i] = e;
        } else {
            table[base[l] + int64_t(c - first[l])] = int16_t(s);
        }
    }
    // Inner nodes: each points at the pair of its two children one level down.
    for (int32_t l = bits; l < maxLength; l++) {
        uint64_t inner = first[l] + perLength[l];
        for (uint64_t v = inner; v < (uint64_t(1) << l); v++) {
            int64_t child = base[l + 1] + int64_t(2 * v - first[l + 1]);
            int64_t at = (l == bits) ? int64_t(v) : base[l] + int64_t(v - first[l]);
            table[at] = int16_t(-child);
        }
    }
    return 0;
}
