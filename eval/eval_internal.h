// Shared between the files of the evaluation: the per-call sums and the
// fixed tables several terms read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/board.h"
#include "eval/eval.h"

// Everything Evaluate sums per colour during one call.
struct cEvalSums {
    int32_t scale[2];
    int32_t nonPawnMaterial[2];
    int32_t mobilityScoreMg[2];
    int32_t mobilityScoreEg[2];
    int32_t pieceScoreMg[2];
    int32_t pieceScoreEg[2];
    int32_t pieceScoreBoth[2];
    int32_t passedScore[2];
    int32_t developmentScore[2];
    int32_t kingPawnScore[2];
    int32_t shelterScore[2];
    int32_t shelterKingside[2];
    int32_t shelterQueenside[2];
    int32_t kingSafetyScore[2];
    int32_t stormScore[2];
    int32_t bishopColours[2];
    int32_t undevelopedCount[2];
    int32_t lowMobilityCount[2];
    int32_t seventhRankCount[2];
    int32_t unstoppableCount[2];
    int32_t unstoppableMoves[2];
};

// Clears the sums, both scales 128, unstoppableMoves 9, nonPawnMaterial from pos.
void ResetEvalSums(const cPosition* pos, cEvalSums* sums);

// Steps of Evaluate before the terms: the recogniser for small material
// (its answer is returned, scales lowered in sums) or the scale-48 rule for
// a pawnless side with a small lead.
int32_t ApplyMaterialScales(const cPosition* pos, const cPawnEntry* pawns, cEvalSums* sums);

// Blend of the middle-game and endgame scores by the non-pawn material on the
// board, brought down to a multiple of 4.
int32_t BlendPhases(int32_t scoreMg, int32_t scoreEg, int32_t nonPawnTotal);

// The three passes of the per-colour terms (shelters, pieces, then the
// per-colour rest with king safety and passed pawns), then the unstoppable
// passed-pawn bonus.
void EvaluatePieceTerms(const cPosition* pos, const cPawnEntry* pawns, cEvalSums* sums);

// Passed pawns of one colour (third pass) and the unstoppable bonus after both.
void EvaluatePassedPawns(const cPosition* pos, uint32_t colour, const cPawnEntry* pawns,
                         cEvalSums* sums);
void ApplyUnstoppableBonus(cEvalSums* sums);

// Cell helpers on the 0x88 board.
inline uint32_t Cell(const cPosition* pos, int32_t sq) { return pos->board[sq]; }
inline bool IsPieceOf(uint32_t cell, uint32_t colour, uint32_t kind) {
    return cell == PieceCode(colour, kind);
}
inline int32_t Forward(uint32_t colour) { return colour == WHITE ? 16 : -16; }
inline int32_t RelRank(uint32_t colour, int32_t sq) { return relativeRank[colour][sq & 127]; }
// Square seen from white: a black piece's square mirrored by rank.
inline int32_t WhiteView(uint32_t colour, int32_t sq) { return colour == WHITE ? sq : sq ^ 112; }
inline bool IsDarkSquare(int32_t sq) { return ((FileOf(sq) + RankOf(sq)) & 1) == 0; }
inline int32_t KingSquareOf(const cPosition* pos, uint32_t colour) {
    return static_cast<int32_t>(cBoard::KingSquare(pos, colour));
}

// First square of a piece list (codes below LIST_HEADER are squares).
inline uint32_t FirstOf(const cPosition* pos, uint32_t code) {
    return pos->node[LIST_HEADER + code].next;
}
inline uint32_t NextOf(const cPosition* pos, uint32_t sq) { return pos->node[sq].next; }
constexpr bool IsListSquare(uint32_t index) { return index < 120; }

// Table read by a count, clamped to the table's last entry.
template <typename T, size_t N>
inline T ClampedAt(const T (&table)[N], int32_t index) {
    if (index < 0) index = 0;
    if (index >= static_cast<int32_t>(N)) index = static_cast<int32_t>(N) - 1;
    return table[index];
}
