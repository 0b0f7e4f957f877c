// King safety: how strongly the enemy pieces bear on the squares around a
// king, scaled by the attacker's remaining pieces.
#include <bit>

#include "eval/eval.h"
#include "eval/eval_internal.h"
#include "eval/rays.h"

namespace {

// Zone marks by defending colour and difference (square - king square) + 128.
uint8_t kingZone[2][256];
// Bit i set: direction i of DIRECTIONS[code] can reach the zone of a king at
// the difference (piece square - king square) + 128.
uint8_t zoneDirections[16][256];
// By the king's bit: its zone for each defending colour (the squares next to
// it are the board's kingSquares).
uint64_t zoneSquares[2][64];

constexpr uint8_t KING_SQUARE_DANGER[128] = {
    2, 0, 2, 5, 5, 2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0,
    2, 2, 4, 8, 8, 4, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0,
    7, 10, 12, 12, 12, 12, 10, 7, 0, 0, 0, 0, 0, 0, 0, 0,
    15, 15, 15, 15, 15, 15, 15, 15, 0, 0, 0, 0, 0, 0, 0, 0,
    15, 15, 15, 15, 15, 15, 15, 15, 0, 0, 0, 0, 0, 0, 0, 0,
    15, 15, 15, 15, 15, 15, 15, 15, 0, 0, 0, 0, 0, 0, 0, 0,
    15, 15, 15, 15, 15, 15, 15, 15, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

struct cAttackScale {
    int32_t v[100];
};
constexpr cAttackScale BuildAttackScale() {
    cAttackScale t{};
    constexpr int32_t LOW[25] = {0, 0, 0, 1, 1, 2, 3, 4, 5, 6, 8, 10, 13,
                                 16, 20, 25, 30, 36, 42, 48, 55, 62, 70, 80, 90};
    for (int i = 0; i < 25; ++i) t.v[i] = LOW[i];
    for (int i = 25; i < 80; ++i) t.v[i] = 100 + 10 * (i - 25);
    for (int i = 80; i < 100; ++i) t.v[i] = 650;
    return t;
}
constexpr cAttackScale ATTACK_SCALE = BuildAttackScale();

// By attacker kinds (pawn 1, knight 2, bishop 4, rook 8, queen 16) and count.
constexpr uint8_t ATTACK_PATTERN[32][8] = {
    {0, 2, 6, 9, 10, 11, 11, 11},   // none
    {0, 0, 0, 0, 0, 0, 0, 0},       // P
    {0, 0, 2, 4, 4, 4, 4, 4},       // N
    {0, 0, 0, 0, 0, 0, 0, 0},       // N+P
    {0, 0, 2, 4, 4, 4, 4, 4},       // B
    {0, 0, 0, 0, 0, 0, 0, 0},       // B+P
    {2, 2, 2, 4, 4, 4, 4, 4},       // B+N
    {3, 3, 3, 3, 3, 3, 3, 3},       // B+N+P
    {0, 0, 5, 5, 6, 7, 7, 7},       // R
    {2, 2, 2, 2, 2, 2, 2, 2},       // R+P
    {5, 5, 5, 5, 5, 5, 5, 5},       // R+N
    {5, 5, 5, 5, 5, 5, 5, 5},       // R+N+P
    {5, 5, 5, 5, 5, 5, 5, 5},       // R+B
    {5, 5, 5, 5, 5, 5, 5, 5},       // R+B+P
    {5, 5, 5, 5, 5, 5, 5, 5},       // R+B+N
    {5, 5, 5, 5, 5, 5, 5, 5},       // R+B+N+P
    {2, 2, 6, 9, 10, 11, 11, 11},   // Q
    {3, 3, 3, 3, 3, 3, 3, 3},       // Q+P
    {5, 5, 5, 8, 10, 10, 10, 10},   // Q+N
    {7, 7, 7, 7, 7, 7, 7, 7},       // Q+N+P
    {5, 5, 5, 8, 10, 10, 10, 10},   // Q+B
    {7, 7, 7, 7, 7, 7, 7, 7},       // Q+B+P
    {8, 8, 8, 8, 10, 10, 10, 10},   // Q+B+N
    {8, 8, 8, 8, 8, 8, 8, 8},       // Q+B+N+P
    {6, 6, 6, 9, 10, 11, 11, 11},   // Q+R
    {7, 7, 7, 7, 7, 7, 7, 7},       // Q+R+P
    {9, 9, 9, 9, 10, 11, 11, 11},   // Q+R+N
    {9, 9, 9, 9, 9, 9, 9, 9},       // Q+R+N+P
    {9, 9, 9, 9, 10, 11, 11, 11},   // Q+R+B
    {9, 9, 9, 9, 9, 9, 9, 9},       // Q+R+B+P
    {10, 10, 10, 10, 10, 11, 11, 11},  // Q+R+B+N
    {10, 10, 10, 10, 10, 10, 10, 10},  // Q+R+B+N+P
};

constexpr int32_t KIND_BIT[8] = {0, 1, 2, 4, 8, 16, 0, 0};

inline bool IsNeighbour(int32_t a, int32_t b) { return Distance(a, b) == 1; }

}  // namespace

void InitKingSafetyTables() {
    static const int32_t ZONE[11] = {-17, -16, -15, -1, 1, 15, 16, 17, 31, 32, 33};
    for (auto& row : kingZone)
        for (auto& v : row) v = 0;
    for (auto& row : zoneDirections)
        for (auto& v : row) v = 0;
    for (int32_t d : ZONE) {
        kingZone[WHITE][d + 128] = 1;
        kingZone[BLACK][-d + 128] = 1;
    }
    for (int32_t k = 0; k < 128; ++k) {
        if (!OnBoard(k)) continue;
        const uint32_t kb = Square64(static_cast<uint32_t>(k));
        zoneSquares[WHITE][kb] = zoneSquares[BLACK][kb] = 0;
        for (int32_t t = 0; t < 128; ++t) {
            if (!OnBoard(t)) continue;
            const uint64_t bit = uint64_t{1} << Square64(static_cast<uint32_t>(t));
            for (uint32_t c = WHITE; c <= BLACK; ++c) {
                if (kingZone[c][t - k + 128] != 0) zoneSquares[c][kb] |= bit;
            }
        }
        for (uint32_t attacker = WHITE; attacker <= BLACK; ++attacker) {
            const uint32_t defender = attacker ^ 1;
            for (int32_t s = 0; s < 128; ++s) {
                if (!OnBoard(s) || s == k) continue;
                for (uint32_t kind = KNIGHT; kind <= QUEEN; ++kind) {
                    const uint32_t code = PieceCode(attacker, kind);
                    for (int i = 0; i < 16 && DIRECTIONS[code][i] != 0; ++i) {
                        const int32_t step = DIRECTIONS[code][i];
                        for (int32_t t = s + step; OnBoard(t); t += step) {
                            if (kingZone[defender][t - k + 128]) {
                                zoneDirections[code][s - k + 128] |= static_cast<uint8_t>(1u << i);
                                break;
                            }
                            if (SLIDER[code] == 0) break;
                        }
                    }
                }
            }
        }
    }
}

namespace {

// Both are built once for each colour (c the attacker of AttackedBy, the
// defender of KingSafety): with the colour known, piece codes, board
// directions and table rows are constants.

// Whether a piece of colour c other than its king defends square.
template <uint32_t c>
inline bool AttackedBy(const cPosition* pos, int32_t square) {
    return IsSquareAttackedByPieces(pos, static_cast<uint32_t>(square), c);
}

// A tested square off the board is no square next to the king: it counts as
// defended, so it adds nothing.
template <uint32_t c>
inline bool Undefended(const cPosition* pos, int32_t sq) {
    return OnBoard(sq) && !AttackedBy<c>(pos, sq);
}

template <uint32_t c>
int32_t KingSafety(const cPosition* pos, int32_t shelter, uint32_t attackerPawnless) {
    constexpr uint32_t xc = c ^ 1;
    if (pos->count[xc][QUEEN] == 0) return 0;
    const uint64_t occupied = pos->occupied;
    const int32_t k = KingSquareOf(pos, c);
    const uint32_t kb = Square64(static_cast<uint32_t>(k));
    int32_t attackers = 0, adjacent = 0, undefended = 0;
    uint32_t kinds = 0;

    // A square next to the king that an enemy piece reaches.
    auto reach = [&](int32_t t) {
        ++adjacent;
        if (!AttackedBy<c>(pos, t)) ++undefended;
    };
    for (uint32_t kind = QUEEN; kind >= KNIGHT; --kind) {
        const uint32_t code = PieceCode(xc, kind);
        for (uint32_t ps = FirstOf(pos, code); IsListSquare(ps); ps = NextOf(pos, ps)) {
            const int32_t s = static_cast<int32_t>(ps);
            uint32_t hit = 0;
            uint32_t dirs = zoneDirections[code][s - k + 128];
            while (dirs != 0) {
                const int i = std::countr_zero(dirs);
                dirs &= dirs - 1;
                if (kind == KNIGHT) {
                    // The table is by difference alone: the step may leave the board.
                    const int32_t t = s + DIRECTIONS[code][i];
                    if (!OnBoard(t)) continue;
                    hit |= kingZone[c][t - k + 128];
                    if (IsNeighbour(t, k)) reach(t);
                    continue;
                }
                // The slider's line up to and with the first occupied square.
                const uint64_t line = RayUpToBlocker(Square64(ps), RAY_INDEX[DIRECTIONS[code][i] + 17], occupied);
                hit |= (line & zoneSquares[c][kb]) != 0 ? 1u : 0u;
                for (uint64_t near = line & kingSquares[kb]; near != 0; near &= near - 1)
                    reach(SquareOfBit(std::countr_zero(near)));
            }
            if (hit == 0 && (kind == QUEEN || kind == ROOK)) {
                const int32_t fileGap = FileOf(s) - FileOf(k);
                if ((attackerPawnless & (1u << FileOf(s))) != 0 && fileGap >= -1 && fileGap <= 1) hit = 1;
            }
            if (hit != 0) {
                ++attackers;
                kinds |= static_cast<uint32_t>(KIND_BIT[kind]);
            }
        }
    }

    if (adjacent > 0) {
        // Enemy pawns near the king, from the defender's side: (pawn offset,
        // adjacent added, squares tested for defence).
        struct cPawnAttack {
            int32_t offset, add, test1, test2;
        };
        static const cPawnAttack PAWN_ATTACKS[6] = {
            {16, 2, 1, -1}, {32, 2, 17, 15}, {31, 1, 16, 0},
            {33, 1, 16, 0}, {30, 1, 15, 0},  {34, 1, 17, 0},
        };
        constexpr int32_t sign = c == WHITE ? 1 : -1;
        constexpr uint32_t enemyPawn = PieceCode(xc, PAWN);
        for (const cPawnAttack& a : PAWN_ATTACKS) {
            if (pos->board[k + sign * a.offset] != enemyPawn) continue;
            adjacent += a.add;
            kinds |= 1;
            if (Undefended<c>(pos, k + sign * a.test1)) ++undefended;
            if (a.test2 != 0 && Undefended<c>(pos, k + sign * a.test2)) ++undefended;
        }
    }

    if (attackers > 7) attackers = 7;
    int32_t index = (adjacent + undefended) * 3 + 2 * ATTACK_PATTERN[kinds][attackers] +
                    KING_SQUARE_DANGER[WhiteView(c, k)] - shelter / 2;
    const int32_t scale = ClampedAt(ATTACK_SCALE.v, index);
    const int32_t attackerMaterial = pos->material[xc] - PAWN_VALUE * static_cast<int32_t>(pos->count[xc][PAWN]);
    return -(scale * attackerMaterial) / 4096;
}

}  // namespace

bool IsSquareAttackedBy(const cPosition* pos, int32_t square, int32_t colour) {
    return colour == WHITE ? AttackedBy<WHITE>(pos, square) : AttackedBy<BLACK>(pos, square);
}

int32_t EvaluateKingSafety(const cPosition* pos, int32_t colour, int32_t shelter,
                           uint32_t attackerPawnless) {
    return colour == WHITE ? KingSafety<WHITE>(pos, shelter, attackerPawnless)
                           : KingSafety<BLACK>(pos, shelter, attackerPawnless);
}
