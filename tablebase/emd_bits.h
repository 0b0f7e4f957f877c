// Inline forms of the bit reader and the symbol decoder for the hot loops of
// the header reader and the block decoder. The out-of-line functions in
// emd.h wrap these.
#pragma once

#include <cstdint>

#include "tablebase/emd.h"

namespace tbemd {

// The next 16 bits of the stream, big-endian; bytes at or past end read as 0.
inline uint32_t LoadPair(cTbBitReader& r) {
    const uint8_t* p = r.next;
    if (r.end - p >= 2) {
        r.next = p + 2;
        return (uint32_t(p[0]) << 8) | p[1];
    }
    uint32_t v = 0;
    if (p < r.end) {
        v = uint32_t(p[0]) << 8;
        r.next = p + 1;
    }
    r.overrun = 1;
    return v;
}

inline void Start(cTbBitReader& r, const uint8_t* begin, const uint8_t* end) {
    r.next = begin;
    r.end = end;
    r.overrun = 0;
    uint32_t hi = LoadPair(r);
    r.bitBuffer = (hi << 16) | LoadPair(r);
    r.bitCount = 16;
}

// n from 0 to 16.
inline uint32_t Take(cTbBitReader& r, uint32_t n) {
    uint32_t value = uint32_t(uint64_t(r.bitBuffer) >> (32 - n));
    r.bitBuffer <<= n;
    r.bitCount -= int32_t(n);
    if (r.bitCount <= 0) {
        r.bitBuffer |= LoadPair(r) << -r.bitCount;
        r.bitCount += 16;
    }
    return value;
}

// n from 0 to 32.
inline uint32_t TakeWide(cTbBitReader& r, uint32_t n) {
    if (n <= 16) return Take(r, n);
    uint32_t hi = Take(r, 16);
    return (hi << (n - 16)) | Take(r, n - 16);
}

// One symbol of a code whose table has `bits` first-level bits.
inline uint32_t DecodeSymbol(cTbBitReader& r, const int16_t* table, int32_t bits) {
    int32_t e = table[r.bitBuffer >> (32 - bits)];
    if (e >= 0) {
        Take(r, uint32_t(e) & 31);
        return uint32_t(e) >> 5;
    }
    Take(r, uint32_t(bits));
    do {
        e = table[-e + int32_t(Take(r, 1))];
    } while (e < 0);
    return uint32_t(e);
}

inline uint32_t ReadBe32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

}  // namespace tbemd
