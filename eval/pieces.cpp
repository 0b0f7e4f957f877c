// Piece terms: shelters and king-pawn proximity, mobility, outposts,
// development, trapped bishops, rooks on open files and rooks shut in by their
// king, seventh-rank pieces, low mobility, the bishop pair, pawn-count
// adjustments, and the per-colour call of king safety and passed pawns.
#include "eval/eval.h"
#include "eval/eval_internal.h"
#include "eval/rays.h"

namespace {

// What a reachable cell counts for the mobility of a piece of each colour,
// by cell content (piece code, EMPTY or OFF_BOARD).
struct cMobilityWeights {
    // Indexed by [piece colour][cell content]; entries the builder does not set stay 0, so
    // OFF_BOARD cells add nothing.
    int8_t w[2][33];
};
// Empty cells and every enemy piece, which can be captured, weigh 1. An own pawn weighs -1 and any
// other own piece 0, so a total can fall below zero; the callers raise it back to 0. The loop
// assumes the kinds PAWN to KING are consecutive.
constexpr cMobilityWeights BuildMobilityWeights() {
    cMobilityWeights t{};
    for (int c = 0; c < 2; ++c) {
        t.w[c][EMPTY] = 1;
        for (uint32_t kind = PAWN; kind <= KING; ++kind) {
            t.w[c][PieceCode(c ^ 1, kind)] = 1;
            t.w[c][PieceCode(c, kind)] = kind == PAWN ? -1 : 0;
        }
    }
    return t;
}
constexpr cMobilityWeights MOBILITY = BuildMobilityWeights();

// Indexed by the knight's count of reachable cells, 0 to 8, since eight steps weigh at most 1
// each.
constexpr int32_t KNIGHT_MOBILITY[9] = {-10, -4, 2, 8, 14, 18, 22, 24, 25};
// Each slider table is indexed by SliderMobility's total, which is at most the sum of the ray
// lengths: 13 for a bishop, 14 for a rook and 27 for a queen, all inside these sizes.
constexpr int32_t BISHOP_MOBILITY[16] = {-20, -10, 0, 10, 20, 30, 38, 44, 48, 52, 54, 57, 58, 59, 60, 60};
constexpr int32_t ROOK_MOBILITY_MG[16] = {-12, -8, -4, 0, 4, 8, 11, 14, 16, 18, 19, 20, 21, 22, 23, 24};
constexpr int32_t ROOK_MOBILITY_EG[16] = {-20, -12, -4, 4, 12, 20, 28, 36, 44, 50, 54, 56, 57, 58, 59, 60};
constexpr int32_t QUEEN_MOBILITY_MG[32] = {-10, -8, -6, -4, -2, 0, 2, 4, 6, 8, 10, 12, 13, 14, 15, 16,
                                           16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
constexpr int32_t QUEEN_MOBILITY_EG[32] = {-20, -15, -10, -5, 0, 5, 10, 15, 19, 23, 27, 29, 30, 30, 30, 30,
                                           30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30};

// Indexed by undevelopedCount through ClampedAt. A knight at home adds 2 units, a bishop at home 1
// or 2, and a shut-in rook 1; e.g. a count of 4 gives -30.
constexpr int32_t DEVELOPMENT_TABLE[13] = {0, -4, -12, -20, -30, -40, -50, -60, -70, -80, -90, -100, -110};
// Indexed by lowMobilityCount, the number of knights, bishops and rooks found hemmed in; the
// penalty climbs steeply from the third such piece on.
constexpr int32_t LOW_MOBILITY_PENALTY[8] = {0, 2, 6, 20, 50, 80, 120, 120};
// Indexed by seventhRankCount, to which each rook on the two far ranks adds 2 and each queen 1:
// one rook reads 32, a rook and a queen 64, two rooks 110.
constexpr int32_t SEVENTH_RANK_BONUS[32] = {0, 16, 32, 64, 110, 150, 150, 150, 150, 150, 150,
                                            150, 150, 150, 150, 150, 150, 150, 150, 150, 150, 150,
                                            150, 150, 150, 150, 150, 150, 150, 150, 150, 150};
// Indexed by the pawn entry's centreClass.
constexpr int32_t BISHOP_PAIR_BONUS[7] = {60, 100, 80, 0, 30, 70, 60};

// Outpost tables by 0x88 square seen from white; ranks 3 to 6 only.
struct cOutpostTable {
    // Entries left at 0 mark squares that are never outposts; a base of 0 makes the score
    // functions return 0 at once.
    int32_t v[128];
};
// Row r goes to rank r + 2 counted from 0, so rows[1][3], rank 4 on the d-file, lands at 3 * 16 +
// 3 = 0x33.
constexpr cOutpostTable BuildOutpost(const int32_t (&rows)[4][8]) {
    cOutpostTable t{};
    for (int r = 0; r < 4; ++r)
        for (int f = 0; f < 8; ++f) t.v[(r + 2) * 16 + f] = rows[r][f];
    return t;
}
constexpr int32_t KNIGHT_OUTPOST_ROWS[4][8] = {  // ranks 3, 4, 5, 6
    {0, 2, 8, 8, 8, 8, 2, 0},
    {0, 8, 15, 20, 20, 15, 8, 0},
    {0, 12, 22, 25, 25, 22, 12, 0},
    {0, 4, 12, 15, 15, 12, 4, 0},
};
constexpr int32_t BISHOP_OUTPOST_ROWS[4][8] = {
    {4, 6, 6, 6, 6, 6, 6, 4},
    {8, 10, 12, 14, 14, 12, 10, 8},
    {10, 12, 14, 16, 16, 14, 12, 10},
    {4, 6, 8, 8, 8, 8, 6, 4},
};
// The rank-3 row is all zeros, so a rook scores no outpost there.
constexpr int32_t ROOK_OUTPOST_ROWS[4][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {6, 6, 2, 2, 2, 2, 6, 6},
    {10, 10, 4, 2, 2, 4, 10, 10},
    {6, 6, 4, 4, 4, 4, 6, 6},
};
constexpr cOutpostTable KNIGHT_OUTPOST = BuildOutpost(KNIGHT_OUTPOST_ROWS);
constexpr cOutpostTable BISHOP_OUTPOST = BuildOutpost(BISHOP_OUTPOST_ROWS);
constexpr cOutpostTable ROOK_OUTPOST = BuildOutpost(ROOK_OUTPOST_ROWS);

// King-pawn proximity by (king - pawn) difference + 128, from the pawn's view.
struct cProximityTable {
    // Differences of two 0x88 squares lie within -119..119, and dr * 16 + df is unique for each
    // relation, so 256 entries hold them all.
    int32_t v[256];
};
// Only relations from 4 ranks ahead of the pawn to 3 behind, and up to 3 files aside, are filled;
// all others stay 0. Both signs of df read the same column, so the values are symmetric across the
// pawn's file.
constexpr cProximityTable BuildProximity() {
    cProximityTable t{};
    constexpr int32_t ROWS[8][4] = {  // dr 4 down to -3, |df| 0 to 3
        {10, 10, 7, 2}, {22, 22, 14, 7}, {35, 33, 22, 10}, {40, 40, 25, 10},
        {0, 30, 20, 8}, {25, 22, 13, 5}, {15, 10, 5, 0},   {8, 5, 0, 0},
    };
    for (int i = 0; i < 8; ++i) {
        // Row i holds dr = 4 - i. For example, a king two ranks ahead and one file aside (dr 2, df
        // 1) reads ROWS[2][1] = 33 at index 2 * 16 + 1 + 128 = 161. A king on the pawn's own
        // square (dr 0, df 0) gets 0.
        const int dr = 4 - i;
        for (int df = -3; df <= 3; ++df) t.v[dr * 16 + df + 128] = ROWS[i][df < 0 ? -df : df];
    }
    return t;
}
constexpr cProximityTable PROXIMITY = BuildProximity();

// KingPawnProximity for two squares on the board, whose difference is always
// in the table's range.
inline int32_t ProximityOnBoard(int32_t difference) { return PROXIMITY.v[difference + 128]; }

// Shelter weights by colour and cell content (piece code, EMPTY or
// OFF_BOARD): own pawn 4, own knight 1, own bishop 2 one rank ahead of the
// king, half that (rounded down) two ranks ahead.
struct cShelterWeights {
    // Weights for the cells one rank in front of the king.
    int8_t near[2][33];
    // Weights for the cells two ranks in front: 2 for a pawn, 1 for a bishop and 0 for a knight.
    int8_t far[2][33];
};
constexpr cShelterWeights BuildShelterWeights() {
    cShelterWeights t{};
    for (uint32_t c = 0; c < 2; ++c) {
        // Enemy pieces, own rooks, queens and king, and empty and off-board cells all keep weight
        // 0.
        constexpr int8_t WEIGHT[4] = {0, 4, 1, 2};  // by kind: pawn, knight, bishop
        for (uint32_t kind = PAWN; kind <= BISHOP; ++kind) {
            t.near[c][PieceCode(c, kind)] = WEIGHT[kind];
            t.far[c][PieceCode(c, kind)] = static_cast<int8_t>(WEIGHT[kind] / 2);
        }
    }
    return t;
}
constexpr cShelterWeights SHELTER = BuildShelterWeights();

// Shelter of colour c's king were it on square: its own pawns, knights and
// bishops on the three files around it, one and two ranks ahead.
template <uint32_t c>
inline int32_t ShelterOf(const cPosition* pos, int32_t square) {
    // Forward(c) is colour c's one-rank step on the 0x88 board, so s1 and s2 are the cells one and
    // two ranks in front of square.
    const int32_t fwd = Forward(c);
    const int32_t s1 = square + fwd, s2 = square + 2 * fwd;
    int32_t v = 0;
    // Covers the files beside and on the king; on the a or h file one side reads off-board cells,
    // which weigh 0. E.g. a white king on g1 behind pawns f2, g2 and h2 scores 3 * 4 = 12; with h3
    // instead of h2 it scores 8 + 2 = 10.
    for (int32_t d = -1; d <= 1; ++d) {
        v += SHELTER.near[c][pos->board[s1 + d]];
        v += SHELTER.far[c][pos->board[s2 + d]];
    }
    return v;
}

// Non-pawn material of both sides together; it gates the king-pawn proximity and king-safety
// terms.
inline int32_t NonPawnTotal(const cEvalSums* sums) {
    return sums->nonPawnMaterial[WHITE] + sums->nonPawnMaterial[BLACK];
}

// Mobility along ray D of a slider on s (bit from): the empty squares count 1
// each, the first occupied one its weight; the edge counts nothing.
template <int D>
inline int32_t RayMobility(const cPosition* pos, int32_t s, uint32_t from, uint32_t colour, uint64_t occupied) {
    // t is a 0x88 square, or -1 when nothing blocks.
    const int32_t t = FirstBlocker<D>(from, occupied);
    // The ray is empty to the edge, so every square on it counts.
    if (t < 0) return RAYS.length[from][D];
    // The squares strictly between s and t count 1 each, then the blocker adds its MOBILITY
    // weight. E.g. a rook on a1 with its own pawn on a2 gives 0 + (-1) = -1 for that ray.
    return static_cast<int32_t>(Distance(t, s)) - 1 + MOBILITY.w[colour][pos->board[t]];
}

// Mobility along the rays D..., raised to 0 when negative.
template <int... D>
int32_t SliderMobility(const cPosition* pos, int32_t s, uint32_t colour, uint64_t occupied) {
    // The ray table and RAYS.length are indexed by the 64-square bit, not the 0x88 square.
    const uint32_t from = Square64(static_cast<uint32_t>(s));
    // The fold over D... sums the rays; their order does not change the result.
    const int32_t n = (RayMobility<D>(pos, s, from, colour, occupied) + ...);
    // A negative total from own pawns would otherwise index the mobility tables below 0.
    return n < 0 ? 0 : n;
}

inline int32_t BishopMobility(const cPosition* pos, int32_t s, uint32_t colour, uint64_t occupied) {
    return SliderMobility<RAY_NORTH_EAST, RAY_NORTH_WEST, RAY_SOUTH_WEST, RAY_SOUTH_EAST>(pos, s, colour, occupied);
}
inline int32_t RookMobility(const cPosition* pos, int32_t s, uint32_t colour, uint64_t occupied) {
    return SliderMobility<RAY_EAST, RAY_NORTH, RAY_WEST, RAY_SOUTH>(pos, s, colour, occupied);
}
inline int32_t QueenMobility(const cPosition* pos, int32_t s, uint32_t colour, uint64_t occupied) {
    return SliderMobility<RAY_EAST, RAY_NORTH, RAY_NORTH_EAST, RAY_NORTH_WEST, RAY_WEST, RAY_SOUTH,
                          RAY_SOUTH_WEST, RAY_SOUTH_EAST>(pos, s, colour, occupied);
}

// Outpost value with the enemy-minor bonus of knights and bishops.
int32_t MinorOutpost(const cPosition* pos, int32_t square, uint32_t colour, int32_t base,
                     bool canBeDefended) {
    // Squares that are zero in the outpost table, including all of ranks 1, 2, 7 and 8, bring
    // nothing.
    if (base == 0) return 0;
    const uint32_t ownPawn = PieceCode(colour, PAWN);
    // behind is one rank back towards colour's own side, so an own pawn on behind - 1 or behind +
    // 1 stands diagonally behind and defends the square.
    const int32_t behind = square - Forward(colour);
    const bool defended =
        canBeDefended && (pos->board[behind - 1] == ownPawn || pos->board[behind + 1] == ownPawn);
    // A defence adds a quarter of base, e.g. 20 becomes 25.
    int32_t v = base + (defended ? base / 4 : 0);
    const uint32_t xc = colour ^ 1;
    bool bonus = false;
    // With no enemy knight or bishop left, nothing can challenge the piece.
    if (pos->count[xc][KNIGHT] == 0 && pos->count[xc][BISHOP] == 0) {
        bonus = true;
    } else if (pos->count[xc][KNIGHT] == 0 && pos->count[xc][BISHOP] == 1) {
        const int32_t b = static_cast<int32_t>(FirstOf(pos, PieceCode(xc, BISHOP)));
        bonus = IsDarkSquare(b) != IsDarkSquare(square);
    }
    // The bonus adds half of base, plus a full base more when defended: base 20, defended, with no
    // enemy minors gives 20 + 5 + 10 + 20 = 55.
    if (bonus) v += base / 2 + (defended ? base : 0);
    return v;
}

// Takes 300 from a bishop caught on a7 or h7, or 120 from one on a6 or h6, behind an enemy pawn.
// It is called only for bishops with mobility below 4.
void AddTrappedBishop(const cPosition* pos, int32_t s, uint32_t c, cEvalSums* sums) {
    // From white's view; black uses the rank-mirrored squares.
    const int32_t w = WhiteView(c, s);
    const uint32_t enemyPawn = PieceCode(c ^ 1, PAWN);
    auto sq = [c](int32_t whiteSquare) { return WhiteView(c, whiteSquare); };
    // see(to) is the static exchange for moving the bishop from s to to; a negative value means
    // the bishop comes out behind.
    auto see = [pos, s](int32_t to) { return StaticExchange(pos, static_cast<uint32_t>(s), static_cast<uint32_t>(to)); };
    // 0x88 squares as rank * 16 + file, with ranks and files counted from 0.
    constexpr int32_t A7 = 0x60, B6 = 0x51, C7 = 0x62, B8 = 0x71;
    constexpr int32_t H7 = 0x67, G6 = 0x56, F7 = 0x65, G8 = 0x76;
    constexpr int32_t A6 = 0x50, B5 = 0x41, H6 = 0x57, G5 = 0x46;
    if (w == A7 && pos->board[sq(B6)] == enemyPawn) {
        // The a7 bishop counts as lost when c7 also holds an enemy pawn, or when both taking on b6
        // and retreating to b8 lose material; the h7 case mirrors this on the other wing.
        if (pos->board[sq(C7)] == enemyPawn || (see(sq(B6)) < 0 && see(sq(B8)) < 0)) sums->pieceScoreBoth[c] -= 300;
    } else if (w == H7 && pos->board[sq(G6)] == enemyPawn) {
        if (pos->board[sq(F7)] == enemyPawn || (see(sq(G6)) < 0 && see(sq(G8)) < 0)) sums->pieceScoreBoth[c] -= 300;
    } else if (w == A6 && pos->board[sq(B5)] == enemyPawn) {
        // On a6 the only way out counted is the capture on b5.
        if (see(sq(B5)) < 0) sums->pieceScoreBoth[c] -= 120;
    } else if (w == H6 && pos->board[sq(G5)] == enemyPawn) {
        if (see(sq(G5)) < 0) sums->pieceScoreBoth[c] -= 120;
    }
}

// Rook with little mobility on a file with an own pawn, shut in by its king.
void AddShutInRook(const cPosition* pos, int32_t s, uint32_t c, int32_t n, cEvalSums* sums) {
    // Files run from 0 (a) to 7 (h).
    const int32_t k = KingSquareOf(pos, c);
    const int32_t kf = FileOf(k);
    const int32_t rf = FileOf(s);
    int32_t from, to;
    // A king on files e to h shuts in a rook to its right, and a king on a to d one to its left.
    // The files from the king to that edge are then checked; e.g. king f1 and rook h1 check g and
    // h.
    if (kf >= 4 && rf > kf) {
        from = kf + 1;
        to = 7;
    } else if (kf <= 3 && rf < kf) {
        from = 0;
        to = kf - 1;
    } else {
        return;
    }
    // Goes on only if the king stands on its back rank or on the rook's rank.
    if (RelRank(c, k) != 0 && RankOf(k) != RankOf(s)) return;
    // Every file between the king and the edge must hold an own pawn; a single file without one
    // lets the rook out.
    for (int32_t f = from; f <= to; ++f) {
        if (pos->pawnFiles[c][f] == 0) return;
    }
    sums->undevelopedCount[c] += 1;
    // castleLost bits 1 and 2 are white's and 4 and 8 black's. The full penalty applies only when
    // both rights are lost, and half while either remains.
    const uint32_t rights = c == WHITE ? 3u : 12u;
    // Called only with n below 5, so p runs from 180 at n = 0 to 116 at n = 4, or 58 while a
    // castling right remains.
    const int32_t p = 180 - 16 * n;
    sums->pieceScoreBoth[c] -= (pos->castleLost & rights) == rights ? p : p / 2;
}

// The d3/e3 blocker rule for knights and bishops (black: d6/e6).
inline bool BlocksCentrePawn(const cPosition* pos, int32_t s, uint32_t c) {
    const int32_t w = WhiteView(c, s);
    // 0x23 and 0x24 are d3 and e3 from white's view; the piece blocks when its own pawn stands
    // right behind it on d2 or e2.
    return (w == 0x23 || w == 0x24) && pos->board[s - Forward(c)] == PieceCode(c, PAWN);
}

// 0x88 offsets of the eight knight jumps, ended by 0.
constexpr int8_t KNIGHT_STEPS[9] = {33, 31, 18, 14, -14, -18, -31, -33, 0};

// The per-colour passes are built once for each colour: with the colour
// known, its piece codes, board directions and table rows are constants.
template <uint32_t c>
void EvaluatePieces(const cPosition* pos, const cPawnEntry* pawns, uint64_t occupied, cEvalSums* sums) {
    // Knights.
    const uint32_t knight = PieceCode(c, KNIGHT);
    // Walks colour c's knight list from its first square until IsListSquare fails.
    for (uint32_t ps = FirstOf(pos, knight); IsListSquare(ps); ps = NextOf(pos, ps)) {
        const int32_t s = static_cast<int32_t>(ps);
        if (RelRank(c, s) == 0) sums->undevelopedCount[c] += 2;
        if (BlocksCentrePawn(pos, s, c)) sums->pieceScoreMg[c] -= 45;
        int32_t n = 0;
        // Sums the MOBILITY weights of all eight target cells.
        for (int i = 0; KNIGHT_STEPS[i] != 0; ++i) n += MOBILITY.w[c][pos->board[s + KNIGHT_STEPS[i]]];
        if (n < 0) n = 0;
        sums->mobilityScoreMg[c] += KNIGHT_MOBILITY[n];
        sums->mobilityScoreEg[c] += KNIGHT_MOBILITY[n];
        // Counts as low mobility only when fewer than 3 cells are reachable and the square's
        // piece-square value is below 10.
        if (n < 3 && PIECE_SQUARE_TABLE[knight][s] < 10) sums->lowMobilityCount[c] += 1;
        if (IsOutpostSquare(pos, s, static_cast<int32_t>(c))) {
            const int32_t v = KnightOutpostScore(pos, s, static_cast<int32_t>(c));
            sums->pieceScoreMg[c] += v;
            sums->pieceScoreEg[c] += v;
        }
    }
    // Bishops.
    for (uint32_t ps = FirstOf(pos, PieceCode(c, BISHOP)); IsListSquare(ps); ps = NextOf(pos, ps)) {
        const int32_t s = static_cast<int32_t>(ps);
        // Bit 1 marks a dark-square bishop and bit 2 a light one. Both set (3) earns the bishop
        // pair later, while two bishops on one colour do not.
        sums->bishopColours[c] |= IsDarkSquare(s) ? 1 : 2;
        if (BlocksCentrePawn(pos, s, c)) sums->pieceScoreMg[c] -= 45;
        const int32_t n = BishopMobility(pos, s, c, occupied);
        sums->mobilityScoreMg[c] += BISHOP_MOBILITY[n];
        sums->mobilityScoreEg[c] += BISHOP_MOBILITY[n];
        if (n < 3) sums->lowMobilityCount[c] += 1;
        // A bishop still on its back rank counts 2 when hemmed in (n below 3), else 1.
        if (RelRank(c, s) == 0) sums->undevelopedCount[c] += n < 3 ? 2 : 1;
        if (n < 4) AddTrappedBishop(pos, s, c, sums);
        if (IsOutpostSquare(pos, s, static_cast<int32_t>(c))) {
            const int32_t v = BishopOutpostScore(pos, s, static_cast<int32_t>(c));
            sums->pieceScoreMg[c] += v;
            sums->pieceScoreEg[c] += v;
        }
    }
    // Rooks.
    for (uint32_t ps = FirstOf(pos, PieceCode(c, ROOK)); IsListSquare(ps); ps = NextOf(pos, ps)) {
        const int32_t s = static_cast<int32_t>(ps);
        const int32_t n = RookMobility(pos, s, c, occupied);
        sums->mobilityScoreMg[c] += ROOK_MOBILITY_MG[n];
        sums->mobilityScoreEg[c] += ROOK_MOBILITY_EG[n];
        // pawnlessFiles has a bit set for each file without an own pawn.
        const bool ownPawnOnFile = (pawns->pawnlessFiles[c] & (1u << FileOf(s))) == 0;
        if (n < 4 && ownPawnOnFile) sums->lowMobilityCount[c] += 1;
        // RelRank 6 and 7 are the seventh and eighth ranks from c's side.
        if (RelRank(c, s) >= 6) sums->seventhRankCount[c] += 2;
        // A rook on a file free of own pawns earns 30. Only rooks behind own pawns with fewer than
        // 5 reachable cells are tested for being shut in by their king.
        if (!ownPawnOnFile) {
            sums->pieceScoreBoth[c] += 30;
        } else if (n < 5) {
            AddShutInRook(pos, s, c, n, sums);
        }
        if (IsOutpostSquare(pos, s, static_cast<int32_t>(c))) {
            const int32_t v = RookOutpostScore(pos, s, static_cast<int32_t>(c));
            sums->pieceScoreMg[c] += v;
            sums->pieceScoreEg[c] += v;
        }
    }
    // Queens.
    for (uint32_t ps = FirstOf(pos, PieceCode(c, QUEEN)); IsListSquare(ps); ps = NextOf(pos, ps)) {
        const int32_t s = static_cast<int32_t>(ps);
        const int32_t rr = RelRank(c, s);
        if (rr >= 6) sums->seventhRankCount[c] += 1;
        // Reads undevelopedCount after every knight, bishop and rook has added to it, which is why
        // queens come last; a queen off its back rank loses 8 per undeveloped unit in the
        // middlegame.
        if (rr != 0) sums->pieceScoreMg[c] -= 8 * sums->undevelopedCount[c];
        const int32_t n = QueenMobility(pos, s, c, occupied);
        sums->mobilityScoreMg[c] += QUEEN_MOBILITY_MG[n];
        sums->mobilityScoreEg[c] += QUEEN_MOBILITY_EG[n];
    }
    // Must follow all four loops, since knights, bishops and rooks add to undevelopedCount.
    sums->developmentScore[c] = ClampedAt(DEVELOPMENT_TABLE, sums->undevelopedCount[c]);
}

// Pass 1 for colour c: its king's shelter where it stands and on the squares
// it may still castle to, and its proximity to all pawns.
template <uint32_t c>
void EvaluateShelters(const cPosition* pos, cEvalSums* sums) {
    const int32_t k = KingSquareOf(pos, c);
    const int32_t here = ShelterOf<c>(pos, k);
    sums->shelterScore[c] = here;
    constexpr uint32_t kingSideRight = c == WHITE ? 1u : 4u;
    constexpr uint32_t queenSideRight = c == WHITE ? 2u : 8u;
    constexpr int32_t backRank = c == WHITE ? 0 : 0x70;
    // While kingside castling is still allowed (bit 1 for white, 4 for black, clear in
    // castleLost), the shelter on g1 or g8 is stored, otherwise the current one; the queenside
    // uses the c-file square the same way.
    sums->shelterKingside[c] = (pos->castleLost & kingSideRight) == 0 ? ShelterOf<c>(pos, backRank + 6) : here;
    sums->shelterQueenside[c] = (pos->castleLost & queenSideRight) == 0 ? ShelterOf<c>(pos, backRank + 2) : here;
    // King-pawn proximity is scored only when both sides together have less than 13728 of non-pawn
    // material.
    if (NonPawnTotal(sums) < 13728) {
        int32_t v = 0;
        // Pawns of both colours count. White pawns use king minus pawn and black pawns pawn minus
        // king, so dr is measured in each pawn's own direction of travel. E.g. a king on e4 (0x34)
        // and a white pawn on e3 (0x24) give 16, so dr 1 and df 0, worth 40.
        for (uint32_t p = FirstOf(pos, PieceCode(WHITE, PAWN)); IsListSquare(p); p = NextOf(pos, p))
            v += ProximityOnBoard(k - static_cast<int32_t>(p));
        for (uint32_t p = FirstOf(pos, PieceCode(BLACK, PAWN)); IsListSquare(p); p = NextOf(pos, p))
            v += ProximityOnBoard(static_cast<int32_t>(p) - k);
        sums->kingPawnScore[c] = v / 2;
    }
}

// Runs after EvaluatePieces for both colours. It turns the seventh-rank, low-mobility and
// bishop-colour counts gathered there into scores, and it uses shelterScore from the shelter pass.
template <uint32_t c>
void EvaluateColourRest(const cPosition* pos, const cPawnEntry* pawns, cEvalSums* sums) {
    const uint32_t xc = c ^ 1;
    const int32_t seventh = ClampedAt(SEVENTH_RANK_BONUS, sums->seventhRankCount[c]);
    sums->pieceScoreMg[c] += seventh;
    // The endgame share of the seventh-rank bonus needs the enemy king still on its back rank.
    if (RelRank(xc, KingSquareOf(pos, xc)) == 0) sums->pieceScoreEg[c] += seventh;

    sums->pieceScoreMg[c] -= ClampedAt(LOW_MOBILITY_PENALTY, sums->lowMobilityCount[c]);

    // Bishops on both square colours earn the pair bonus, plus 30 when the enemy has no knight or
    // bishop left.
    if (sums->bishopColours[c] == 3) {
        int32_t bonus = ClampedAt(BISHOP_PAIR_BONUS, pawns->centreClass);
        if (pos->count[xc][KNIGHT] == 0 && pos->count[xc][BISHOP] == 0) bonus += 30;
        sums->pieceScoreMg[c] += bonus;
        sums->pieceScoreEg[c] += bonus;
    }

    const int32_t pawnsOwn = static_cast<int32_t>(pos->count[c][PAWN]);
    const int32_t rooks = static_cast<int32_t>(pos->count[c][ROOK]);
    const int32_t knights = static_cast<int32_t>(pos->count[c][KNIGHT]);
    const int32_t queens = static_cast<int32_t>(pos->count[c][QUEEN]);
    // Each rook gains 32 per own pawn below 5, and each knight 16 per pawn above 6, losing as much
    // below it. A second rook and a queen beside rooks cost more. E.g. 3 pawns, 2 rooks, 1 knight
    // and 1 queen give 128 - 48 - 32 - 16 = 32.
    int32_t adjust = (5 - pawnsOwn) * rooks * 32 + (pawnsOwn - 6) * knights * 16;
    if (rooks > 0) adjust -= (rooks - 1) * 32 + queens * 16;
    sums->pieceScoreMg[c] += adjust;
    sums->pieceScoreEg[c] += adjust;

    // King safety and pawn storms are scored only while both sides together keep more than 6656 of
    // non-pawn material.
    if (NonPawnTotal(sums) > 6656) {
        sums->kingSafetyScore[c] = EvaluateKingSafety(pos, static_cast<int32_t>(c), sums->shelterScore[c],
                                                      pawns->pawnlessFiles[xc]);
        const int32_t kf = FileOf(KingSquareOf(pos, c));
        const int32_t xkf = FileOf(KingSquareOf(pos, xc));
        // Kings on opposite wings: an own king on f to h against an enemy king on a to d takes the
        // queenside storm, and the reverse takes the kingside one. With either king on the e-file
        // neither is taken.
        if (kf >= 5 && xkf <= 3) {
            sums->stormScore[c] = pawns->stormQueenside[c];
        } else if (kf <= 3 && xkf >= 5) {
            sums->stormScore[c] = pawns->stormKingside[c];
        }
    }
    // Passed pawns are scored at every material level.
    EvaluatePassedPawns(pos, c, pawns, sums);
}

}  // namespace

// Unlike ProximityOnBoard, this accepts any difference; values outside -128..127 would index past
// the table, so they return 0.
int32_t KingPawnProximity(int32_t difference) {
    if (difference < -128 || difference > 127) return 0;
    return PROXIMITY.v[difference + 128];
}

// Picks the template instance for colour; any value other than WHITE is treated as black.
int32_t KingShelter(const cPosition* pos, int32_t colour, int32_t square) {
    return colour == WHITE ? ShelterOf<WHITE>(pos, square) : ShelterOf<BLACK>(pos, square);
}

// pawnFiles[x][f] holds one bit per rank for x's pawns on file f. The square is an outpost when no
// enemy pawn stands on a neighbouring file on a rank ahead of it.
bool IsOutpostSquare(const cPosition* pos, int32_t square, int32_t colour) {
    const uint8_t* enemy = pos->pawnFiles[colour ^ 1];
    const int32_t f = FileOf(square);
    const int32_t r = RankOf(square);
    // For white these are the ranks above r, e.g. r = 3 gives 0xF0; for black the ranks below r,
    // e.g. r = 4 gives 0x0F.
    const uint32_t ahead = colour == WHITE ? (0xFFu << (r + 1)) & 0xFFu : (1u << r) - 1u;
    return ((enemy[f - 1] | enemy[f + 1]) & ahead) == 0;
}

// A knight may count as defended on any file.
int32_t KnightOutpostScore(const cPosition* pos, int32_t square, int32_t colour) {
    const uint32_t c = static_cast<uint32_t>(colour);
    return MinorOutpost(pos, square, c, KNIGHT_OUTPOST.v[WhiteView(c, square)], true);
}

int32_t BishopOutpostScore(const cPosition* pos, int32_t square, int32_t colour) {
    const uint32_t c = static_cast<uint32_t>(colour);
    const int32_t f = FileOf(square);
    // A bishop on the a or h file never counts as defended.
    return MinorOutpost(pos, square, c, BISHOP_OUTPOST.v[WhiteView(c, square)], f != 0 && f != 7);
}

// Uses the same defence rule as the minor pieces, but the extra bonus drops in steps. There is
// none when the enemy has a minor; with only enemy rooks it is a quarter of base, plus half of
// base if defended; the full bonus needs no enemy minor or rook. E.g. base 10, defended, against
// neither gives 10 + 2 + 5 + 10 = 27.
int32_t RookOutpostScore(const cPosition* pos, int32_t square, int32_t colour) {
    const uint32_t c = static_cast<uint32_t>(colour);
    const int32_t base = ROOK_OUTPOST.v[WhiteView(c, square)];
    if (base == 0) return 0;
    const uint32_t ownPawn = PieceCode(c, PAWN);
    const int32_t behind = square - Forward(c);
    const bool defended = pos->board[behind - 1] == ownPawn || pos->board[behind + 1] == ownPawn;
    int32_t v = base + (defended ? base / 4 : 0);
    const uint32_t xc = c ^ 1;
    if (pos->count[xc][KNIGHT] != 0 || pos->count[xc][BISHOP] != 0) return v;
    if (pos->count[xc][ROOK] != 0) return v + base / 4 + (defended ? base / 2 : 0);
    return v + base / 2 + (defended ? base : 0);
}

// Order matters: the shelter pass fills shelterScore for king safety, the piece pass fills the
// counts the last pass scores, and ApplyUnstoppableBonus runs after both colours' passed pawns.
void EvaluatePieceTerms(const cPosition* pos, const cPawnEntry* pawns, cEvalSums* sums) {
    // Pass 1: shelters and king-pawn proximity.
    EvaluateShelters<WHITE>(pos, sums);
    EvaluateShelters<BLACK>(pos, sums);
    // Pass 2: pieces.
    const uint64_t occupied = pos->occupied;
    EvaluatePieces<WHITE>(pos, pawns, occupied, sums);
    EvaluatePieces<BLACK>(pos, pawns, occupied, sums);
    // Pass 3: the rest, king safety and passed pawns.
    EvaluateColourRest<WHITE>(pos, pawns, sums);
    EvaluateColourRest<BLACK>(pos, pawns, sums);
    ApplyUnstoppableBonus(sums);
}
