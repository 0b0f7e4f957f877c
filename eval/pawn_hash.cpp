// Pawn hash: everything that depends on the pawns alone, computed once per
// pawn structure and kept by pawn key.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "eval/eval.h"
#include "eval/eval_internal.h"
#include "eval/params.h"

cPawnHash pawnHash;

namespace {

cPawnEntry* pawnTable = nullptr;
// Used when no table could be allocated: every probe recomputes.
cPawnEntry scratchEntry;

constexpr int32_t FILE_PENALTY[8] = {7, 10, 14, 20, 20, 14, 10, 7};  // doubled, isolated, backward
constexpr int32_t CANDIDATE_BONUS[8] = {0, 10, 10, 20, 33, 53, 0, 0};
constexpr int32_t WEAK_PAWN_PENALTY[9] = {0, 0, 3, 10, 25, 50, 60, 60, 60};
constexpr int32_t SUPPORTED_BONUS = 10;

// Storm tables by 0x88 square seen from white, built from the rank rows below.
struct cStormTables {
    int8_t kingside[128];
    int8_t queenside[128];
    uint8_t space[128];
};

constexpr cStormTables BuildStormTables() {
    cStormTables t{};
    // Ranks 2 to 7 (index 1 to 6), files d to h.
    constexpr int8_t KS[6][5] = {
        {-3, -9, -15, -18, -18},  // rank 2
        {-3, -6, -9, -12, -12},   // rank 3
        {0, 6, 6, 6, 6},          // rank 4
        {0, 6, 12, 18, 18},       // rank 5
        {0, 6, 18, 27, 24},       // rank 6
        {0, 0, 21, 27, 21},       // rank 7
    };
    // Files a to e.
    constexpr int8_t QS[6][5] = {
        {-15, -15, -15, -9, -3},  // rank 2
        {-3, -6, -6, -6, -3},     // rank 3
        {6, 12, 15, 12, 6},       // rank 4
        {15, 21, 21, 15, 0},      // rank 5
        {21, 27, 27, 21, 0},      // rank 6
        {21, 27, 27, 21, 0},      // rank 7
    };
    for (int r = 0; r < 6; ++r) {
        for (int f = 0; f < 5; ++f) {
            t.kingside[(r + 1) * 16 + 3 + f] = KS[r][f];
            t.queenside[(r + 1) * 16 + f] = QS[r][f];
        }
    }
    // Space: 2 on c4, f4, c5, f5, d3, e3; 4 on d4, e4, d5, e5.
    for (int sq : {0x32, 0x35, 0x42, 0x45, 0x23, 0x24}) t.space[sq] = 2;
    for (int sq : {0x33, 0x34, 0x43, 0x44}) t.space[sq] = 4;
    return t;
}

constexpr cStormTables STORM = BuildStormTables();

// Ranks strictly ahead of / behind rank r for a colour, as a pawn-file byte mask.
inline uint32_t AheadMask(uint32_t colour, int32_t r) {
    return colour == WHITE ? (0xFFu << (r + 1)) & 0xFFu : (1u << r) - 1u;
}
inline uint32_t BehindMask(uint32_t colour, int32_t r) {
    return colour == WHITE ? (1u << r) - 1u : (0xFFu << (r + 1)) & 0xFFu;
}

// How a storming pawn's value grows, by the enemy pawn it runs against on a
// neighbour file and whether that pawn has a neighbour of its own.
enum cGrowth { GROW_NONE, GROW_QUARTER, GROW_THREE_QUARTER, GROW_HALF, GROW_TWO_HALF, GROW_DOUBLE };

struct cStormRule {
    int32_t lookFile;        // file searched for the enemy pawn, -1 when the pawn's file takes no part
    cGrowth withNeighbour;   // the enemy pawn found has an enemy pawn beside it
    cGrowth without;         // it stands alone
};

// By the storming pawn's file.
constexpr cStormRule KINGSIDE_RULES[8] = {
    {-1, GROW_NONE, GROW_NONE}, {-1, GROW_NONE, GROW_NONE}, {-1, GROW_NONE, GROW_NONE},
    {-1, GROW_NONE, GROW_NONE}, {-1, GROW_NONE, GROW_NONE},
    {6, GROW_QUARTER, GROW_HALF},                 // f: looks on the g-file
    {7, GROW_THREE_QUARTER, GROW_TWO_HALF},       // g: on the h-file
    {6, GROW_HALF, GROW_DOUBLE},                  // h: on the g-file
};
constexpr cStormRule QUEENSIDE_RULES[8] = {
    {1, GROW_HALF, GROW_DOUBLE},                  // a: looks on the b-file
    {0, GROW_THREE_QUARTER, GROW_TWO_HALF},       // b: on the a-file
    {1, GROW_QUARTER, GROW_HALF},                 // c: on the b-file
    {-1, GROW_NONE, GROW_NONE}, {-1, GROW_NONE, GROW_NONE}, {-1, GROW_NONE, GROW_NONE},
    {-1, GROW_NONE, GROW_NONE}, {-1, GROW_NONE, GROW_NONE},
};

int32_t Grow(int32_t v, cGrowth g) {
    switch (g) {
        case GROW_QUARTER: return v + v / 4;
        case GROW_THREE_QUARTER: return v + v / 4 + v / 2;
        case GROW_HALF: return v + v / 2;
        case GROW_TWO_HALF: return 2 * v + v / 2;
        case GROW_DOUBLE: return 2 * v;
        default: return v;
    }
}

// Storm value of the pawn on p against a king on one wing.
int32_t StormValue(const cPosition* pos, int32_t p, uint32_t colour, const int8_t* table,
                   const cStormRule* rules) {
    const int32_t v = table[WhiteView(colour, p)];
    const cStormRule& rule = rules[FileOf(p)];
    if (v == 0 || rule.lookFile < 0) return v;
    const int32_t fwd = Forward(colour);
    const uint32_t enemyPawn = PieceCode(colour ^ 1, PAWN);
    for (int32_t s = MakeSquare(rule.lookFile, RankOf(p)) + fwd; OnBoard(s); s += fwd) {
        if (pos->board[s] != enemyPawn) continue;
        const bool neighbour = pos->board[s - 1] == enemyPawn || pos->board[s + 1] == enemyPawn;
        return Grow(v, neighbour ? rule.withNeighbour : rule.without);
    }
    return v;
}

bool IsBackward(const cPosition* pos, int32_t p, uint32_t colour) {
    const int32_t fwd = Forward(colour);
    const uint32_t ownPawn = PieceCode(colour, PAWN);
    const uint32_t enemyPawn = PieceCode(colour ^ 1, PAWN);
    // (a) an own pawn beside the pawn or beside any cell behind it
    for (int32_t s = p; OnBoard(s); s -= fwd) {
        if (pos->board[s - 1] == ownPawn || pos->board[s + 1] == ownPawn) return false;
    }
    // (b) an enemy pawn diagonally in front
    if (pos->board[p + fwd - 1] == enemyPawn || pos->board[p + fwd + 1] == enemyPawn) return false;
    // (c) the pawn can walk up beside an own pawn before a cell is attacked
    for (int32_t s = p + fwd;; s += fwd) {
        if (!OnBoard(s)) return true;
        if (pos->board[s + fwd - 1] == enemyPawn || pos->board[s + fwd + 1] == enemyPawn) return true;
        if (pos->board[s - 1] == ownPawn || pos->board[s + 1] == ownPawn) return false;
    }
}

int32_t CentreClass(const cPosition* pos) {
    const uint32_t wd = pos->pawnFiles[WHITE][3], we = pos->pawnFiles[WHITE][4];
    const uint32_t bd = pos->pawnFiles[BLACK][3], be = pos->pawnFiles[BLACK][4];
    const int n = (wd != 0) + (we != 0) + (bd != 0) + (be != 0);
    if (n <= 1) return 1;
    constexpr uint32_t RANKS_2_TO_6 = 0x3E;
    constexpr uint32_t RANKS_2_TO_7 = 0x7E;
    // A white pawn with a black pawn diagonally in front on the other centre file.
    if ((((wd & RANKS_2_TO_6) << 1) & be) != 0 || (((we & RANKS_2_TO_6) << 1) & bd) != 0) return 5;
    if (n <= 3) {
        const bool blocked = (((wd & RANKS_2_TO_7) << 1) & bd) != 0 || (((we & RANKS_2_TO_7) << 1) & be) != 0;
        return blocked ? 4 : 2;
    }
    const bool dBlocked = (((wd & RANKS_2_TO_6) << 1) & bd) != 0;
    const bool eBlocked = (((we & RANKS_2_TO_6) << 1) & be) != 0;
    if (dBlocked && eBlocked) return 3;
    if (dBlocked || eBlocked) return 4;
    return 6;
}

}  // namespace

bool cPawnHash::IsPassedPawn(const cPosition* pos, int32_t square, int32_t colour) {
    const uint8_t* enemy = pos->pawnFiles[colour ^ 1];
    const int32_t f = FileOf(square);
    const uint32_t ahead = AheadMask(colour, RankOf(square));
    return ((enemy[f - 1] | enemy[f] | enemy[f + 1]) & ahead) == 0;
}

bool cPawnHash::IsIsolatedPawn(const cPosition* pos, int32_t square, int32_t colour) {
    const uint8_t* own = pos->pawnFiles[colour];
    const int32_t f = FileOf(square);
    return (own[f - 1] | own[f + 1]) == 0;
}

bool HasPawnBehind(const cPosition* pos, int32_t square, int32_t colour) {
    return (pos->pawnFiles[colour][FileOf(square)] & BehindMask(colour, RankOf(square))) != 0;
}

bool cPawnHash::IsCandidatePawn(const cPosition* pos, int32_t square, int32_t colour) {
    const uint8_t* own = pos->pawnFiles[colour];
    const uint8_t* enemy = pos->pawnFiles[colour ^ 1];
    const int32_t f = FileOf(square);
    const int32_t r = RankOf(square);
    const uint32_t ahead = AheadMask(colour, r);
    if (((own[f] | enemy[f]) & ahead) != 0) return false;
    if (bitCountTable[enemy[f - 1] & ahead] + bitCountTable[enemy[f + 1] & ahead] >= 2) return false;
    const uint32_t rankOrBehind = BehindMask(colour, r) | (1u << r);
    return ((own[f - 1] | own[f + 1]) & rankOrBehind) != 0;
}

void cPawnHash::ComputePawnEntry(const cPosition* pos, cPawnEntry* e) {
    std::memset(e, 0, sizeof *e);
    e->structureKey = pos->pawnKey;
    for (uint32_t c = WHITE; c <= BLACK; ++c) {
        const int32_t fwd = Forward(c);
        const uint32_t ownPawn = PieceCode(c, PAWN);
        int32_t mg = 0, eg = 0, weakMarks = 0, passedCount = 0;
        int32_t stormK = 0, stormQ = 0, space = 0;
        uint32_t pawnless = 0xFF;
        for (uint32_t sq = FirstOf(pos, ownPawn); IsListSquare(sq); sq = NextOf(pos, sq)) {
            const int32_t p = static_cast<int32_t>(sq);
            const int32_t f = FileOf(p);
            pawnless &= ~(1u << f);
            stormK += StormValue(pos, p, c, STORM.kingside, KINGSIDE_RULES);
            stormQ += StormValue(pos, p, c, STORM.queenside, QUEENSIDE_RULES);

            const int32_t sv = STORM.space[WhiteView(c, p)];
            if (sv != 0) {
                space += sv;
                if (pos->board[p - 1] == ownPawn || pos->board[p + 1] == ownPawn) {
                    space += sv;
                } else if (pos->board[p - fwd - 1] == ownPawn || pos->board[p - fwd + 1] == ownPawn) {
                    space += sv / 2;
                }
            }

            const bool passed = IsPassedPawn(pos, p, c);
            if (passed && passedCount < 8) e->passedSquares[c][passedCount++] = static_cast<uint8_t>(p);
            const bool isolated = IsIsolatedPawn(pos, p, c);
            const bool candidate = !passed && !isolated && IsCandidatePawn(pos, p, c);
            const bool doubled = HasPawnBehind(pos, p, c);
            const bool supported = pos->board[p - 1] == ownPawn || pos->board[p + 1] == ownPawn ||
                                   pos->board[p - fwd - 1] == ownPawn ||
                                   pos->board[p - fwd + 1] == ownPawn;
            const bool backward = !isolated && !passed && !supported && IsBackward(pos, p, c);

            int32_t v = 0;
            if (doubled) { v -= FILE_PENALTY[f]; ++weakMarks; }
            if (isolated) { v -= FILE_PENALTY[f]; ++weakMarks; }
            if (backward) { v -= FILE_PENALTY[f]; ++weakMarks; }
            if (supported) v += SUPPORTED_BONUS;
            mg += v;
            eg += v;
            if (candidate) {
                const int32_t bonus = CANDIDATE_BONUS[RelRank(c, p)];
                mg += bonus / 2;
                eg += bonus;
            }
        }
        // passedSquares is already 0-ended: the entry was cleared.
        if (pawnless & 0x80) stormK += 30;
        if (pawnless & 0x40) stormK += 30;
        if (pawnless & 0x20) stormK += 20;
        if (pawnless & 0x01) stormQ += 20;
        if (pawnless & 0x02) stormQ += 30;
        if (pawnless & 0x04) stormQ += 20;
        const int32_t weak = ClampedAt(WEAK_PAWN_PENALTY, weakMarks);
        e->structureMg[c] = static_cast<int16_t>(mg - weak);
        e->structureEg[c] = static_cast<int16_t>(eg - weak);
        e->pawnlessFiles[c] = static_cast<uint8_t>(pawnless);
        e->stormKingside[c] = static_cast<int16_t>(stormK);
        e->stormQueenside[c] = static_cast<int16_t>(stormQ);
        e->space[c] = static_cast<uint8_t>(space > 24 ? 24 : space);
    }
    e->centreClass = static_cast<uint8_t>(CentreClass(pos));
}

bool cPawnHash::AllocPawnHash(int32_t count) {
    FreePawnHash();
    if (count < 1) return false;
    // Only the first table is ever read, so one is all we keep.
    pawnTable = static_cast<cPawnEntry*>(std::calloc(PAWN_HASH_ENTRIES, sizeof(cPawnEntry)));
    TouchZeroedPages(pawnTable, PAWN_HASH_ENTRIES * sizeof(cPawnEntry));
    return pawnTable != nullptr;
}

void cPawnHash::FreePawnHash() {
    std::free(pawnTable);
    pawnTable = nullptr;
}

cPawnEntry* cPawnHash::EvaluatePawns(const cPosition* pos) {
    cPawnEntry* e = pawnTable != nullptr ? &pawnTable[pos->pawnKey & (PAWN_HASH_ENTRIES - 1)]
                                         : &scratchEntry;
    // centreClass is 1 to 6 in every computed entry, 0 in a cleared one.
    if (e->centreClass != 0 && e->structureKey == pos->pawnKey) return e;
    ComputePawnEntry(pos, e);
    return e;
}
