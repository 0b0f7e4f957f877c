// Constant piece tables and the geometry tables built at start-up.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "board/board.h"

//                                 -  P   N   B   R   Q  K  -  -  p  n   b   r   q  k  -
const uint8_t TYPE_MASK[16]    = {0, 1, 4, 16, 32, 64, 8, 0, 0, 2, 4, 16, 32, 64, 8, 0};
// Nonzero marks a kind whose rays keep going past the first square; BuildAttackTable reads it this
// way.
const uint8_t SLIDER[16]       = {0, 0, 0, 1, 2, 3, 0, 0, 0, 0, 0, 1, 2, 3, 0, 0};
const int32_t PIECE_VALUES[16] = {0, PAWN_VALUE, KNIGHT_VALUE, BISHOP_VALUE, ROOK_VALUE, QUEEN_VALUE, KING_VALUE, 0,
                                  0, PAWN_VALUE, KNIGHT_VALUE, BISHOP_VALUE, ROOK_VALUE, QUEEN_VALUE, KING_VALUE, 0};

// Each row holds the 0x88 steps of one piece code and ends at 0. The black rows are the white rows
// negated. The pawn rows list only the two capture steps.
const int8_t DIRECTIONS[16][16] = {
    {0},
    {15, 17, 0},
    {33, 31, 18, 14, -14, -18, -31, -33, 0},
    {17, 15, -15, -17, 0},
    {16, 1, -1, -16, 0},
    {17, 16, 15, 1, -1, -15, -16, -17, 0},
    {17, 16, 15, 1, -1, -15, -16, -17, 0},
    {0},
    {0},
    {-15, -17, 0},
    {-33, -31, -18, -14, 14, 18, 31, 33, 0},
    {-17, -15, 15, 17, 0},
    {-16, -1, 1, 16, 0},
    {-17, -16, -15, -1, 1, 15, 16, 17, 0},
    {-17, -16, -15, -1, 1, 15, 16, 17, 0},
    {0},
};

const int32_t PAWN_PUSH[2] = {16, -16};
// Zero-terminated like the DIRECTIONS rows. It doubles as the list of all eight ray directions.
const int8_t KING_STEPS[9] = {17, 16, 15, 1, -1, -15, -16, -17, 0};

// Indexed by attacker minus target plus 128, so each 0x88 difference from -119 to 119 falls in
// 9..247.
cAttackEntry attackTable[256];
uint64_t rayTable[64][8];
// Indexed by the 0x88 offset from the lower square to the higher one; the largest offset is 119.
uint64_t betweenTable[120];
uint64_t knightSquares[64];
uint64_t kingSquares[64];
uint64_t pawnAttackSquares[2][64];
uint64_t diagonalSquares[64];
uint64_t straightSquares[64];
uint64_t queenSquares[64];
uint8_t relativeRank[2][128];
uint8_t distanceTable[256];
uint8_t bitCountTable[256];
int8_t PIECE_SQUARE_TABLE[16][128];

uint32_t kingStartFile;
uint32_t kingSideRookFile;
uint32_t queenSideRookFile;

cBoard board;
cMoveGen moveGen;
cMoveMaker moveMaker;
cZobrist zobrist;

namespace {

// White rows as seen from white, rank 8 first, files a to h.
const int8_t PST_PAWN[64] = {
     0,  0,  0,  0,  0,  0,  0,  0,
    10, 10, 12, 14, 14, 12, 10, 10,
    10, 18, 24, 36, 36, 24, 18, 10,
     2,  9, 17, 36, 36, 17,  9,  2,
     2,  4, 12, 29, 29, 12,  4,  2,
     2,  4, 10, 18, 18, 10,  4,  2,
     4,  6, 10, 14, 14, 10,  6,  4,
     0,  0,  0,  0,  0,  0,  0,  0,
};
const int8_t PST_KNIGHT[64] = {
    -36, -22, -16, -16, -16, -16, -22, -36,
    -22,   0,   6,  10,  10,   6,   0, -22,
    -18,   8,  15,  18,  18,  15,   8, -18,
    -18,   8,  12,  21,  21,  12,   8, -18,
    -18,   4,  11,  16,  16,  11,   4, -18,
    -18,   2,  10,  12,  12,  10,   2, -18,
    -22, -10,   2,   6,   6,   2, -10, -22,
    -36, -22, -16, -16, -16, -16, -22, -36,
};
const int8_t PST_BISHOP[64] = {
    30, 22, 22, 22, 22, 22, 22, 30,
    24, 30, 26, 26, 26, 26, 30, 24,
    26, 30, 32, 32, 32, 32, 30, 26,
    26, 28, 32, 36, 36, 32, 28, 26,
    24, 26, 28, 30, 30, 28, 26, 24,
    22, 24, 26, 26, 26, 26, 24, 22,
    18, 28, 18, 20, 20, 18, 28, 18,
    22, 18, 12,  8,  8, 12, 18, 22,
};
const int8_t PST_ROOK[64] = {
    22, 24, 26, 27, 27, 26, 24, 22,
    24, 26, 28, 30, 30, 28, 26, 24,
    12, 16, 20, 22, 22, 20, 16, 12,
     0,  2,  4,  8,  8,  4,  2,  0,
     0,  2,  4,  8,  8,  4,  2,  0,
     0,  2,  4,  8,  8,  4,  2,  0,
     0,  2,  4,  8,  8,  4,  2,  0,
     0,  2,  4,  8,  8,  4,  2,  0,
};
const int8_t PST_QUEEN[64] = {
    12, 12, 14, 14, 14, 14, 12, 12,
    18, 20, 22, 24, 24, 22, 20, 18,
    20, 24, 26, 28, 28, 26, 24, 20,
    16, 18, 20, 22, 22, 20, 18, 16,
    12, 16, 20, 22, 22, 20, 16, 12,
    10, 14, 18, 20, 20, 18, 14, 10,
     6, 10, 14, 16, 16, 14, 10,  6,
     0,  2,  4,  8,  8,  4,  2,  0,
};
const int8_t PST_KING_MIDDLE[64] = {
    -40, -40, -40, -40, -40, -40, -40, -40,
    -40, -40, -40, -40, -40, -40, -40, -40,
    -40, -40, -40, -40, -40, -40, -40, -40,
    -36, -40, -40, -40, -40, -40, -40, -36,
    -24, -28, -32, -36, -36, -32, -28, -24,
    -12, -14, -18, -24, -24, -18, -14, -12,
      8,   8,  -4,  -8,  -8,  -4,   8,   8,
     12,  20,  10,   0,   0,  10,  20,  12,
};
// Used for both kings at their own square, never mirrored.
const int8_t PST_KING_END[64] = {
     0,  4,  8, 10, 10,  8,  4,  0,
     4, 10, 16, 24, 24, 16, 10,  4,
     8, 14, 28, 40, 40, 28, 14,  8,
    14, 24, 40, 56, 56, 40, 24, 14,
    14, 24, 40, 56, 56, 40, 24, 14,
     8, 14, 28, 40, 40, 28, 14,  8,
     4, 10, 16, 24, 24, 16, 10,  1,
     0,  4,  8, 10, 10,  8,  4,  0,
};

// Rank 0 is white's first rank, but the data lists rank 8 first, so rank r reads data row 7 - r.
// For example, a1 (rank 0, file 0) reads table[56].
void LoadRow(int row, const int8_t* table) {
    for (int rank = 0; rank < 8; ++rank)
        for (int file = 0; file < 8; ++file)
            PIECE_SQUARE_TABLE[row][rank * 16 + file] = table[(7 - rank) * 8 + file];
}

}  // namespace

// Rank is s/16 on a 0x88 board. For example, s = 52 (e4) gives 3 for white and 4 for black.
void BuildRelativeRankTable() {
    for (int s = 0; s < 128; ++s) {
        relativeRank[0][s] = static_cast<uint8_t>(s / 16);
        relativeRank[1][s] = static_cast<uint8_t>(7 - s / 16);
    }
}

// Counts set bits by shifting. For example, v = 13 (binary 1101) gives 3.
void BuildBitCountTable() {
    for (int v = 0; v < 256; ++v) {
        int n = 0;
        for (int b = v; b; b >>= 1) n += b & 1;
        bitCountTable[v] = static_cast<uint8_t>(n);
    }
}

// For every on-board attacker square and piece code, walks each direction and marks the offset of
// each square it reaches. For example, a white rook on a1 (0) reaching a3 (32) sets entry 96 with
// the rook and queen bits and step 16. Kinds that share an offset also share one step, so
// rewriting step is harmless.
void BuildAttackTable() {
    std::memset(attackTable, 0, sizeof(attackTable));
    for (int a = 0; a < 128; ++a) {
        if (!OnBoard(a)) continue;
        for (int k = 1; k <= 14; ++k) {
            for (const int8_t* d = DIRECTIONS[k]; *d; ++d) {
                for (int t = a + *d; OnBoard(t); t += *d) {
                    cAttackEntry& e = attackTable[a - t + 128];
                    e.mask |= TYPE_MASK[k];
                    e.step = *d;
                    // Leapers and pawns stop after one step.
                    if (!SLIDER[k]) break;
                }
            }
        }
    }
}

// Chebyshev distance (the larger of the file and rank gaps), indexed by difference. This works
// because a 0x88 difference fixes both gaps. For example, a1 (0) and h8 (119) give entry 9 = 7.
void BuildDistanceTable() {
    std::memset(distanceTable, 0, sizeof(distanceTable));
    for (int a = 0; a < 128; ++a) {
        if (!OnBoard(a)) continue;
        for (int b = 0; b < 128; ++b) {
            if (!OnBoard(b)) continue;
            int df = std::abs(FileOf(a) - FileOf(b));
            int dr = std::abs(RankOf(a) - RankOf(b));
            distanceTable[a - b + 128] = static_cast<uint8_t>(df > dr ? df : dr);
        }
    }
}

void BuildBitTables() {
    std::memset(rayTable, 0, sizeof(rayTable));
    // Builds each square's eight rays first, then ORs them into the diagonal, straight and queen
    // masks. The knight, king and pawn masks are zeroed before they are filled.
    for (int a = 0; a < 128; ++a) {
        if (!OnBoard(a)) continue;
        const uint32_t a64 = Square64(a);
        for (const int8_t* d = KING_STEPS; *d; ++d)
            for (int t = a + *d; OnBoard(t); t += *d) rayTable[a64][RAY_INDEX[*d + 17]] |= SquareBit(t);
        diagonalSquares[a64] = rayTable[a64][RAY_INDEX[17 + 17]] | rayTable[a64][RAY_INDEX[15 + 17]] |
                               rayTable[a64][RAY_INDEX[-15 + 17]] | rayTable[a64][RAY_INDEX[-17 + 17]];
        straightSquares[a64] = rayTable[a64][RAY_INDEX[16 + 17]] | rayTable[a64][RAY_INDEX[1 + 17]] |
                               rayTable[a64][RAY_INDEX[-1 + 17]] | rayTable[a64][RAY_INDEX[-16 + 17]];
        queenSquares[a64] = diagonalSquares[a64] | straightSquares[a64];
        knightSquares[a64] = kingSquares[a64] = 0;
        pawnAttackSquares[WHITE][a64] = pawnAttackSquares[BLACK][a64] = 0;
        for (const int8_t* d = DIRECTIONS[KNIGHT]; *d; ++d)
            if (OnBoard(a + *d)) knightSquares[a64] |= SquareBit(a + *d);
        for (const int8_t* d = KING_STEPS; *d; ++d)
            if (OnBoard(a + *d)) kingSquares[a64] |= SquareBit(a + *d);
        // A white pawn takes up the board: it stands below the square it takes.
        for (int d : {15, 17}) {
            // Holds the squares from which a pawn of that colour attacks a. For e4 (52), white's
            // are 37 (f3) and 35 (d3).
            if (OnBoard(a - d)) pawnAttackSquares[WHITE][a64] |= SquareBit(a - d);
            if (OnBoard(a + d)) pawnAttackSquares[BLACK][a64] |= SquareBit(a + d);
        }
    }
    // Every line is drawn upward from its lower square: from a1 to the right,
    // up and up-right, from h1 up-left, which gives every distance.
    std::memset(betweenTable, 0, sizeof(betweenTable));
    for (int a : {0, 7}) {
        for (int d : {1, 15, 16, 17}) {
            uint64_t between = 0;
            for (int t = a + d; OnBoard(t); t += d) {
                // Holds the squares strictly between a and t, shifted as if a were square 0. For
                // example, from a1 upward to a4 (offset 48) it holds bits 8 and 16 (a2 and a3).
                betweenTable[t - a] = between >> Square64(static_cast<uint32_t>(a));
                between |= SquareBit(t);
            }
        }
    }
}

// The white rows and the king's endgame row are loaded from the data above
// (so the builder can run again safely), then each black row is the white
// row of its kind mirrored by rank.
void MirrorPieceSquareTables() {
    // Clearing first leaves rows 0, 7 and 8 zero and makes a second call give the same result.
    std::memset(PIECE_SQUARE_TABLE, 0, sizeof(PIECE_SQUARE_TABLE));
    LoadRow(PAWN, PST_PAWN);
    LoadRow(KNIGHT, PST_KNIGHT);
    LoadRow(BISHOP, PST_BISHOP);
    LoadRow(ROOK, PST_ROOK);
    LoadRow(QUEEN, PST_QUEEN);
    LoadRow(KING, PST_KING_MIDDLE);
    LoadRow(15, PST_KING_END);
    for (int k = 1; k <= 6; ++k)
        for (int s = 0; s < 128; ++s)
            if (OnBoard(s)) PIECE_SQUARE_TABLE[8 + k][s ^ 112] = PIECE_SQUARE_TABLE[k][s];
}

// SeedRandom must run before InitZobristKeys so that the keys come from the fixed seed.
void InitBoardTables() {
    BuildBitCountTable();
    BuildRelativeRankTable();
    SeedRandom();
    cZobrist::InitZobristKeys();
    MirrorPieceSquareTables();
    BuildAttackTable();
    BuildDistanceTable();
    BuildBitTables();
}
