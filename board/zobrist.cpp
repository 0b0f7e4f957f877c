// Mersenne Twister (MT19937) and the Zobrist keys drawn from it.
#include "board/board.h"

uint64_t zobristPiece[14][64];
uint64_t zobristEnPassant[64];
uint64_t zobristCastling[16];
uint64_t zobristSide;

namespace {

constexpr int MT_N = 624;
constexpr int MT_M = 397;
constexpr uint32_t MATRIX_A = 0x9908B0DFu;
constexpr uint32_t UPPER_MASK = 0x80000000u;
constexpr uint32_t LOWER_MASK = 0x7FFFFFFFu;

uint32_t mtState[MT_N];
int mtIndex = MT_N + 1;  // never seeded

}  // namespace

void InitGenRand(uint32_t seed) {
    mtState[0] = seed;
    for (mtIndex = 1; mtIndex < MT_N; ++mtIndex) {
        uint32_t prev = mtState[mtIndex - 1];
        mtState[mtIndex] = 1812433253u * (prev ^ (prev >> 30)) + static_cast<uint32_t>(mtIndex);
    }
}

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
    mtState[0] = 0x80000000u;
}

uint32_t GenRand32() {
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
    uint32_t y = mtState[mtIndex++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

uint64_t Rand64() {
    uint64_t high = GenRand32();
    uint64_t low = GenRand32();
    return (high << 32) | low;
}

void SeedRandom() {
    static const uint32_t seedKey[4] = {0x123, 0x234, 0x345, 0x456};
    InitByArray(seedKey, 4);
}

void cZobrist::InitZobristKeys() {
    for (int row = 0; row < 14; ++row)
        for (int sq = 0; sq < 64; ++sq) zobristPiece[row][sq] = Rand64();
    zobristEnPassant[0] = 0;
    for (int sq = 1; sq < 64; ++sq) zobristEnPassant[sq] = Rand64();
    for (int i = 0; i < 16; ++i) zobristCastling[i] = Rand64();
    zobristSide = Rand64();
}

uint64_t cZobrist::ComputePositionKey(const cPosition* pos) {
    uint64_t key = 0;
    for (uint32_t colour = 0; colour < 2; ++colour) {
        for (uint32_t s = pos->node[LIST_HEADER + PieceCode(colour, KING)].next; s != LIST_END;
             s = pos->node[s].next) {
            if (s >= 120) continue;
            key ^= zobristPiece[pos->board[s] - 1][Square64(s)];
        }
    }
    key ^= zobristEnPassant[Square64(pos->epSquare)];
    key ^= zobristCastling[pos->castleLost & 15];
    if (pos->side == BLACK) key ^= zobristSide;
    return key;
}

uint64_t cZobrist::ComputePawnKey(const cPosition* pos) {
    uint64_t key = 0;
    for (uint32_t colour = 0; colour < 2; ++colour) {
        uint32_t header = LIST_HEADER + PieceCode(colour, PAWN);
        for (uint32_t s = pos->node[header].next; s < 120; s = pos->node[s].next)
            key ^= zobristPiece[pos->board[s] - 1][Square64(s)];
    }
    return key;
}
