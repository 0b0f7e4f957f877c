// Evaluate: the frame of the static evaluation. Material and piece-square
// sums come incrementally from the position; the pawn structure from the pawn
// hash; small material goes to the endgame recogniser first; the per-colour
// terms are summed into a middle-game and an endgame score and blended by the
// non-pawn material left.
#include "eval/eval.h"
#include "eval/eval_internal.h"
#include "eval/params.h"

namespace {

// Total material of both sides at or below which ApplyMaterialScales hands the position to the
// endgame recogniser instead of adjusting scales itself.
constexpr int32_t RECOGNISER_MATERIAL = 4688;
constexpr int32_t PHASE_MIDDLE = 13728;  // non-pawn material of a pure middle game
constexpr int32_t PHASE_END = 6656;      // and of a pure endgame
constexpr int32_t PHASE_SPAN = PHASE_MIDDLE - PHASE_END;
// Indexed by the pawn entry's centreClass; classes 1 to 6 pick their own factor, and any value
// from 7 up falls back to entry 0.
constexpr int32_t SHELTER_FACTOR[7] = {12, 16, 12, 6, 10, 12, 12};
// Tempo bonus for the side to move, added once to each phase near the end of Evaluate.
constexpr int32_t TEMPO_MG = 40;
constexpr int32_t TEMPO_EG = 10;
// Largest static score: a multiple of 4 below the scores the search and the
// info line read as mates. Only a heap of promoted pieces gets this far, and
// a cache entry keeps 16 bits of score.
constexpr int32_t SCORE_LIMIT = (MATE_BOUND - 1) & ~3;

// A weight of 128 leaves d unchanged; for example d = 300 at weight 64 gives 150, and the division
// truncates toward zero.
inline int32_t Weighted(int32_t d, int32_t weight) { return d * weight / 128; }

void WriteTerms(int32_t evalTerms[EVAL_TERM_COUNT], int32_t a, int32_t b, int32_t c, int32_t d) {
    evalTerms[EVAL_TERM_KING_SAFETY_WHITE] = a;
    evalTerms[EVAL_TERM_KING_SAFETY_BLACK] = b;
    evalTerms[EVAL_TERM_PASSED_WHITE] = c;
    evalTerms[EVAL_TERM_PASSED_BLACK] = d;
}

// Every score Evaluate returns passes through here, so a later cache hit hands back the same score
// and the same four terms.
int32_t Finish(const cPosition* pos, int32_t score, const int32_t evalTerms[EVAL_TERM_COUNT]) {
    if (engineParams.evalCacheOn != 0)
        StoreEvalCache(pos, score, evalTerms[0], evalTerms[1], evalTerms[2], evalTerms[3]);
    return score;
}

}  // namespace

// Scale 128 means the endgame score counts in full; lower scales shrink it in Evaluate. Non-pawn
// material is the colour's material minus its pawns' worth.
void ResetEvalSums(const cPosition* pos, cEvalSums* sums) {
    *sums = cEvalSums{};
    for (uint32_t c = WHITE; c <= BLACK; ++c) {
        sums->scale[c] = 128;
        sums->unstoppableMoves[c] = 9;
        sums->nonPawnMaterial[c] = pos->material[c] - PAWN_VALUE * static_cast<int32_t>(pos->count[c][PAWN]);
    }
}

// A side without pawns, holding at most a queen and bishop and leading in non-pawn material by no
// more than a knight, gets scale 48, so its endgame advantage counts at 48/128.
int32_t ApplyMaterialScales(const cPosition* pos, const cPawnEntry* pawns, cEvalSums* sums) {
    if (pos->material[WHITE] + pos->material[BLACK] <= RECOGNISER_MATERIAL)
        return cEndgame::RecognizeEndgame(pos, sums->scale, pawns);
    for (uint32_t c = WHITE; c <= BLACK; ++c) {
        const uint32_t o = c ^ 1;
        if (pos->count[c][PAWN] == 0 && pos->material[c] <= QUEEN_VALUE + BISHOP_VALUE &&
            sums->nonPawnMaterial[c] - sums->nonPawnMaterial[o] <= KNIGHT_VALUE) {
            sums->scale[c] = 48;
        }
    }
    return ENDGAME_NONE;
}

// t is the non-pawn material of both sides. At the midpoint t = 10192 each phase gets 3536/7072,
// half its weight, and each half is truncated separately. Clearing the low two bits makes every
// result a multiple of 4, rounding negative scores downward.
int32_t BlendPhases(int32_t scoreMg, int32_t scoreEg, int32_t t) {
    int32_t score;
    if (t >= PHASE_MIDDLE) {
        score = scoreMg;
    } else if (t <= PHASE_END) {
        score = scoreEg;
    } else {
        score = (t - PHASE_END) * scoreMg / PHASE_SPAN + (PHASE_MIDDLE - t) * scoreEg / PHASE_SPAN;
    }
    return score & ~3;
}

// A cache hit returns before anything else runs, so exact stays 0 for cached scores.
int32_t Evaluate(const cPosition* pos, int32_t evalTerms[EVAL_TERM_COUNT], uint8_t& exact) {
    const uint32_t stm = pos->side;
    const uint32_t xstm = stm ^ 1;
    exact = 0;

    if (engineParams.evalCacheOn != 0) {
        int32_t score;
        if (ProbeEvalCache(pos, score, evalTerms[0], evalTerms[1], evalTerms[2], evalTerms[3])) return score;
    }

    cEvalSums sums;
    ResetEvalSums(pos, &sums);
    // Both phases start from the same material and piece-square difference from the side to move's
    // view.
    int32_t scoreMg = pos->material[stm] - pos->material[xstm] + pos->pst[stm] - pos->pst[xstm];
    int32_t scoreEg = scoreMg;

    const cPawnEntry* pawns = cPawnHash::EvaluatePawns(pos);

    const int32_t r = ApplyMaterialScales(pos, pawns, &sums);
    // r is 1 to 7 or ENDGAME_TABLEBASE here, so it indexes the evaluator table directly.
    if (r != ENDGAME_NONE) {
        // The recogniser's answer stands alone: no king-safety or passed-pawn
        // terms were computed.
        WriteTerms(evalTerms, 0, 0, 0, 0);
        if (r == ENDGAME_TABLEBASE) {
            exact = 1;
            return Finish(pos, tbScore, evalTerms);
        }
        return Finish(pos, ENDGAME_EVALUATORS[r](pos), evalTerms);
    }

    // When both colours' scales were cut to zero, the score is 0 and no piece terms are computed.
    if (sums.scale[WHITE] == 0 && sums.scale[BLACK] == 0) {
        WriteTerms(evalTerms, 0, 0, 0, 0);
        return Finish(pos, 0, evalTerms);
    }

    // The kings' endgame square values replace their middle-game ones.
    const int32_t ks = KingSquareOf(pos, stm);
    const int32_t kx = KingSquareOf(pos, xstm);
    // The side to move's correction is added and the opponent's subtracted, keeping the score from
    // the side to move's view.
    scoreEg += -PIECE_SQUARE_TABLE[PieceCode(stm, KING)][ks] + PIECE_SQUARE_TABLE[15][ks];
    scoreEg += PIECE_SQUARE_TABLE[PieceCode(xstm, KING)][kx] - PIECE_SQUARE_TABLE[15][kx];

    // The sums must be filled before WriteTerms reads king safety and passed-pawn scores from
    // them.
    EvaluatePieceTerms(pos, pawns, &sums);
    WriteTerms(evalTerms, sums.kingSafetyScore[WHITE], sums.kingSafetyScore[BLACK], sums.passedScore[WHITE],
               sums.passedScore[BLACK]);

    auto diff = [stm, xstm](const int32_t (&v)[2]) { return v[stm] - v[xstm]; };
    const int32_t structureMg = pawns->structureMg[stm] - pawns->structureMg[xstm];
    const int32_t structureEg = pawns->structureEg[stm] - pawns->structureEg[xstm];
    scoreMg += Weighted(structureMg, engineParams.pawnStructureMg);
    scoreEg += Weighted(structureEg, engineParams.pawnStructureEg);
    scoreMg += Weighted(diff(sums.mobilityScoreMg), engineParams.mobilityMg);
    scoreEg += Weighted(diff(sums.mobilityScoreEg), engineParams.mobilityEg);
    scoreMg += diff(sums.pieceScoreBoth);
    scoreEg += diff(sums.pieceScoreBoth);
    scoreMg += Weighted(diff(sums.passedScore), engineParams.passedPawnsMg);
    scoreEg += Weighted(diff(sums.passedScore), engineParams.passedPawnsEg);
    // Cuts the king-pawn term by a quarter, for example 100 becomes 75 and -5 becomes -4 through
    // truncating division.
    for (uint32_t c = WHITE; c <= BLACK; ++c) sums.kingPawnScore[c] -= sums.kingPawnScore[c] / 4;
    scoreEg += diff(sums.kingPawnScore);
    scoreMg += diff(sums.pieceScoreMg);
    scoreEg += diff(sums.pieceScoreEg);
    scoreMg += Weighted(diff(sums.developmentScore), engineParams.developmentWeight);
    for (uint32_t c = WHITE; c <= BLACK; ++c) {
        const int32_t wing = sums.shelterKingside[c] > sums.shelterQueenside[c] ? sums.shelterKingside[c]
                                                                                 : sums.shelterQueenside[c];
        // Averages the king-square shelter with the better wing's shelter: 20 and a best wing of
        // 30 give 25.
        sums.shelterScore[c] = (sums.shelterScore[c] + wing) / 2;
    }
    scoreMg += diff(sums.shelterScore) * SHELTER_FACTOR[pawns->centreClass < 7 ? pawns->centreClass : 0];
    // Each colour's king safety is weighted by its own parameter, and the weighted difference is
    // divided by 128 once.
    scoreMg += (sums.kingSafetyScore[stm] * engineParams.kingSafetyWeight[stm] -
                sums.kingSafetyScore[xstm] * engineParams.kingSafetyWeight[xstm]) /
               128;
    // Opposite-coloured bishops apply only while neither scale was lowered. Scale 64 is used when
    // the bishops are the only non-pawn pieces, 96 otherwise.
    if (pos->count[WHITE][BISHOP] == 1 && pos->count[BLACK][BISHOP] == 1 &&
        sums.bishopColours[WHITE] != sums.bishopColours[BLACK] && sums.scale[WHITE] == 128 &&
        sums.scale[BLACK] == 128) {
        const int32_t s = sums.nonPawnMaterial[WHITE] + sums.nonPawnMaterial[BLACK] == 2 * BISHOP_VALUE ? 64 : 96;
        sums.scale[WHITE] = s;
        sums.scale[BLACK] = s;
    }
    scoreMg += diff(sums.stormScore) + TEMPO_MG;
    scoreEg += TEMPO_EG;

    // The scale of the side ahead in the endgame score applies: scoreEg 200 with scale 64 becomes
    // 100.
    scoreEg = scoreEg * (scoreEg > 0 ? sums.scale[stm] : sums.scale[xstm]) / 128;
    int32_t score = BlendPhases(scoreMg, scoreEg, sums.nonPawnMaterial[WHITE] + sums.nonPawnMaterial[BLACK]);
    if (score > SCORE_LIMIT) score = SCORE_LIMIT;
    if (score < -SCORE_LIMIT) score = -SCORE_LIMIT;
    return Finish(pos, score, evalTerms);
}

int32_t MoveMaterialGain(const cPosition* pos, cMove move) {
    const uint32_t side = pos->side;
    const uint32_t from = MoveFrom(move), to = MoveTo(move);
    const uint32_t captured = PieceCode(side ^ 1, MoveCaptured(move));
    const uint32_t mover = PieceCode(side, MoveMover(move));
    const int32_t capturedValue = KIND_VALUES[MoveCaptured(move)];
    // On a promotion the mover's square value at to is not added; instead the promoted piece's
    // value minus a pawn and its own square value are.
    int32_t gain = capturedValue - PIECE_SQUARE_TABLE[mover][from] + PIECE_SQUARE_TABLE[captured][to];
    if (MovePromotion(move) != 0) {
        const uint32_t promoted = PieceCode(side, MovePromotion(move));
        gain += KIND_VALUES[MovePromotion(move)] - PAWN_VALUE + PIECE_SQUARE_TABLE[promoted][to];
    } else {
        gain += PIECE_SQUARE_TABLE[mover][to];
    }
    return gain;
}
