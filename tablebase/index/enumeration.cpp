// The enumeration tables: for each kind of enumerated man the squares it may
// take against the other king, and for every king pair the first index of
// its block of one, two or three enumerated men. Built once, read-only after.
#include "tablebase/index/tbindex.h"

bool tbEnumBuilt = false;
TbOrdinalTable* tbSquareOrdinal[TB_KINDS];
uint8_t tbSquareCount[TB_KINDS][64];

uint32_t* tbPairOffset1[TB_KINDS];
uint32_t* tbPairOffset1Pawnless[TB_KINDS];
uint32_t* tbPairOffset2[TB_KINDS][TB_KINDS];
uint32_t* tbPairOffset2Pawnless[TB_KINDS][TB_KINDS];
uint32_t* tbPairOffset3[TB_KINDS][TB_KINDS][TB_KINDS];
uint32_t* tbPairOffset3Pawnless[TB_KINDS][TB_KINDS][TB_KINDS];
uint32_t tbPairTotal1[TB_KINDS];
uint32_t tbPairTotal1Pawnless[TB_KINDS];
uint32_t tbPairTotal2[TB_KINDS][TB_KINDS];
uint32_t tbPairTotal2Pawnless[TB_KINDS][TB_KINDS];
uint32_t tbPairTotal3[TB_KINDS][TB_KINDS][TB_KINDS];
uint32_t tbPairTotal3Pawnless[TB_KINDS][TB_KINDS][TB_KINDS];

namespace {

int FileOf(int s) { return s & 7; }
int RankOf(int s) { return s >> 3; }

// May a man of this kind stand on s with the other king on k?
bool Allowed(uint32_t kind, int k, int s) {
    if (s == k) return false;
    const int df = FileOf(s) - FileOf(k), dr = RankOf(s) - RankOf(k);
    const int adf = df < 0 ? -df : df, adr = dr < 0 ? -dr : dr;
    switch (kind) {
    case TB_KIND_OTHER_PAWN:
        return s >= 8 && s < 56;
    case TB_KIND_PAWN:
        // Not where a pawn moving towards rank 8 would attack k.
        if (s < 8 || s >= 56) return false;
        return !((k == s + 7 && FileOf(s) != 0) || (k == s + 9 && FileOf(s) != 7));
    case TB_KIND_KNIGHT:
        return !((adf == 1 && adr == 2) || (adf == 2 && adr == 1));
    case TB_KIND_BISHOP:
        return !(adf == 1 && adr == 1);
    case TB_KIND_ROOK:
        return !(adf + adr == 1);
    case TB_KIND_QUEEN:
        return !(adf <= 1 && adr <= 1);
    default:
        return false;
    }
}

// Squares open to an enumerated man of this kind for the king pair: the
// mover's king leaves the count when the kind could stand there.
uint32_t OpenSquares(uint32_t kind, int k1, int k2) {
    return tbSquareCount[kind][k2] - ((*tbSquareOrdinal[kind])[k2][k1] != TB_NO_ORDINAL ? 1 : 0);
}

uint32_t Choose(uint32_t n, uint32_t k) {
    if (k == 1) return n;
    if (k == 2) return n * (n - 1) / 2;
    return n * (n - 1) * (n - 2) / 6;
}

// Block size of a set of enumerated men for one king pair; kinds highest first.
uint32_t BlockSize(const uint32_t* kinds, uint32_t men, int k1, int k2) {
    uint32_t size = 1;
    for (uint32_t i = 0; i < men;) {
        uint32_t same = 1;
        while (i + same < men && kinds[i + same] == kinds[i]) ++same;
        size *= Choose(OpenSquares(kinds[i], k1, k2), same);
        i += same;
    }
    return size;
}

void BuildOffsets(uint32_t offsets[], const TbKingPairTable& kingPair, const uint32_t* kinds,
                  uint32_t men, uint32_t* total) {
    uint32_t running = 0;
    for (int k1 = 0; k1 < 64; ++k1)
        for (int k2 = 0; k2 < 64; ++k2) {
            const int16_t kp = kingPair[k1][k2];
            if (kp == TB_NO_KING_PAIR) continue;
            offsets[kp] = running;
            running += BlockSize(kinds, men, k1, k2);
        }
    *total = running;
}

uint32_t* NewOffsetTable(bool pawns) {
    const uint32_t entries = pawns ? TB_PAWN_KING_PAIRS : TB_PAWNLESS_KING_PAIRS;
    return static_cast<uint32_t*>(TbAlloc(entries * sizeof(uint32_t)));
}

}  // namespace

void BuildSquareOrdinals(uint32_t kind, uint8_t ordinal[64][64], uint8_t count[64]) {
    for (int k = 0; k < 64; ++k) {
        uint8_t next = 0;
        for (int s = 0; s < 64; ++s) ordinal[k][s] = Allowed(kind, k, s) ? next++ : TB_NO_ORDINAL;
        count[k] = next;
    }
}

void BuildOffsetsOnePiece(uint32_t offsets[], const TbKingPairTable& kingPair, uint32_t a,
                          uint32_t* total) {
    const uint32_t kinds[1] = {a};
    BuildOffsets(offsets, kingPair, kinds, 1, total);
}

void BuildOffsetsTwoPieces(uint32_t offsets[], const TbKingPairTable& kingPair, uint32_t a,
                           uint32_t b, uint32_t* total) {
    const uint32_t kinds[2] = {a, b};
    BuildOffsets(offsets, kingPair, kinds, 2, total);
}

void BuildOffsetsThreePieces(uint32_t offsets[], const TbKingPairTable& kingPair, uint32_t a,
                             uint32_t b, uint32_t c, uint32_t* total) {
    const uint32_t kinds[3] = {a, b, c};
    BuildOffsets(offsets, kingPair, kinds, 3, total);
}

void BuildEnumerationTables() {
    if (tbEnumBuilt) return;
    for (uint32_t kind = 0; kind < TB_KINDS; ++kind) {
        tbSquareOrdinal[kind] = static_cast<TbOrdinalTable*>(TbAlloc(sizeof(TbOrdinalTable)));
        BuildSquareOrdinals(kind, *tbSquareOrdinal[kind], tbSquareCount[kind]);
    }
    // The other side's pawns (kind 0) only ever combine with themselves.
    for (uint32_t a = 0; a < TB_KINDS; ++a) {
        tbPairOffset1[a] = NewOffsetTable(true);
        BuildOffsetsOnePiece(tbPairOffset1[a], TB_KING_PAIR_PAWN, a, &tbPairTotal1[a]);
        if (a >= TB_KIND_KNIGHT) {
            tbPairOffset1Pawnless[a] = NewOffsetTable(false);
            BuildOffsetsOnePiece(tbPairOffset1Pawnless[a], TB_KING_PAIR_PAWNLESS, a,
                                 &tbPairTotal1Pawnless[a]);
        }
        for (uint32_t b = (a == 0 ? 0 : 1); b <= a; ++b) {
            tbPairOffset2[a][b] = NewOffsetTable(true);
            BuildOffsetsTwoPieces(tbPairOffset2[a][b], TB_KING_PAIR_PAWN, a, b, &tbPairTotal2[a][b]);
            if (b >= TB_KIND_KNIGHT) {
                tbPairOffset2Pawnless[a][b] = NewOffsetTable(false);
                BuildOffsetsTwoPieces(tbPairOffset2Pawnless[a][b], TB_KING_PAIR_PAWNLESS, a, b,
                                      &tbPairTotal2Pawnless[a][b]);
            }
            for (uint32_t c = (a == 0 ? 0 : 1); c <= b; ++c) {
                if (c >= TB_KIND_KNIGHT) {
                    tbPairOffset3Pawnless[a][b][c] = NewOffsetTable(false);
                    BuildOffsetsThreePieces(tbPairOffset3Pawnless[a][b][c], TB_KING_PAIR_PAWNLESS,
                                            a, b, c, &tbPairTotal3Pawnless[a][b][c]);
                } else {
                    tbPairOffset3[a][b][c] = NewOffsetTable(true);
                    BuildOffsetsThreePieces(tbPairOffset3[a][b][c], TB_KING_PAIR_PAWN, a, b, c,
                                            &tbPairTotal3[a][b][c]);
                }
            }
        }
    }
    tbEnumBuilt = true;
}
