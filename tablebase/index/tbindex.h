// Tablebase index functions: the contract every material class's index
// function follows, the geometry tables, the enumeration tables built once at
// the first tablebase initialisation, and the index functions themselves.
//
// Squares here are rank * 8 + file from white's side (a1 = 0, h8 = 63).
// Indexes are unsigned 32-bit entry numbers into a class's table file.
#pragma once

#include <array>
#include <cstdint>

// ---------------------------------------------------------------------------
// Contract
// ---------------------------------------------------------------------------

// The squares of one side's pieces as handed to an index function.
// Slots 0-2 pawns, 3-5 knights, 6-8 bishops, 9-11 rooks, 12-14 queens,
// 15 the king. Unused slots are left as they are and never read.
struct cTbPieceSquares {
    uint32_t square[16];
};

inline constexpr uint32_t TB_SLOT_PAWN = 0;
inline constexpr uint32_t TB_SLOT_KNIGHT = 3;
inline constexpr uint32_t TB_SLOT_BISHOP = 6;
inline constexpr uint32_t TB_SLOT_ROOK = 9;
inline constexpr uint32_t TB_SLOT_QUEEN = 12;
inline constexpr uint32_t TB_SLOT_KING = 15;

// No en-passant capture possible; the only value the probe passes.
inline constexpr uint32_t TB_NO_EP_SQUARE = 127;

// What an index function returns for input outside its domain (adjacent
// kings, men on one square or on squares the enumeration excludes, pawns on
// rank 1 or 8, squares above 63, invert above 1, an en-passant square that
// does not fit the pawns). It lies above every table's size, so a caller that
// checks the index against the slot's `positions` treats it as a miss.
inline constexpr uint32_t TB_INDEX_NONE = 0xFFFFFFFFu;

// (first side's squares, second side's squares, en-passant target square or
// TB_NO_EP_SQUARE, invert: 1 when the first side is black) -> entry number.
// Out-of-domain input gives TB_INDEX_NONE and never reads a table out of range.
using TbIndexFn = uint32_t (*)(const cTbPieceSquares* first, const cTbPieceSquares* second,
                               uint32_t epSquare, uint32_t invert);

// Allocates long-lived tablebase memory, zeroed; on failure ends the engine
// with ExitForWantOfMemory.
void* TbAlloc(uint32_t bytes);
// Prints "No se han podido cargar <bytes> bytes en memoria\n" and exits with
// code 1: how the engine ends when memory it cannot run without is refused.
[[noreturn]] void ExitForWantOfMemory(uint64_t bytes);

// ---------------------------------------------------------------------------
// Geometry tables (constant)
// ---------------------------------------------------------------------------

inline constexpr int16_t TB_NO_KING_PAIR = 4000;
inline constexpr uint8_t TB_NO_ORDINAL = 255;
inline constexpr uint32_t TB_PAWN_KING_PAIRS = 1806;
inline constexpr uint32_t TB_PAWNLESS_KING_PAIRS = 462;

using TbSquareTable32 = std::array<int32_t, 64>;
using TbSquareTable8 = std::array<uint8_t, 64>;
using TbKingPairTable = std::array<std::array<int16_t, 64>, 64>;

namespace tbgeometry {

constexpr uint32_t File(uint32_t s) { return s & 7; }
constexpr uint32_t Rank(uint32_t s) { return s >> 3; }
constexpr bool Adjacent(uint32_t a, uint32_t b) {
    const int df = int(File(a)) - int(File(b));
    const int dr = int(Rank(a)) - int(Rank(b));
    return df >= -1 && df <= 1 && dr >= -1 && dr <= 1;
}

template <class F>
constexpr TbSquareTable32 Make32(F f) {
    TbSquareTable32 t{};
    for (uint32_t s = 0; s < 64; ++s) t[s] = int32_t(f(s));
    return t;
}
template <class F>
constexpr TbSquareTable8 Make8(F f) {
    TbSquareTable8 t{};
    for (uint32_t s = 0; s < 64; ++s) t[s] = uint8_t(f(s));
    return t;
}

constexpr bool InTriangle(uint32_t s) { return File(s) <= 3 && Rank(s) <= File(s); }

// Numbers the king pairs: mover king over `firstKing` squares in increasing
// order, other king over every square not equal or next to it; on the
// diagonal the pawnless numbering also skips other kings above it.
constexpr TbKingPairTable MakeKingPairs(bool pawnless) {
    TbKingPairTable t{};
    for (auto& row : t) row.fill(TB_NO_KING_PAIR);
    int16_t n = 0;
    for (uint32_t k1 = 0; k1 < 64; ++k1) {
        if (pawnless ? !InTriangle(k1) : File(k1) > 3) continue;
        for (uint32_t k2 = 0; k2 < 64; ++k2) {
            if (k2 == k1 || Adjacent(k1, k2)) continue;
            if (pawnless && File(k1) == Rank(k1) && File(k2) < Rank(k2)) continue;
            t[k1][k2] = n++;
        }
    }
    return t;
}

}  // namespace tbgeometry

// 0 on files a-d, 7 on files e-h.
inline constexpr TbSquareTable32 TB_FILE_MIRROR =
    tbgeometry::Make32([](uint32_t s) { return tbgeometry::File(s) >= 4 ? 7 : 0; });
// Indexed by invert.
inline constexpr std::array<int32_t, 2> TB_RANK_FLIP = {0, 56};
// The XOR mask that brings a square into a1-d4.
inline constexpr TbSquareTable32 TB_QUADRANT_MIRROR = tbgeometry::Make32([](uint32_t s) {
    return (tbgeometry::File(s) >= 4 ? 7 : 0) + (tbgeometry::Rank(s) >= 4 ? 56 : 0);
});
// Reflection in the a1-h8 diagonal.
inline constexpr TbSquareTable32 TB_TRANSPOSE =
    tbgeometry::Make32([](uint32_t s) { return tbgeometry::File(s) * 8 + tbgeometry::Rank(s); });
// a1 b1 c1 d1 b2 c2 d2 c3 d3 d4.
inline constexpr TbSquareTable8 TB_TRIANGLE =
    tbgeometry::Make8([](uint32_t s) { return tbgeometry::InTriangle(s) ? 1 : 0; });
// 0 on a1, b2, ..., h8.
inline constexpr TbSquareTable8 TB_OFF_DIAGONAL = tbgeometry::Make8(
    [](uint32_t s) { return tbgeometry::File(s) != tbgeometry::Rank(s) ? 1 : 0; });
// 1 where file >= rank (on or below the a1-h8 diagonal).
inline constexpr TbSquareTable8 TB_FILE_GE_RANK = tbgeometry::Make8(
    [](uint32_t s) { return tbgeometry::File(s) >= tbgeometry::Rank(s) ? 1 : 0; });
// [mover king][other king] -> 0..1805, else TB_NO_KING_PAIR.
inline constexpr TbKingPairTable TB_KING_PAIR_PAWN = tbgeometry::MakeKingPairs(false);
// [mover king][other king] -> 0..461, else TB_NO_KING_PAIR.
inline constexpr TbKingPairTable TB_KING_PAIR_PAWNLESS = tbgeometry::MakeKingPairs(true);

// ---------------------------------------------------------------------------
// Enumeration tables (built once by BuildEnumerationTables, read-only after)
// ---------------------------------------------------------------------------

// Enumeration kinds; 1 to 5 coincide with the piece-kind codes.
inline constexpr uint32_t TB_KIND_OTHER_PAWN = 0;
inline constexpr uint32_t TB_KIND_PAWN = 1;
inline constexpr uint32_t TB_KIND_KNIGHT = 2;
inline constexpr uint32_t TB_KIND_BISHOP = 3;
inline constexpr uint32_t TB_KIND_ROOK = 4;
inline constexpr uint32_t TB_KIND_QUEEN = 5;
inline constexpr uint32_t TB_KINDS = 6;

using TbOrdinalTable = uint8_t[64][64];

extern bool tbEnumBuilt;
// [kind] -> [other king][square]: ordinal among the allowed squares, or TB_NO_ORDINAL.
extern TbOrdinalTable* tbSquareOrdinal[TB_KINDS];
// [kind][other king]: number of allowed squares.
extern uint8_t tbSquareCount[TB_KINDS][64];

// Pair-offset tables: first index of each king pair's block of the enumerated
// men. The pawn tables hold 1806 entries, the pawnless ones 462. Kinds are
// listed from the highest down; tables that do not exist stay null.
extern uint32_t* tbPairOffset1[TB_KINDS];
extern uint32_t* tbPairOffset1Pawnless[TB_KINDS];
extern uint32_t* tbPairOffset2[TB_KINDS][TB_KINDS];
extern uint32_t* tbPairOffset2Pawnless[TB_KINDS][TB_KINDS];
extern uint32_t* tbPairOffset3[TB_KINDS][TB_KINDS][TB_KINDS];
extern uint32_t* tbPairOffset3Pawnless[TB_KINDS][TB_KINDS][TB_KINDS];
// Sum of all blocks of the matching offset table: the size of the enumerated part.
extern uint32_t tbPairTotal1[TB_KINDS];
extern uint32_t tbPairTotal1Pawnless[TB_KINDS];
extern uint32_t tbPairTotal2[TB_KINDS][TB_KINDS];
extern uint32_t tbPairTotal2Pawnless[TB_KINDS][TB_KINDS];
extern uint32_t tbPairTotal3[TB_KINDS][TB_KINDS][TB_KINDS];
extern uint32_t tbPairTotal3Pawnless[TB_KINDS][TB_KINDS][TB_KINDS];

// Builds every enumeration table on the first call; later calls do nothing.
void BuildEnumerationTables();
// Fills one kind's ordinal rows and counts.
void BuildSquareOrdinals(uint32_t kind, uint8_t ordinal[64][64], uint8_t count[64]);
// Fill one offset table over the king pairs of `kingPair` and store its total.
void BuildOffsetsOnePiece(uint32_t offsets[], const TbKingPairTable& kingPair, uint32_t a,
                          uint32_t* total);
void BuildOffsetsTwoPieces(uint32_t offsets[], const TbKingPairTable& kingPair, uint32_t a,
                           uint32_t b, uint32_t* total);
void BuildOffsetsThreePieces(uint32_t offsets[], const TbKingPairTable& kingPair, uint32_t a,
                             uint32_t b, uint32_t c, uint32_t* total);

// ---------------------------------------------------------------------------
// Index functions: W for the first-named side to move (slot 0, ".nbw"),
// B for the second-named side to move (slot 1, ".nbb"). Each is one instance
// of the scheme in tablebase/index/scheme.h, tbscheme::TbIndex<"kbnk", slot>,
// which derives everything from the class name.
// ---------------------------------------------------------------------------

#define TOVREK_TB_INDEX_PAIR(Name)                                                       \
    uint32_t CalcIndex##Name##W(const cTbPieceSquares* first, const cTbPieceSquares* second, \
                                uint32_t epSquare, uint32_t invert);                     \
    uint32_t CalcIndex##Name##B(const cTbPieceSquares* first, const cTbPieceSquares* second, \
                                uint32_t epSquare, uint32_t invert);

// Classes 1-5: king and one man against king.
TOVREK_TB_INDEX_PAIR(Kpk)
TOVREK_TB_INDEX_PAIR(Knk)
TOVREK_TB_INDEX_PAIR(Kbk)
TOVREK_TB_INDEX_PAIR(Krk)
TOVREK_TB_INDEX_PAIR(Kqk)
// Classes 6-20: one man each.
TOVREK_TB_INDEX_PAIR(Kpkp)
TOVREK_TB_INDEX_PAIR(Knkp)
TOVREK_TB_INDEX_PAIR(Knkn)
TOVREK_TB_INDEX_PAIR(Kbkp)
TOVREK_TB_INDEX_PAIR(Kbkn)
TOVREK_TB_INDEX_PAIR(Kbkb)
TOVREK_TB_INDEX_PAIR(Krkp)
TOVREK_TB_INDEX_PAIR(Krkn)
TOVREK_TB_INDEX_PAIR(Krkb)
TOVREK_TB_INDEX_PAIR(Krkr)
TOVREK_TB_INDEX_PAIR(Kqkp)
TOVREK_TB_INDEX_PAIR(Kqkn)
TOVREK_TB_INDEX_PAIR(Kqkb)
TOVREK_TB_INDEX_PAIR(Kqkr)
TOVREK_TB_INDEX_PAIR(Kqkq)
// Classes 21-35: king and two men against king.
TOVREK_TB_INDEX_PAIR(Kppk)
TOVREK_TB_INDEX_PAIR(Knpk)
TOVREK_TB_INDEX_PAIR(Knnk)
TOVREK_TB_INDEX_PAIR(Kbpk)
TOVREK_TB_INDEX_PAIR(Kbnk)
TOVREK_TB_INDEX_PAIR(Kbbk)
TOVREK_TB_INDEX_PAIR(Krpk)
TOVREK_TB_INDEX_PAIR(Krnk)
TOVREK_TB_INDEX_PAIR(Krbk)
TOVREK_TB_INDEX_PAIR(Krrk)
TOVREK_TB_INDEX_PAIR(Kqpk)
TOVREK_TB_INDEX_PAIR(Kqnk)
TOVREK_TB_INDEX_PAIR(Kqbk)
TOVREK_TB_INDEX_PAIR(Kqrk)
TOVREK_TB_INDEX_PAIR(Kqqk)
// Classes 36-110: king and two men against king and one man.
TOVREK_TB_INDEX_PAIR(Kppkp)
TOVREK_TB_INDEX_PAIR(Kppkn)
TOVREK_TB_INDEX_PAIR(Kppkb)
TOVREK_TB_INDEX_PAIR(Kppkr)
TOVREK_TB_INDEX_PAIR(Kppkq)
TOVREK_TB_INDEX_PAIR(Knpkp)
TOVREK_TB_INDEX_PAIR(Knpkn)
TOVREK_TB_INDEX_PAIR(Knpkb)
TOVREK_TB_INDEX_PAIR(Knpkr)
TOVREK_TB_INDEX_PAIR(Knpkq)
TOVREK_TB_INDEX_PAIR(Knnkp)
TOVREK_TB_INDEX_PAIR(Knnkn)
TOVREK_TB_INDEX_PAIR(Knnkb)
TOVREK_TB_INDEX_PAIR(Knnkr)
TOVREK_TB_INDEX_PAIR(Knnkq)
TOVREK_TB_INDEX_PAIR(Kbpkp)
TOVREK_TB_INDEX_PAIR(Kbpkn)
TOVREK_TB_INDEX_PAIR(Kbpkb)
TOVREK_TB_INDEX_PAIR(Kbpkr)
TOVREK_TB_INDEX_PAIR(Kbpkq)
TOVREK_TB_INDEX_PAIR(Kbnkp)
TOVREK_TB_INDEX_PAIR(Kbnkn)
TOVREK_TB_INDEX_PAIR(Kbnkb)
TOVREK_TB_INDEX_PAIR(Kbnkr)
TOVREK_TB_INDEX_PAIR(Kbnkq)
TOVREK_TB_INDEX_PAIR(Kbbkp)
TOVREK_TB_INDEX_PAIR(Kbbkn)
TOVREK_TB_INDEX_PAIR(Kbbkb)
TOVREK_TB_INDEX_PAIR(Kbbkr)
TOVREK_TB_INDEX_PAIR(Kbbkq)
TOVREK_TB_INDEX_PAIR(Krpkp)
TOVREK_TB_INDEX_PAIR(Krpkn)
TOVREK_TB_INDEX_PAIR(Krpkb)
TOVREK_TB_INDEX_PAIR(Krpkr)
TOVREK_TB_INDEX_PAIR(Krpkq)
TOVREK_TB_INDEX_PAIR(Krnkp)
TOVREK_TB_INDEX_PAIR(Krnkn)
TOVREK_TB_INDEX_PAIR(Krnkb)
TOVREK_TB_INDEX_PAIR(Krnkr)
TOVREK_TB_INDEX_PAIR(Krnkq)
TOVREK_TB_INDEX_PAIR(Krbkp)
TOVREK_TB_INDEX_PAIR(Krbkn)
TOVREK_TB_INDEX_PAIR(Krbkb)
TOVREK_TB_INDEX_PAIR(Krbkr)
TOVREK_TB_INDEX_PAIR(Krbkq)
TOVREK_TB_INDEX_PAIR(Krrkp)
TOVREK_TB_INDEX_PAIR(Krrkn)
TOVREK_TB_INDEX_PAIR(Krrkb)
TOVREK_TB_INDEX_PAIR(Krrkr)
TOVREK_TB_INDEX_PAIR(Krrkq)
TOVREK_TB_INDEX_PAIR(Kqpkp)
TOVREK_TB_INDEX_PAIR(Kqpkn)
TOVREK_TB_INDEX_PAIR(Kqpkb)
TOVREK_TB_INDEX_PAIR(Kqpkr)
TOVREK_TB_INDEX_PAIR(Kqpkq)
TOVREK_TB_INDEX_PAIR(Kqnkp)
TOVREK_TB_INDEX_PAIR(Kqnkn)
TOVREK_TB_INDEX_PAIR(Kqnkb)
TOVREK_TB_INDEX_PAIR(Kqnkr)
TOVREK_TB_INDEX_PAIR(Kqnkq)
TOVREK_TB_INDEX_PAIR(Kqbkp)
TOVREK_TB_INDEX_PAIR(Kqbkn)
TOVREK_TB_INDEX_PAIR(Kqbkb)
TOVREK_TB_INDEX_PAIR(Kqbkr)
TOVREK_TB_INDEX_PAIR(Kqbkq)
TOVREK_TB_INDEX_PAIR(Kqrkp)
TOVREK_TB_INDEX_PAIR(Kqrkn)
TOVREK_TB_INDEX_PAIR(Kqrkb)
TOVREK_TB_INDEX_PAIR(Kqrkr)
TOVREK_TB_INDEX_PAIR(Kqrkq)
TOVREK_TB_INDEX_PAIR(Kqqkp)
TOVREK_TB_INDEX_PAIR(Kqqkn)
TOVREK_TB_INDEX_PAIR(Kqqkb)
TOVREK_TB_INDEX_PAIR(Kqqkr)
TOVREK_TB_INDEX_PAIR(Kqqkq)
// Classes 111-145: king and three men against king.
TOVREK_TB_INDEX_PAIR(Kpppk)
TOVREK_TB_INDEX_PAIR(Knppk)
TOVREK_TB_INDEX_PAIR(Knnpk)
TOVREK_TB_INDEX_PAIR(Knnnk)
TOVREK_TB_INDEX_PAIR(Kbppk)
TOVREK_TB_INDEX_PAIR(Kbnpk)
TOVREK_TB_INDEX_PAIR(Kbnnk)
TOVREK_TB_INDEX_PAIR(Kbbpk)
TOVREK_TB_INDEX_PAIR(Kbbnk)
TOVREK_TB_INDEX_PAIR(Kbbbk)
TOVREK_TB_INDEX_PAIR(Krppk)
TOVREK_TB_INDEX_PAIR(Krnpk)
TOVREK_TB_INDEX_PAIR(Krnnk)
TOVREK_TB_INDEX_PAIR(Krbpk)
TOVREK_TB_INDEX_PAIR(Krbnk)
TOVREK_TB_INDEX_PAIR(Krbbk)
TOVREK_TB_INDEX_PAIR(Krrpk)
TOVREK_TB_INDEX_PAIR(Krrnk)
TOVREK_TB_INDEX_PAIR(Krrbk)
TOVREK_TB_INDEX_PAIR(Krrrk)
TOVREK_TB_INDEX_PAIR(Kqppk)
TOVREK_TB_INDEX_PAIR(Kqnpk)
TOVREK_TB_INDEX_PAIR(Kqnnk)
TOVREK_TB_INDEX_PAIR(Kqbpk)
TOVREK_TB_INDEX_PAIR(Kqbnk)
TOVREK_TB_INDEX_PAIR(Kqbbk)
TOVREK_TB_INDEX_PAIR(Kqrpk)
TOVREK_TB_INDEX_PAIR(Kqrnk)
TOVREK_TB_INDEX_PAIR(Kqrbk)
TOVREK_TB_INDEX_PAIR(Kqrrk)
TOVREK_TB_INDEX_PAIR(Kqqpk)
TOVREK_TB_INDEX_PAIR(Kqqnk)
TOVREK_TB_INDEX_PAIR(Kqqbk)
TOVREK_TB_INDEX_PAIR(Kqqrk)
TOVREK_TB_INDEX_PAIR(Kqqqk)
// Classes 146-178: king and two pieces against king and two pieces.
TOVREK_TB_INDEX_PAIR(Knnknn)
TOVREK_TB_INDEX_PAIR(Kbnknn)
TOVREK_TB_INDEX_PAIR(Kbbknn)
TOVREK_TB_INDEX_PAIR(Kbbkbn)
TOVREK_TB_INDEX_PAIR(Kbbkbb)
TOVREK_TB_INDEX_PAIR(Krnknn)
TOVREK_TB_INDEX_PAIR(Krnkbb)
TOVREK_TB_INDEX_PAIR(Krbknn)
TOVREK_TB_INDEX_PAIR(Krbkbb)
TOVREK_TB_INDEX_PAIR(Krrknn)
TOVREK_TB_INDEX_PAIR(Krrkbn)
TOVREK_TB_INDEX_PAIR(Krrkbb)
TOVREK_TB_INDEX_PAIR(Krrkrn)
TOVREK_TB_INDEX_PAIR(Krrkrr)
TOVREK_TB_INDEX_PAIR(Kqnknn)
TOVREK_TB_INDEX_PAIR(Kqnkbb)
TOVREK_TB_INDEX_PAIR(Kqnkrr)
TOVREK_TB_INDEX_PAIR(Kqbknn)
TOVREK_TB_INDEX_PAIR(Kqbkbb)
TOVREK_TB_INDEX_PAIR(Kqbkrr)
TOVREK_TB_INDEX_PAIR(Kqrknn)
TOVREK_TB_INDEX_PAIR(Kqrkbb)
TOVREK_TB_INDEX_PAIR(Kqrkrr)
TOVREK_TB_INDEX_PAIR(Kqqknn)
TOVREK_TB_INDEX_PAIR(Kqqkbn)
TOVREK_TB_INDEX_PAIR(Kqqkbb)
TOVREK_TB_INDEX_PAIR(Kqqkrn)
TOVREK_TB_INDEX_PAIR(Kqqkrb)
TOVREK_TB_INDEX_PAIR(Kqqkrr)
TOVREK_TB_INDEX_PAIR(Kqqkqn)
TOVREK_TB_INDEX_PAIR(Kqqkqb)
TOVREK_TB_INDEX_PAIR(Kqqkqr)
TOVREK_TB_INDEX_PAIR(Kqqkqq)
