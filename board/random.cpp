// MT19937, the 32-bit Mersenne Twister that draws the hash keys.
#include "board/board.h"

namespace {

constexpr int MT_N = 624;
constexpr int MT_M = 397;
constexpr uint32_t MATRIX_A = 0x9908B0DFu;
constexpr uint32_t UPPER_MASK = 0x80000000u;
constexpr uint32_t LOWER_MASK = 0x7FFFFFFFu;

uint32_t mtState[MT_N];
int mtIndex = MT_N + 1;  // never seeded

}  // namespace

// Seeds every state word from the one before it: word i is 1812433253 times (previous XOR previous
// shifted right by 30), plus i, all modulo 2^32. The loop leaves mtIndex at MT_N, so the next
// GenRand32 call twists before it returns anything.
void InitGenRand(uint32_t seed) {
    mtState[0] = seed;
    for (mtIndex = 1; mtIndex < MT_N; ++mtIndex) {
        uint32_t prev = mtState[mtIndex - 1];
        mtState[mtIndex] = 1812433253u * (prev ^ (prev >> 30)) + static_cast<uint32_t>(mtIndex);
    }
}

// Starts from a fixed InitGenRand seed and then mixes the key into the state. The first pass runs
// max(MT_N, length) steps and cycles through the key: with length 4, j runs 0,1,2,3,0,1 and so on.
// The second pass spreads each word into the next. When i reaches MT_N, the last word is copied
// into word 0 and i restarts at 1.
void InitByArray(const uint32_t key[], int32_t length) {
    InitGenRand(19650218u);
    int i = 1;
    int j = 0;
    for (int k = (MT_N > length ? MT_N : length); k > 0; --k) {
        uint32_t prev = mtState[i - 1];
        mtState[i] = (mtState[i] ^ ((prev ^ (prev >> 30)) * 1664525u)) + key[j] +
                     static_cast<uint32_t>(j);
        ++i;
        ++j;
        if (i >= MT_N) {
            mtState[0] = mtState[MT_N - 1];
            i = 1;
        }
        if (j >= length) j = 0;
    }
    for (int k = MT_N - 1; k > 0; --k) {
        uint32_t prev = mtState[i - 1];
        mtState[i] = (mtState[i] ^ ((prev ^ (prev >> 30)) * 1566083941u)) - static_cast<uint32_t>(i);
        ++i;
        if (i >= MT_N) {
            mtState[0] = mtState[MT_N - 1];
            i = 1;
        }
    }
    // Word 0 is overwritten with a fixed nonzero value after mixing, so the state is never all
    // zero. mtIndex stays at MT_N from InitGenRand.
    mtState[0] = 0x80000000u;
}

uint32_t GenRand32() {
    // Regenerates all MT_N words at once when they are used up. The loop is split in three so that
    // k + MT_M wraps without a modulo. The first loop reads ahead by MT_M. The second reads back
    // by MT_N - MT_M. The last word pairs with word 0.
    if (mtIndex >= MT_N) {
        if (mtIndex == MT_N + 1) InitGenRand(5489u);
        int k = 0;
        for (; k < MT_N - MT_M; ++k) {
            uint32_t y = (mtState[k] & UPPER_MASK) | (mtState[k + 1] & LOWER_MASK);
            mtState[k] = mtState[k + MT_M] ^ (y >> 1) ^ ((y & 1u) ? MATRIX_A : 0u);
        }
        for (; k < MT_N - 1; ++k) {
            uint32_t y = (mtState[k] & UPPER_MASK) | (mtState[k + 1] & LOWER_MASK);
            mtState[k] = mtState[k + (MT_M - MT_N)] ^ (y >> 1) ^ ((y & 1u) ? MATRIX_A : 0u);
        }
        uint32_t y = (mtState[MT_N - 1] & UPPER_MASK) | (mtState[0] & LOWER_MASK);
        mtState[MT_N - 1] = mtState[MT_M - 1] ^ (y >> 1) ^ ((y & 1u) ? MATRIX_A : 0u);
        mtIndex = 0;
    }
    // Tempering: the shifts and masks spread each state word's bits before the value is returned.
    uint32_t y = mtState[mtIndex++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

// Two separate statements fix the order of the draws, so the first draw always becomes the high
// half. That keeps the hash keys the same on every build.
uint64_t Rand64() {
    uint64_t high = GenRand32();
    uint64_t low = GenRand32();
    return (high << 32) | low;
}

// A constant key means every run draws the same sequence, and so the same Zobrist keys.
void SeedRandom() {
    static const uint32_t seedKey[4] = {0x123, 0x234, 0x345, 0x456};
    InitByArray(seedKey, 4);
}
