// The Zobrist keys, drawn once from the seeded generator, and the keys of a position.
#include "board/board.h"

// Row is the board code minus one, column the 64-square index.
uint64_t zobristPiece[14][64];
uint64_t zobristEnPassant[64];
uint64_t zobristCastling[16];
uint64_t zobristSide;

// The keys depend on the exact number and order of Rand64 calls after seeding: pieces first, then
// en passant, castling and side. Changing any loop changes every key.
void cZobrist::InitZobristKeys() {
    for (int row = 0; row < 14; ++row)
        for (int sq = 0; sq < 64; ++sq) zobristPiece[row][sq] = Rand64();
    zobristEnPassant[0] = 0;
    // Entry 0 gets no draw, so this loop takes 63 values.
    for (int sq = 1; sq < 64; ++sq) zobristEnPassant[sq] = Rand64();
    for (int i = 0; i < 16; ++i) zobristCastling[i] = Rand64();
    zobristSide = Rand64();
}

uint64_t cZobrist::ComputePositionKey(const cPosition* pos) {
    uint64_t key = 0;
    for (uint32_t colour = 0; colour < 2; ++colour) {
        // Starts at this colour's king header and follows next until LIST_END. Entries at 120 or
        // above are skipped, not stopped at, so the walk passes the other list headers on the way.
        for (uint32_t s = pos->node[LIST_HEADER + PieceCode(colour, KING)].next; s != LIST_END;
             s = pos->node[s].next) {
            if (s >= 120) continue;
            key ^= zobristPiece[pos->board[s] - 1][Square64(s)];
        }
    }
    key ^= zobristEnPassant[Square64(pos->epSquare)];
    // The low four castling bits pick one key for the whole combination.
    key ^= zobristCastling[pos->castleLost & 15];
    if (pos->side == BLACK) key ^= zobristSide;
    return key;
}

uint64_t cZobrist::ComputePawnKey(const cPosition* pos) {
    uint64_t key = 0;
    for (uint32_t colour = 0; colour < 2; ++colour) {
        uint32_t header = LIST_HEADER + PieceCode(colour, PAWN);
        // Stops at the first entry at 120 or above, so only this colour's pawn list is hashed.
        for (uint32_t s = pos->node[header].next; s < 120; s = pos->node[s].next)
            key ^= zobristPiece[pos->board[s] - 1][Square64(s)];
    }
    return key;
}
