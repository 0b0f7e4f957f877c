// The principal-variation search of the nodes below the root, with the
// per-node hook, the line copy and the draw test.
#include <algorithm>
#include <climits>

#include "eval/eval.h"
#include "search/search.h"

namespace {

// Marks a picked move that turned out illegal, so the history update after a
// cut-off passes over it. No ordering score comes near it.
constexpr int32_t ILLEGAL_PICK = INT32_MIN;

bool IsQuiet(cMove m) { return MoveCaptured(m) == 0 && MovePromotion(m) == 0; }

}  // namespace

void EnterNode(cPosition* position, cPly* stack, int32_t ply) {
    cSearchControl& sc = searchControl;
    sc.nodes += 1;
    sc.pollCounter += 1;
    if (sc.pollCounter >= sc.pollInterval) {
        searchHost.PollInput();
        CheckTime();
        sc.pollCounter = 0;
    } else if ((sc.nodes & (CLOCK_CHECK_NODES - 1)) == 0 && sc.pollPeriod != 0) {
        PollWhenDue();
    }
    cPly& r = stack[ply];
    r.recapture = 0;
    r.current = NO_MOVE;
    r.pv[ply] = NO_MOVE;
    if (!r.evalValid) {
        for (int32_t& t : r.evalTerms) t = 0;
    }
    r.reduced = 0;
    stack[ply + 1].pv[ply + 1] = NO_MOVE;
    cPly& grandchild = stack[ply + 2];
    grandchild.killer1 = NO_MOVE;
    grandchild.killer2 = NO_MOVE;
    grandchild.mateKiller = NO_MOVE;
    r.inCheck = position->checkers;
}

void UpdatePv(cPly* stack, int32_t ply) {
    constexpr int32_t last = static_cast<int32_t>(sizeof stack[0].pv / sizeof stack[0].pv[0]) - 1;
    cPly& r = stack[ply];
    const cPly& child = stack[ply + 1];
    r.pv[ply] = r.current;
    int32_t i = ply + 1;
    while (i < last && child.pv[i] != NO_MOVE) {
        r.pv[i] = child.pv[i];
        ++i;
    }
    r.pv[i] = NO_MOVE;
}

bool IsDraw(const cPosition* position) {
    const uint32_t fifty = position->fifty;
    if (fifty > 100) return true;
    if (fifty == 100 && !cBoard::IsInCheck(position)) return true;
    if (position->material[0] == 0 && position->material[1] == 0) return true;
    if (position->count[0][PAWN] == 0 && position->count[1][PAWN] == 0 &&
        position->material[0] + position->material[1] < ROOK_VALUE)
        return true;
    const uint32_t limit = std::min(position->plyIndex, fifty);
    for (uint32_t i = 2; i < limit; i += 2) {
        if (HistoryKey(position, position->plyIndex - i) == position->key) return true;
    }
    return false;
}

int32_t SearchNode(cPosition* position, cPly* stack, int32_t ply, int32_t alpha, int32_t beta,
                   int32_t depth, uint32_t nullAllowed) {
    cSearchControl& sc = searchControl;
    const cEngineParams& params = engineParams;
    const int32_t alpha0 = alpha;
    const int32_t beta0 = beta;
    const bool pvNode = beta - alpha > 1;
    cPly& r = stack[ply];
    const cPly& parent = stack[ply - 1];

    r.pv[ply] = NO_MOVE;
    EnterNode(position, stack, ply);
    if (sc.state == SEARCH_STOP) return 0;

    if (alpha > MATE - 1 - ply) return alpha;
    if (ply >= MAX_PLY) return MateScoreFromNode(Evaluate(position, r.evalTerms, r.exactEval), ply);
    if (depth < ONE_PLY) {
        sc.qsCheckNodes = 0;
        return Quiesce(position, stack, ply, alpha, beta, depth, ply);
    }
    if (IsDraw(position)) return 0;

    // Transposition table.
    uint32_t hashMove = 0;
    uint32_t mateThreat = 0;
    cHashTable::ProbeHash(position, alpha, beta, depth, hashMove, mateThreat, nullAllowed, ply);
    if (pvNode || (parent.reduced && alpha > alpha0)) {
        alpha = alpha0;
        beta = beta0;
    }
    if (alpha >= beta) {
        r.current = hashMove;
        return alpha;
    }
    cMove orderMove = hashMove != 0 ? hashMove : NO_MOVE;

    // A tablebase score counts from this node; the search counts from the root.
    if (!r.evalValid) {
        r.staticEval = MateScoreFromNode(Evaluate(position, r.evalTerms, r.exactEval), ply);
        r.evalValid = 1;
    }

    const uint32_t s = position->side;
    const uint32_t o = position->xside;
    const int32_t dKingOwn = r.evalTerms[s] - parent.evalTerms[s];
    const int32_t dKingOpp = r.evalTerms[o] - parent.evalTerms[o];
    const int32_t dPassedOpp = r.evalTerms[2 + o] - parent.evalTerms[2 + o];
    const int32_t dPassedOwn = r.evalTerms[2 + s] - parent.evalTerms[2 + s];
    const bool knowledge = (params.reduceOn & REDUCE_BY_KNOWLEDGE) != 0;

    // A reduced move that worsened the mover's king or passed pawns goes back
    // to its parent for a full-depth search.
    if (parent.reduced && knowledge &&
        (dKingOwn <= -128 || dPassedOpp >= 64 || dKingOpp >= 128 || dPassedOwn <= -64))
        return alpha;

    cUndo undo;

    // Null move.
    if (nullAllowed && position->checkers == 0 && !mateThreat && r.staticEval >= beta &&
        position->material[0] > 0 && position->material[1] > 0 && !cEndgame::IsPawnEnding(position) &&
        (position->count[s][PAWN] > 0 || position->material[s] > ROOK_VALUE) && !r.exactEval) {
        if (!pvNode && CanPruneStatically(position, stack, ply, depth, beta, dKingOwn)) return beta;

        const int32_t reduction = NullMoveReduction(position);
        cMoveMaker::MakeNullMove(position, &undo);
        r.current = NULL_MOVE;
        stack[ply + 1].moves = r.moves;
        stack[ply + 1].evalValid = 0;
        int32_t v = -SearchNode(position, stack, ply + 1, -beta, -beta + 1,
                                depth - (reduction + 1) * ONE_PLY, 0);
        cMoveMaker::UnmakeNullMove(position, &undo);

        if (v >= beta) {
            // Passing proves no mate: report a plain fail high instead.
            if (v >= MATE_BOUND) v = beta;
            if (depth < 7 * ONE_PLY || position->material[s] > QUEEN_VALUE + KNIGHT_VALUE) return v;
            const int32_t w = SearchNode(position, stack, ply, alpha, beta, depth - 6 * ONE_PLY, 0);
            if (w >= beta) return v;
        } else {
            if (v <= ply - (MATE - 2)) mateThreat = 1;
            r.threat = stack[ply + 1].current;
            if (parent.reduced && depth <= params.threatDepth &&
                IsMoveConnectedToThreat(position, parent.current, r.threat))
                return alpha;
        }
    }

    // Internal iterative deepening.
    if (orderMove == NO_MOVE &&
        ((pvNode && depth > 3 * ONE_PLY) || (depth > 6 * ONE_PLY && r.staticEval > alpha - 512))) {
        const int32_t v = SearchNode(position, stack, ply, alpha, beta, depth - 2 * ONE_PLY, 0);
        if (v >= std::max(beta, MATE_BOUND) || v < std::min(alpha, -MATE_BOUND)) return v;
        orderMove = r.pv[ply];
    }

    // Generation and ordering.
    if (position->checkers != 0) {
        stack[ply + 1].moves = cMoveGen::GenerateEvasions(position, r.moves);
        r.evasions = static_cast<uint32_t>(stack[ply + 1].moves - r.moves);
        if (r.evasions == 0) return ply - MATE;
    } else {
        stack[ply + 1].moves = cMoveGen::GenerateMoves(position, r.moves);
    }
    cMoveOrder::ScoreMoves(position, stack, ply, orderMove);

    if (knowledge && parent.reduced && r.recapture == 0 && r.staticEval <= alpha + PAWN_VALUE &&
        r.staticEval < -parent.staticEval)
        return alpha;

    // Futility.
    int32_t best = -INFINITE_SCORE;
    const bool futility =
        depth <= 3 * ONE_PLY &&
        (params.futilityMode == PRUNE_EVERYWHERE || (params.futilityMode == PRUNE_NON_PV && !pvNode)) &&
        position->checkers == 0 && r.staticEval > FUTILITY_EVAL_FLOOR && MovePromotion(position->lastMove) == 0 &&
        !mateThreat;
    const bool opening = position->material[0] + position->material[1] > OPENING_MATERIAL;
    const int32_t margin1 = opening ? params.futilityMargin1 : 2 * params.futilityMargin1;
    const int32_t margin2 = opening ? params.futilityMargin2 : 2 * params.futilityMargin2;

    cMoveEntry* cursor = r.moves;
    cMoveEntry* const end = stack[ply + 1].moves;
    int32_t n = 0;
    while (alpha < beta) {
        const cMove m = cMoveOrder::PickNextMove(cursor, end, n < 16);
        if (m == 0) break;
        if (!cMoveMaker::IsLegal(position, m)) {
            (cursor - 1)->score = ILLEGAL_PICK;
            continue;
        }
        n += 1;
        stack[ply + 1].threat = NO_MOVE;

        if (futility && !cMoveMaker::GivesCheck(position, m) &&
            !(MoveMover(m) == PAWN && relativeRank[s][MoveTo(m)] >= 5)) {
            const int32_t gain = MoveMaterialGain(position, m) + r.staticEval;
            if ((depth < 3 * ONE_PLY && gain < alpha - margin2) ||
                (depth < 2 * ONE_PLY && gain < alpha - margin1) ||
                (n >= 2 && CanPruneByHistory(position, m)))
                continue;
        }

        r.current = m;
        cMoveMaker::MakeMove(position, m, &undo);
        stack[ply + 1].evalValid = 0;
        const int32_t e = ExtendMove(position, r, mateThreat);
        const int32_t newDepth = depth + e - ONE_PLY;

        int32_t v;
        if (n == 1) {
            v = -SearchNode(position, stack, ply + 1, -beta, -alpha, newDepth, 1);
        } else {
            if (e == 0 && n >= 4 && depth >= 2 * ONE_PLY && CanReduceMove(position, pvNode, m)) {
                r.reduced = 1;
                v = -SearchNode(position, stack, ply + 1, -alpha - 1, -alpha, depth - 2 * ONE_PLY, 1);
                r.reduced = 0;
            } else {
                v = alpha + 1;
            }
            if (v > alpha) {
                v = -SearchNode(position, stack, ply + 1, -alpha - 1, -alpha, newDepth, 1);
                if (alpha < v && v < beta) v = -SearchNode(position, stack, ply + 1, -beta, -alpha, newDepth, 1);
            }
        }
        cMoveMaker::UnmakeMove(position, m, &undo);

        if (v > best) {
            best = v;
            if (v > alpha) {
                alpha = v;
                UpdatePv(stack, ply);
                if (v >= beta) UpdateKillersAndHistory(stack, ply, m, s, depth, v);
            }
        }
    }

    if (n == 0) return 0;
    if (sc.state == SEARCH_STOP) return 0;

    if (best >= beta) {
        const cMove cut = r.pv[ply];
        cHashTable::StoreHash(position, best, depth, cut, BOUND_LOWER, mateThreat, ply);
        if (IsQuiet(cut)) {
            RecordHistoryGood(position, cut);
            // The picks before the cut move stand in front of it in the list,
            // in picking order.
            for (const cMoveEntry* e = r.moves; e < cursor - 1; ++e) {
                if (e->score != ILLEGAL_PICK && IsQuiet(e->move)) RecordHistoryBad(position, e->move);
            }
        }
    } else if (alpha == alpha0) {
        cHashTable::StoreHash(position, best, depth, NULL_MOVE, BOUND_UPPER, mateThreat, ply);
    } else {
        cHashTable::StoreHash(position, best, depth, r.pv[ply], BOUND_EXACT, mateThreat, ply);
    }
    return alpha;
}
