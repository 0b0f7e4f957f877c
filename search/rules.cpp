// The small rules the node search asks about a move or a node: extensions,
// late-move reductions, history pruning, static null-move pruning, the
// null-move reduction and whether a threat is connected to the last move.
#include <algorithm>
#include <cstdlib>

#include "eval/eval.h"
#include "search/search.h"

int32_t ExtendMove(const cPosition* position, cPly& record, uint32_t mateThreat) {
    const cEngineParams& p = engineParams;
    const cMove m = record.current;
    int32_t e = 0;
    if (position->checkers != 0) e += p.checkExtension;
    if (record.inCheck != 0) {
        if (record.evasions == 1) e += p.oneReplyExtension;
        if (record.evasions == 2) e += p.twoRepliesExtension;
    }
    if (mateThreat) e += p.mateThreatExtension;
    if (MoveMover(m) == PAWN && relativeRank[position->xside][MoveTo(m)] == 6) e += p.pawnOn7thExtension;

    const uint32_t captured = MoveCaptured(m);
    if (captured >= KNIGHT && captured <= QUEEN && cEndgame::IsPawnEnding(position) &&
        record.exactEval == 0) {
        // Going into a pawn ending: look deeper, beyond the usual cap.
        e = captured == ROOK ? 90 : captured == QUEEN ? 150 : 60;
    } else {
        e = std::min(e, ONE_PLY);
    }
    record.extension = e;
    return e;
}

bool CanReduceMove(const cPosition* position, bool pvNode, cMove move) {
    const cEngineParams& p = engineParams;
    if (p.lmrMode == PRUNE_OFF) return false;
    if (p.lmrMode == PRUNE_NON_PV && pvNode) return false;
    if (MovePromotion(move) != 0 || MoveCaptured(move) != 0) return false;
    if (MoveMover(move) == PAWN &&
        cPawnHash::IsPassedPawn(position, static_cast<int32_t>(MoveTo(move)),
                                static_cast<int32_t>(position->xside)))
        return false;
    const uint64_t good = GetHistoryGood(position, move);
    const uint64_t bad = GetHistoryBad(position, move);
    if (p.reduceOn == REDUCE_BY_HISTORY && good > 2 * bad) return false;
    if (p.reduceOn == (REDUCE_BY_KNOWLEDGE | REDUCE_BY_HISTORY) && good > 4 * bad) return false;
    return true;
}

bool CanPruneByHistory(const cPosition* position, cMove move) {
    if (engineParams.lmrMode == PRUNE_OFF) return false;
    if (MovePromotion(move) != 0 || MoveCaptured(move) != 0) return false;
    const uint32_t from = MoveFrom(move);
    const uint32_t to = MoveTo(move);
    if (MoveMover(move) == PAWN &&
        cPawnHash::IsPassedPawn(position, static_cast<int32_t>(to), static_cast<int32_t>(position->side)))
        return false;
    const uint32_t code = position->board[from];
    if (code < 1 || code > 14) return false;
    const cReductionCounts& c = cReductionHistory[(code - 1) * 64 + Square64(to)];
    return 4 * uint64_t(c.good) < c.bad;
}

bool CanPruneStatically(const cPosition* position, cPly* stack, int32_t ply, int32_t depth,
                        int32_t beta, int32_t dKingOwn) {
    const cEngineParams& p = engineParams;
    if (p.nullMoveOn == 0) return false;
    const int32_t margin = depth <= ONE_PLY ? 40 : depth + 40;
    const int32_t v = stack[ply].staticEval - beta - margin;
    if (v <= 0) return false;
    if (depth > p.staticPruningDepth || ply < 5 || dKingOwn <= -50) return false;
    if (stack[ply - 1].extension != 0 || stack[ply - 2].extension != 0) return false;
    if (HasCaptureThreat(position, position->xside, v)) return false;
    return true;
}

int32_t NullMoveReduction(const cPosition* position) {
    const int32_t nonPawn = position->material[0] + position->material[1] -
                            PAWN_VALUE * static_cast<int32_t>(position->count[0][PAWN] + position->count[1][PAWN]);
    return nonPawn > 2 * QUEEN_VALUE ? engineParams.nullReductionMg : engineParams.nullReductionEg;
}

namespace {

// From `from` along step over empty cells (skipping `ignore`); true when the
// walk arrives at target.
bool WalkReaches(const cPosition* position, int32_t from, int32_t step, int32_t target,
                 int32_t ignore) {
    if (step == 0) return false;
    int32_t sq = from + step;
    while (sq != target) {
        if (!OnBoard(sq)) return false;
        if (position->board[sq] != EMPTY && sq != ignore) return false;
        sq += step;
    }
    return true;
}

// First cell that is not empty, walking from `from` along step.
int32_t WalkToPiece(const cPosition* position, int32_t from, int32_t step) {
    int32_t sq = from + step;
    while (position->board[sq] == EMPTY) sq += step;
    return sq;
}

}  // namespace

bool IsMoveConnectedToThreat(const cPosition* position, cMove move, cMove threat) {
    if (threat == NO_MOVE || threat == NULL_MOVE) return false;
    if (move == NO_MOVE || move == NULL_MOVE) return false;
    const int32_t mFrom = static_cast<int32_t>(MoveFrom(move));
    const int32_t mTo = static_cast<int32_t>(MoveTo(move));
    const int32_t tFrom = static_cast<int32_t>(MoveFrom(threat));
    const int32_t tTo = static_cast<int32_t>(MoveTo(threat));

    // The piece that just moved makes the threat.
    if (tFrom == mTo) return true;
    // The threat goes to the square the move left.
    if (tTo == mFrom) return true;
    // The move opened the threatening slider's line.
    if (SLIDER[MoveMover(threat)] != 0 &&
        std::abs(AttackEntry(mFrom - tTo).step) == std::abs(AttackEntry(tFrom - tTo).step) &&
        (mFrom - tTo) * (mFrom - tFrom) < 0)
        return true;

    // The moved piece defends the threatened square (the threatening piece no
    // longer stands in the way once it has moved).
    const uint32_t piece = position->board[mTo];
    const cAttackEntry& defend = AttackEntry(mTo - tTo);
    if ((defend.mask & TYPE_MASK[piece]) != 0) {
        if (SLIDER[piece] == 0) return true;
        if (WalkReaches(position, mTo, defend.step, tTo, tFrom)) return true;
    }
    if (SLIDER[piece] == 0) return false;

    // The threat uncovers an attack of the moved slider on the king.
    const int32_t king = static_cast<int32_t>(cBoard::KingSquare(position, position->side));
    const int32_t d = AttackEntry(tFrom - king).step;
    if (d == 0) return false;
    const cAttackEntry& toKing = AttackEntry(mTo - king);
    return (toKing.mask & TYPE_MASK[piece]) != 0 && toKing.step == d &&
           AttackEntry(tTo - king).step != d && WalkToPiece(position, tFrom, d) == king &&
           WalkToPiece(position, tFrom, -d) == mTo;
}
