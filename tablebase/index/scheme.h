// The one index scheme every material class follows, derived at compile time
// from the class name and the side to move:
//
//   1. orientation: a file mirror (and rank flip for a black first side) when
//      the class has pawns, a quadrant mirror and the diagonal rule otherwise;
//   2. the king pair of the mover's king and the other king;
//   3. the enumerated men (the mover's men, or the other side's pawns when the
//      mover has only its king), numbered by their ordinals against the other
//      king with the own-king adjustment, inside the king pair's block;
//   4. the free men of the other side, each group numbered over the squares
//      the men before it leave free, as a mixed-radix number below the block.
//
// Every per-class fact (which men, which tables, which radices) is a
// constant, so each instance compiles to straight-line code. Each class's
// named entry point is one instance of `TbIndex`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "tablebase/index/tbindex.h"

namespace tbscheme {

// A class name as a template argument: CalcIndex<"kbnk", 0>.
template <std::size_t N>
struct cClassName {
    char text[N]{};
    constexpr cClassName(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
    }
};

inline constexpr uint32_t MAX_MEN = 4;     // men besides the kings in any class
inline constexpr uint32_t MAX_GROUPS = 4;

// First slot of each kind in cTbPieceSquares, by piece kind 1-5.
inline constexpr uint32_t SLOT_OF_KIND[6] = {0, TB_SLOT_PAWN, TB_SLOT_KNIGHT, TB_SLOT_BISHOP,
                                             TB_SLOT_ROOK, TB_SLOT_QUEEN};

// Men of one kind and one side, numbered together.
struct cGroup {
    uint32_t kind = 0;   // enumeration kind (0-5); piece kind for free groups
    uint32_t count = 0;  // 1, 2 or 3
    uint32_t side = 0;   // 0 first side, 1 second side
    uint32_t slot = 0;   // first slot in cTbPieceSquares
    uint32_t first = 0;  // position of its first man in the square list
};

struct cLayout {
    bool valid = false;
    bool pawnClass = false;   // any pawn on either side
    bool epClass = false;     // pawns on both sides
    bool flip = false;        // enumerated men seen from the mover's side (extra XOR 56)
    bool bareMover = false;   // nothing enumerated: the king pair is the enumerated part
    uint32_t mover = 0;
    uint32_t men = 0;         // men besides the kings
    uint32_t enumMen = 0;
    uint32_t enumGroups = 0;  // in digit order: several of one kind first, then by kind down
    cGroup enums[MAX_GROUPS]{};
    uint32_t offsetKinds[3]{};  // kinds of the enumerated men, highest first
    uint32_t freeGroups = 0;    // in digit order: pieces by kind down, then pawns
    cGroup frees[MAX_GROUPS]{};
    uint32_t freeRadix[MAX_GROUPS]{};
    uint32_t freeSize = 1;      // product of the free radices
    uint32_t pawnMask = 0;      // bit i: square list entry i is a pawn
};

constexpr uint32_t KindOfLetter(char c) {
    switch (c) {
    case 'p': return TB_KIND_PAWN;
    case 'n': return TB_KIND_KNIGHT;
    case 'b': return TB_KIND_BISHOP;
    case 'r': return TB_KIND_ROOK;
    case 'q': return TB_KIND_QUEEN;
    default: return 0;
    }
}

constexpr uint32_t Choose(uint32_t n, uint32_t k) {
    if (k == 1) return n;
    if (k == 2) return n * (n - 1) / 2;
    return n * (n - 1) * (n - 2) / 6;
}

// Men counts by side and piece kind from "k<first>k<second>".
constexpr cLayout MakeLayout(const char* name, uint32_t mover) {
    cLayout l{};
    uint32_t count[2][6]{};
    if (name[0] != 'k') return l;
    uint32_t side = 0;
    for (const char* p = name + 1; *p; ++p) {
        if (*p == 'k') {
            if (side == 1) return l;
            side = 1;
            continue;
        }
        const uint32_t kind = KindOfLetter(*p);
        if (kind == 0) return l;
        ++count[side][kind];
    }
    if (side != 1) return l;

    l.mover = mover;
    const uint32_t other = 1 - mover;
    uint32_t moverMen = 0;
    for (uint32_t k = 1; k <= 5; ++k) {
        moverMen += count[mover][k];
        l.men += count[0][k] + count[1][k];
        if (count[mover][k] > 3 || count[other][k] > 3) return l;
    }
    if (l.men == 0 || l.men > MAX_MEN) return l;
    l.pawnClass = count[0][TB_KIND_PAWN] + count[1][TB_KIND_PAWN] > 0;
    l.epClass = count[0][TB_KIND_PAWN] > 0 && count[1][TB_KIND_PAWN] > 0;

    // Enumerated men: the mover's, or the other side's pawns behind a bare king.
    cGroup byKind[MAX_GROUPS]{};
    uint32_t nByKind = 0;
    if (moverMen > 0) {
        for (uint32_t k = 5; k >= 1; --k)
            if (count[mover][k]) byKind[nByKind++] = {k, count[mover][k], mover, SLOT_OF_KIND[k], 0};
    } else if (count[other][TB_KIND_PAWN]) {
        byKind[nByKind++] = {TB_KIND_OTHER_PAWN, count[other][TB_KIND_PAWN], other, TB_SLOT_PAWN, 0};
    }
    l.bareMover = nByKind == 0;
    // The mover's own pawns run towards rank 8 in the tables: a second-side
    // mover whose enumerated men are pawns sees the board flipped.
    l.flip = mover == 1 && nByKind > 0 && byKind[0].kind <= TB_KIND_PAWN;
    for (uint32_t i = 0, o = 0; i < nByKind; ++i)
        for (uint32_t j = 0; j < byKind[i].count; ++j) l.offsetKinds[o++] = byKind[i].kind;

    uint32_t pos = 2;  // square list: mover king, other king, enumerated, free
    for (uint32_t pass = 0; pass < 2; ++pass)
        for (uint32_t i = 0; i < nByKind; ++i) {
            const bool multi = byKind[i].count > 1;
            if (multi != (pass == 0)) continue;
            cGroup g = byKind[i];
            g.first = pos;
            pos += g.count;
            l.enums[l.enumGroups++] = g;
            l.enumMen += g.count;
        }

    // Free men: the other side's men not enumerated, pieces by kind down, pawns last.
    for (uint32_t k = 5; k >= 1; --k) {
        if (!count[other][k]) continue;
        if (k == TB_KIND_PAWN && nByKind > 0 && byKind[0].side == other) continue;  // enumerated
        cGroup g{k, count[other][k], other, SLOT_OF_KIND[k], pos};
        pos += g.count;
        l.frees[l.freeGroups++] = g;
    }
    for (uint32_t i = 0; i < l.enumGroups; ++i)
        if (l.enums[i].kind <= TB_KIND_PAWN)
            for (uint32_t j = 0; j < l.enums[i].count; ++j) l.pawnMask |= 1u << (l.enums[i].first + j);
    for (uint32_t i = 0; i < l.freeGroups; ++i)
        if (l.frees[i].kind == TB_KIND_PAWN)
            for (uint32_t j = 0; j < l.frees[i].count; ++j) l.pawnMask |= 1u << (l.frees[i].first + j);

    // Radices of the free groups.
    uint32_t freePawns = 0, moverPawns = 0, singles = 0;
    for (uint32_t i = 0; i < l.freeGroups; ++i) {
        if (l.frees[i].kind == TB_KIND_PAWN) freePawns += l.frees[i].count;
        else if (l.frees[i].count == 1) ++singles;
    }
    for (uint32_t i = 0; i < l.enumGroups; ++i)
        if (l.enums[i].kind == TB_KIND_PAWN) moverPawns += l.enums[i].count;
    uint32_t singlesBefore = 0;
    for (uint32_t i = 0; i < l.freeGroups; ++i) {
        const cGroup& g = l.frees[i];
        uint32_t squares;
        if (g.kind == TB_KIND_PAWN) {
            squares = 48 - moverPawns;
        } else {
            const uint32_t excluded = 2 + l.enumMen + freePawns + (g.count == 1 ? singlesBefore : singles);
            squares = 64 - excluded;
            if (g.count == 1) ++singlesBefore;
        }
        l.freeRadix[i] = Choose(squares, g.count);
        l.freeSize *= l.freeRadix[i];
    }
    l.valid = true;
    return l;
}

// The pair-offset table of the enumerated men, chosen once per class.
template <uint32_t Men, bool Pawns>
inline const uint32_t* OffsetTable(const uint32_t (&k)[3]) {
    if constexpr (Men == 1) return Pawns ? tbPairOffset1[k[0]] : tbPairOffset1Pawnless[k[0]];
    else if constexpr (Men == 2)
        return Pawns ? tbPairOffset2[k[0]][k[1]] : tbPairOffset2Pawnless[k[0]][k[1]];
    else return Pawns ? tbPairOffset3[k[0]][k[1]][k[2]] : tbPairOffset3Pawnless[k[0]][k[1]][k[2]];
}

// Calls f(std::integral_constant<uint32_t, i>) for i = 0 .. N-1, unrolled.
template <uint32_t N, class F>
inline void StaticFor(F&& f) {
    [&]<uint32_t... I>(std::integer_sequence<uint32_t, I...>) {
        (f(std::integral_constant<uint32_t, I>{}), ...);
    }(std::make_integer_sequence<uint32_t, N>{});
}

template <uint32_t N>
inline void SortUp(uint32_t (&s)[N]) {
    if constexpr (N >= 2)
        if (s[0] > s[1]) std::swap(s[0], s[1]);
    if constexpr (N == 3) {
        if (s[1] > s[2]) std::swap(s[1], s[2]);
        if (s[0] > s[1]) std::swap(s[0], s[1]);
    }
}

// Number of identical men from their sorted numbers: o, C(hi, 2) + lo, or
// C(c, 3) + C(b, 2) + a.
template <uint32_t N>
inline uint32_t Combination(const uint32_t (&o)[N]) {
    if constexpr (N == 1) return o[0];
    else if constexpr (N == 2) return o[1] * (o[1] - 1) / 2 + o[0];
    else return o[2] * (o[2] - 1) * (o[2] - 2) / 6 + o[1] * (o[1] - 1) / 2 + o[0];
}

// En-passant range of the classes with one pawn a side: after the normal
// range, 14 capture configurations per king pair. `a` is the mover's pawn,
// `e` the oriented target square; both boards unflipped.
inline uint32_t EnPassantOnePawnEach(uint32_t mover, uint32_t k1, uint32_t k2, uint32_t a,
                                     uint32_t e) {
    const uint32_t file = a & 7;
    uint32_t t;
    const uint32_t towardA = mover == 0 ? a + 7 : a - 9;
    const uint32_t towardH = mover == 0 ? a + 9 : a - 7;
    if (e == towardA && file != 0) t = file - 1;
    else if (e == towardH && file != 7) t = file + 7;
    else return TB_INDEX_NONE;  // not diagonally in front of the mover's pawn
    const int16_t kp = TB_KING_PAIR_PAWN[k1][k2];
    if (kp == TB_NO_KING_PAIR) return TB_INDEX_NONE;
    return tbPairTotal1[TB_KIND_PAWN] * 47 + uint32_t(kp) * 14 + t;
}

// En-passant range of the classes with two men, at least one a pawn, against
// a pawn: after the normal range, 14 capture codes (file of the capturing
// pawn, towards the a- or the h-file) per king pair and placement of the man
// that takes no part in the capture. Every square is oriented and unflipped:
// the first side's pawns run towards rank 8. `pawn` holds the first side's
// pawns (one or two), `piece` its knight, bishop, rook or queen (kind
// `pieceKind`, 0 when it has two pawns), `z` the second side's pawn, `e` the
// target square. The position must be one the last move made possible: the
// pawn that moved two squares beside a pawn that can take it, the squares it
// crossed empty; anything else has no index.
inline uint32_t EnPassantTwoAgainstPawn(uint32_t mover, const uint32_t* sq, uint32_t men,
                                        const uint32_t (&pawn)[2], uint32_t pawns,
                                        uint32_t pieceKind, uint32_t piece, uint32_t z,
                                        uint32_t e) {
    const uint32_t k1 = sq[0], k2 = sq[1];
    const int16_t kp = TB_KING_PAIR_PAWN[k1][k2];
    if (kp == TB_NO_KING_PAIR) return TB_INDEX_NONE;
    // The double step: from `origin` over e to `moved`.
    const uint32_t epRank = mover == 0 ? 5 : 2;
    if ((e >> 3) != epRank) return TB_INDEX_NONE;
    const uint32_t moved = mover == 0 ? e - 8 : e + 8, origin = mover == 0 ? e + 8 : e - 8;
    for (uint32_t i = 0; i < 2 + men; ++i)
        if (sq[i] == e || sq[i] == origin) return TB_INDEX_NONE;

    if (mover == 0) {
        // The first side takes the second side's pawn with one of its own.
        if (z != moved) return TB_INDEX_NONE;
        uint32_t lo = pawn[0], hi = pawns == 2 ? pawn[1] : pawn[0];
        if (lo > hi) std::swap(lo, hi);
        uint32_t capturer = 64, t = 0;
        for (uint32_t c : {lo, hi}) {
            const uint32_t file = c & 7;
            if (c + 7 == e && file != 0) t = file - 1;
            else if (c + 9 == e && file != 7) t = file + 7;
            else continue;
            capturer = c;
            break;
        }
        if (capturer == 64) return TB_INDEX_NONE;
        if (pawns == 2) {
            // The other pawn over the pawn squares the capture leaves it.
            const uint32_t o = capturer == lo ? hi : lo;
            const uint32_t u = o - 8 - (capturer < o) - (z < o) - (e < o) - (origin < o);
            return tbPairTotal2[TB_KIND_PAWN][TB_KIND_PAWN] * 46 + uint32_t(kp) * 616 + u * 14 + t;
        }
        const uint8_t* row = (*tbSquareOrdinal[pieceKind])[k2];
        if (row[piece] == TB_NO_ORDINAL) return TB_INDEX_NONE;
        const uint32_t own = pieceKind >= TB_KIND_BISHOP ? 1 : row[k1] != TB_NO_ORDINAL;
        const uint32_t o = row[piece] - (own & uint32_t(piece > k1));
        return tbPairTotal2[pieceKind][TB_KIND_PAWN] * 47 +
               (tbPairOffset1[pieceKind][kp] + o) * 14 + t;
    }

    // The second side takes the first side's pawn that has just moved.
    const uint32_t file = z & 7;
    uint32_t t;
    if (z - 9 == e && file != 0) t = file - 1;
    else if (z - 7 == e && file != 7) t = file + 7;
    else return TB_INDEX_NONE;
    if (pawns == 2) {
        if (pawn[0] != moved && pawn[1] != moved) return TB_INDEX_NONE;
        const uint32_t o = pawn[0] == moved ? pawn[1] : pawn[0];
        const uint32_t u = o - 8 - (moved < o) - (z < o) - (e < o) - (origin < o);
        return tbPairTotal1[TB_KIND_PAWN] * 1081 + uint32_t(kp) * 616 + u * 14 + t;
    }
    if (pawn[0] != moved) return TB_INDEX_NONE;
    // The piece over the squares that neither king nor pawn nor the double
    // step takes.
    const uint32_t u = piece - (k1 < piece) - (k2 < piece) - (pawn[0] < piece) - (z < piece) -
                       (e < piece) - (origin < piece);
    return tbPairTotal1[TB_KIND_PAWN] * 2820 + uint32_t(kp) * 812 + u * 14 + t;
}

template <cClassName Name, uint32_t Mover>
uint32_t TbIndex(const cTbPieceSquares* first, const cTbPieceSquares* second, uint32_t epSquare,
                 uint32_t invert) {
    static constexpr cLayout L = MakeLayout(Name.text, Mover);
    static_assert(L.valid, "not a material class name");
    constexpr uint32_t N = 2 + L.men;
    const cTbPieceSquares* rec[2] = {first, second};

    // Gather: mover king, other king, enumerated men, free men.
    uint32_t sq[N];
    sq[0] = rec[Mover]->square[TB_SLOT_KING];
    sq[1] = rec[1 - Mover]->square[TB_SLOT_KING];
    StaticFor<L.enumGroups>([&](auto g) {
        constexpr cGroup G = L.enums[g];
        for (uint32_t i = 0; i < G.count; ++i) sq[G.first + i] = rec[G.side]->square[G.slot + i];
    });
    StaticFor<L.freeGroups>([&](auto g) {
        constexpr cGroup G = L.frees[g];
        for (uint32_t i = 0; i < G.count; ++i) sq[G.first + i] = rec[G.side]->square[G.slot + i];
    });

    // Domain: squares on the board, all distinct, pawns on ranks 2 to 7, and
    // in pawn classes invert 0 or 1. One test for all of it.
    uint32_t any = 0;
    uint64_t occupied = 0, clash = 0, pawns = 0;
    for (uint32_t i = 0; i < N; ++i) {
        any |= sq[i];
        const uint64_t bit = uint64_t(1) << (sq[i] & 63);
        clash |= occupied & bit;
        occupied |= bit;
        if (L.pawnMask & (1u << i)) pawns |= bit;
    }
    if constexpr (L.pawnClass) any |= uint32_t(invert > 1) << 6;
    if ((any >= 64) | ((clash | (pawns & 0xFF000000000000FFull)) != 0)) return TB_INDEX_NONE;

    // Orientation.
    uint32_t mask;
    if constexpr (L.pawnClass) {
        mask = uint32_t(TB_FILE_MIRROR[sq[0]] ^ TB_RANK_FLIP[invert]);
    } else {
        mask = uint32_t(TB_QUADRANT_MIRROR[sq[0]]);
    }
    for (uint32_t i = 0; i < N; ++i) sq[i] ^= mask;
    if constexpr (!L.pawnClass) {
        if (!(TB_TRIANGLE[sq[0]] & (TB_OFF_DIAGONAL[sq[0]] | TB_FILE_GE_RANK[sq[1]])))
            for (uint32_t i = 0; i < N; ++i) sq[i] = uint32_t(TB_TRANSPOSE[sq[i]]);
    }

    // The en-passant range, after the normal one, in classes with pawns on
    // both sides (the sentinel is tested on the raw argument).
    if constexpr (L.epClass) {
        if (epSquare != TB_NO_EP_SQUARE) {
            if (epSquare >= 64) return TB_INDEX_NONE;
            if constexpr (L.men == 2) {
                return EnPassantOnePawnEach(Mover, sq[0], sq[1], sq[2], epSquare ^ mask);
            } else {
                // Two men of the first side against a pawn: the first side's
                // men are enumerated when it moves and free otherwise.
                static_assert(L.men == 3);
                constexpr cGroup Own = Mover == 0 ? L.enums[L.enumGroups - 1] : L.frees[L.freeGroups - 1];
                constexpr cGroup Piece = Mover == 0 ? L.enums[0] : L.frees[0];
                static_assert(Own.kind == TB_KIND_PAWN && Own.side == 0);
                constexpr uint32_t pieceKind = Piece.kind == TB_KIND_PAWN ? 0 : Piece.kind;
                constexpr uint32_t zAt = Mover == 0 ? L.frees[0].first : L.enums[0].first;
                const uint32_t pawn[2] = {sq[Own.first], sq[Own.first + Own.count - 1]};
                return EnPassantTwoAgainstPawn(Mover, sq, L.men, pawn, Own.count, pieceKind,
                                               sq[Piece.first], sq[zAt], epSquare ^ mask);
            }
        }
    }

    // King pair and the enumerated part.
    constexpr uint32_t flip = L.flip ? 56 : 0;
    const uint32_t k1 = sq[0] ^ flip, k2 = sq[1] ^ flip;
    const int16_t kp = L.pawnClass ? TB_KING_PAIR_PAWN[k1][k2] : TB_KING_PAIR_PAWNLESS[k1][k2];
    bool excluded = kp == TB_NO_KING_PAIR;  // adjacent kings
    uint32_t enumerated;
    if constexpr (L.bareMover) {
        if (excluded) return TB_INDEX_NONE;
        enumerated = uint32_t(kp);
    } else {
        uint32_t r = 0;
        StaticFor<L.enumGroups>([&](auto g) {
            constexpr cGroup G = L.enums[g];
            const uint8_t* row = (*tbSquareOrdinal[G.kind])[k2];
            // The mover's king square leaves the count when the kind may stand
            // there; a slider always may, the kings never being neighbours.
            uint32_t own;
            if constexpr (G.kind >= TB_KIND_BISHOP) own = 1;
            else own = row[k1] != TB_NO_ORDINAL;
            const uint32_t n = tbSquareCount[G.kind][k2] - own;
            uint32_t o[G.count];
            for (uint32_t i = 0; i < G.count; ++i) {
                const uint32_t s = sq[G.first + i] ^ flip;
                excluded |= row[s] == TB_NO_ORDINAL;
                o[i] = row[s] - (own & uint32_t(s > k1));
            }
            SortUp(o);
            if constexpr (g == 0) r = Combination(o);
            else r = r * Choose(n, G.count) + Combination(o);
        });
        if (excluded) return TB_INDEX_NONE;
        enumerated = OffsetTable<L.enumMen, L.pawnClass>(L.offsetKinds)[kp] + r;
    }

    // Free men over the squares left to them.
    uint32_t placement = 0;
    StaticFor<L.freeGroups>([&](auto g) {
        constexpr cGroup G = L.frees[g];
        uint32_t f[G.count];
        for (uint32_t i = 0; i < G.count; ++i) {
            const uint32_t s = sq[G.first + i];
            uint32_t below = 0;
            if constexpr (G.kind == TB_KIND_PAWN) {
                // Over the 48 pawn squares less the mover's own pawns.
                StaticFor<L.enumGroups>([&](auto e) {
                    constexpr cGroup E = L.enums[e];
                    if constexpr (E.kind == TB_KIND_PAWN)
                        for (uint32_t j = 0; j < E.count; ++j) below += sq[E.first + j] < s;
                });
                f[i] = s - 8 - below;
            } else {
                // Kings, enumerated men, free pawns, and the single pieces numbered
                // before it (a group of several excludes every single piece).
                for (uint32_t j = 0; j < 2 + L.enumMen; ++j) below += sq[j] < s;
                StaticFor<L.freeGroups>([&](auto h) {
                    constexpr cGroup H = L.frees[h];
                    constexpr bool excludes = H.kind == TB_KIND_PAWN ||
                                              (h != g && H.count == 1 && (G.count > 1 || h < g));
                    if constexpr (excludes)
                        for (uint32_t j = 0; j < H.count; ++j) below += sq[H.first + j] < s;
                });
                f[i] = s - below;
            }
        }
        SortUp(f);
        placement = placement * L.freeRadix[g] + Combination(f);
    });
    return enumerated * L.freeSize + placement;
}

}  // namespace tbscheme

// Defines a class's two named entry points as instances of the scheme.
#define TOVREK_TB_DEFINE_PAIR(Name, text)                                                         \
    uint32_t CalcIndex##Name##W(const cTbPieceSquares* first, const cTbPieceSquares* second,     \
                                uint32_t epSquare, uint32_t invert) {                            \
        return tbscheme::TbIndex<text, 0>(first, second, epSquare, invert);                      \
    }                                                                                            \
    uint32_t CalcIndex##Name##B(const cTbPieceSquares* first, const cTbPieceSquares* second,     \
                                uint32_t epSquare, uint32_t invert) {                            \
        return tbscheme::TbIndex<text, 1>(first, second, epSquare, invert);                      \
    }
