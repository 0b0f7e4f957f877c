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

namespace {

// Whether the side to move, in check, has a move out of it. Asked only past
// the fifty-move count, so its list lives on this frame alone.
[[gnu::noinline]] bool HasEvasion(const cPosition* position) {
    cMoveEntry moves[MAX_MOVES];
    return cMoveGen::GenerateEvasions(const_cast<cPosition*>(position), moves) != moves;
}

}  // namespace

bool IsDraw(const cPosition* position) {
    const uint32_t fifty = position->fifty;
    // A mate given on the move that reaches the count ends the game first.
    if (fifty > 100) return !cBoard::IsInCheck(position) || HasEvasion(position);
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

uint64_t GuessChildKey(const cPosition* position, cMove move) {
    const uint32_t from = MoveFrom(move), to = MoveTo(move);
    const uint32_t piece = position->board[from];
    if (piece == 0 || piece >= EMPTY) return position->key;
    const uint32_t promotion = MovePromotion(move);
    const uint32_t placed = promotion != 0 ? PieceCode(position->side, promotion) : piece;
    uint64_t key = position->key ^ zobristSide ^ zobristEnPassant[Square64(position->epSquare)] ^
                   zobristPiece[piece - 1][Square64(from)] ^ zobristPiece[placed - 1][Square64(to)];
    const uint32_t captured = position->board[to];
    if (captured != 0 && captured < EMPTY) key ^= zobristPiece[captured - 1][Square64(to)];
    if (MoveIsEnPassant(move)) {
        const uint32_t pawnSquare = static_cast<uint32_t>(static_cast<int32_t>(to) - PAWN_PUSH[position->side]);
        key ^= zobristPiece[PieceCode(position->xside, PAWN) - 1][Square64(pawnSquare)];
    }
    return key;
}

void PrefetchChildEntries(const cPosition* position, cMove move) {
    const uint64_t key = GuessChildKey(position, move);
    cHashTable::PrefetchBucket(key);
    PrefetchEvalCache(key);
}

namespace {

// A step's answer when the node search goes on past it. No score comes near it.
constexpr int32_t GO_ON = INT32_MIN;

// The steps that run once per move are forced inline: the node search is
// the engine's hottest code.
#define NODE_STEP [[gnu::always_inline]] inline

// How the move into this node changed the evaluation's king safety and passed
// pawns, the side to move's (own) and the other side's (opp).
struct cEvalChange {
    int32_t kingOwn;
    int32_t kingOpp;
    int32_t passedOpp;
    int32_t passedOwn;
};

NODE_STEP cEvalChange EvalChangeOf(const cPly& r, const cPly& parent, uint32_t s, uint32_t o) {
    return {r.evalTerms[s] - parent.evalTerms[s], r.evalTerms[o] - parent.evalTerms[o],
            r.evalTerms[2 + o] - parent.evalTerms[2 + o], r.evalTerms[2 + s] - parent.evalTerms[2 + s]};
}

// A reduced move that clearly worsened the king safety or passed pawns of the
// side to move here (the mover's opponent), or bettered the mover's, goes
// back to its parent for a full-depth search.
NODE_STEP bool WorsenedByReducedMove(const cEvalChange& d) {
    return d.kingOwn <= -128 || d.passedOpp >= 64 || d.kingOpp >= 128 || d.passedOwn <= -64;
}

// The null move is tried out of check without a known mate threat, with the
// static score at beta or above, pieces besides pawns on the board, a pawn or
// more than a rook for the side to move, and no exact tablebase score.
NODE_STEP bool NullMoveAllowed(const cPosition* position, const cPly& r, uint32_t nullAllowed,
                               uint32_t mateThreat, int32_t beta) {
    const uint32_t s = position->side;
    return nullAllowed && position->checkers == 0 && !mateThreat && r.staticEval >= beta &&
           position->material[0] > 0 && position->material[1] > 0 && !cEndgame::IsPawnEnding(position) &&
           (position->count[s][PAWN] > 0 || position->material[s] > ROOK_VALUE) && !r.exactEval;
}

// Static null-move pruning, then the null move: a fail high answers for the
// node (checked by a shallower search when deep with much material left); a
// fail low may show a mate threat, or a threat connected to the reduced move
// into the node, which goes back to its parent. GO_ON when the node goes on.
int32_t SearchNullMove(cPosition* position, cPly* stack, int32_t ply, int32_t alpha, int32_t beta,
                       int32_t depth, bool pvNode, int32_t dKingOwn, uint32_t& mateThreat) {
    cPly& r = stack[ply];
    const cPly& parent = stack[ply - 1];
    const uint32_t s = position->side;
    if (!pvNode && CanPruneStatically(position, stack, ply, depth, beta, dKingOwn)) return beta;

    const int32_t reduction = NullMoveReduction(position);
    cUndo undo;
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
        if (parent.reduced && depth <= engineParams.threatDepth &&
            IsMoveConnectedToThreat(position, parent.current, r.threat))
            return alpha;
    }
    return GO_ON;
}

// Internal iterative deepening: without a move to try first, a shallower
// search of the node finds one (orderMove). A mate score found there answers
// for the node; GO_ON otherwise.
int32_t DeepenForOrderMove(cPosition* position, cPly* stack, int32_t ply, int32_t alpha, int32_t beta,
                           int32_t depth, bool pvNode, cMove& orderMove) {
    const cPly& r = stack[ply];
    if (orderMove != NO_MOVE ||
        !((pvNode && depth > 3 * ONE_PLY) || (depth > 6 * ONE_PLY && r.staticEval > alpha - 512)))
        return GO_ON;
    const int32_t v = SearchNode(position, stack, ply, alpha, beta, depth - 2 * ONE_PLY, 0);
    if (v >= std::max(beta, MATE_BOUND) || v < std::min(alpha, -MATE_BOUND)) return v;
    orderMove = r.pv[ply];
    return GO_ON;
}

// The node's moves after the previous ply's list: the evasions in check,
// else the pseudo-legal moves. False when in check without an evasion.
NODE_STEP bool GenerateNodeMoves(cPosition* position, cPly* stack, int32_t ply) {
    cPly& r = stack[ply];
    if (position->checkers != 0) {
        stack[ply + 1].moves = cMoveGen::GenerateEvasions(position, r.moves);
        r.evasions = static_cast<uint32_t>(stack[ply + 1].moves - r.moves);
        return r.evasions != 0;
    }
    stack[ply + 1].moves = cMoveGen::GenerateMoves(position, r.moves);
    return true;
}

// Futility pruning of the node's moves: whether it is on (near the horizon,
// out of check, not far behind, after no promotion, without a mate threat),
// and its margins, doubled once the opening material is gone.
struct cFutility {
    bool on;
    int32_t margin1;
    int32_t margin2;
};

NODE_STEP cFutility FutilityOf(const cPosition* position, const cPly& r, int32_t depth, bool pvNode,
                               uint32_t mateThreat) {
    const cEngineParams& params = engineParams;
    const bool on =
        depth <= 3 * ONE_PLY &&
        (params.futilityMode == PRUNE_EVERYWHERE || (params.futilityMode == PRUNE_NON_PV && !pvNode)) &&
        position->checkers == 0 && r.staticEval > FUTILITY_EVAL_FLOOR && MovePromotion(position->lastMove) == 0 &&
        !mateThreat;
    const bool opening = position->material[0] + position->material[1] > OPENING_MATERIAL;
    return {on, opening ? params.futilityMargin1 : 2 * params.futilityMargin1,
            opening ? params.futilityMargin2 : 2 * params.futilityMargin2};
}

// Marks a move that SkippedMoveScore leaves to be searched. No score comes
// near it.
constexpr int32_t SEARCH_MOVE = INT32_MIN;

// Whether the n-th legal move m is skipped, and the score it is credited
// with: a move without a check or a pawn push to the sixth rank or beyond
// whose material gain leaves the static score a margin below alpha scores at
// most that gain and margin, still below alpha; a move whose history says it
// fails is skipped only once the node holds a score above a mate against it
// (best), and adds nothing. So a node whose searched moves were all mated
// never claims that mate for itself while a skipped move may escape it.
NODE_STEP int32_t SkippedMoveScore(const cPosition* position, const cPly& r, const cFutility& futility, cMove m,
                                   int32_t depth, int32_t alpha, int32_t n, int32_t best) {
    if (!futility.on || cMoveMaker::GivesCheck(position, m) ||
        (MoveMover(m) == PAWN && relativeRank[position->side][MoveTo(m)] >= 5))
        return SEARCH_MOVE;
    const int32_t gain = MoveMaterialGain(position, m) + r.staticEval;
    if (depth < 3 * ONE_PLY && gain < alpha - futility.margin2) return gain + futility.margin2;
    if (depth < 2 * ONE_PLY && gain < alpha - futility.margin1) return gain + futility.margin1;
    if (n >= 2 && best > -MATE_BOUND && CanPruneByHistory(position, m)) return best;
    return SEARCH_MOVE;
}

// Plays the n-th legal move m and searches it: the first with the full
// window; the others with a null window, reduced first where the rules allow,
// and with the full window when they land inside it. The score is the mover's.
NODE_STEP int32_t SearchNodeMove(cPosition* position, cPly* stack, int32_t ply, cMove m, int32_t alpha,
                                 int32_t beta, int32_t depth, int32_t n, bool pvNode, uint32_t mateThreat) {
    cPly& r = stack[ply];
    cUndo undo;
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
    return v;
}

// The node's result into the transposition table: a lower bound with the
// cut move (whose history is credited, and that of the quiet moves picked
// before it, the entries in front of its own, cutEntry, debited), an upper
// bound without a move when alpha never rose, else the exact score with the
// line's first move.
void StoreNodeResult(cPosition* position, const cPly& r, int32_t ply, int32_t best, int32_t alpha,
                     int32_t alpha0, int32_t beta, int32_t depth, const cMoveEntry* cutEntry,
                     uint32_t mateThreat) {
    if (best >= beta) {
        const cMove cut = r.pv[ply];
        cHashTable::StoreHash(position, best, depth, cut, BOUND_LOWER, mateThreat, ply);
        if (IsQuiet(cut)) {
            RecordHistoryGood(position, cut);
            // The picks before the cut move stand in front of it in the list,
            // in picking order.
            for (const cMoveEntry* e = r.moves; e < cutEntry; ++e) {
                if (e->score != ILLEGAL_PICK && IsQuiet(e->move)) RecordHistoryBad(position, e->move);
            }
        }
    } else if (alpha == alpha0) {
        cHashTable::StoreHash(position, best, depth, NULL_MOVE, BOUND_UPPER, mateThreat, ply);
    } else {
        cHashTable::StoreHash(position, best, depth, r.pv[ply], BOUND_EXACT, mateThreat, ply);
    }
}

#undef NODE_STEP

}  // namespace

int32_t SearchNode(cPosition* position, cPly* stack, int32_t ply, int32_t alpha, int32_t beta,
                   int32_t depth, uint32_t nullAllowed) {
    cSearchControl& sc = searchControl;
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

    EvaluateNode(position, r, ply);
    const uint32_t s = position->side;
    const cEvalChange change = EvalChangeOf(r, parent, s, position->xside);
    const bool knowledge = (engineParams.reduceOn & REDUCE_BY_KNOWLEDGE) != 0;
    if (parent.reduced && knowledge && WorsenedByReducedMove(change)) return alpha;

    if (NullMoveAllowed(position, r, nullAllowed, mateThreat, beta)) {
        const int32_t v = SearchNullMove(position, stack, ply, alpha, beta, depth, pvNode, change.kingOwn, mateThreat);
        if (v != GO_ON) return v;
    }
    const int32_t deepened = DeepenForOrderMove(position, stack, ply, alpha, beta, depth, pvNode, orderMove);
    if (deepened != GO_ON) return deepened;

    if (!GenerateNodeMoves(position, stack, ply)) return ply - MATE;
    cMoveOrder::ScoreMoves(position, stack, ply, orderMove);

    // A reduced move into a node without a winning recapture, whose static
    // score stands near or below alpha and below the parent's, goes back to
    // its parent as well.
    if (knowledge && parent.reduced && r.recapture == 0 && r.staticEval <= alpha + PAWN_VALUE &&
        r.staticEval < -parent.staticEval)
        return alpha;

    int32_t best = -INFINITE_SCORE;
    const cFutility futility = FutilityOf(position, r, depth, pvNode, mateThreat);
    cMoveEntry* cursor = r.moves;
    cMoveEntry* const end = stack[ply + 1].moves;
    int32_t n = 0;
    // From the second searched move on, the node will likely search them
    // all: the move after the one being searched is picked before its search
    // (the picks do not depend on it), so its child's entries load a whole
    // subtree ahead. picked is the list entry of the move in hand.
    bool pickedAhead = false;
    cMove ahead = 0;
    cMoveEntry* picked = nullptr;
    while (alpha < beta) {
        const cMove m = pickedAhead ? ahead : cMoveOrder::PickNextMove(cursor, end, n < 16);
        pickedAhead = false;
        if (m == 0) break;
        picked = cursor - 1;
        if (!cMoveMaker::IsLegal(position, m)) {
            picked->score = ILLEGAL_PICK;
            continue;
        }
        n += 1;
        PrefetchChildEntries(position, m);
        stack[ply + 1].threat = NO_MOVE;
        const int32_t skipped = SkippedMoveScore(position, r, futility, m, depth, alpha, n, best);
        if (skipped != SEARCH_MOVE) {
            best = std::max(best, skipped);
            continue;
        }

        if (n >= 2) {
            ahead = cMoveOrder::PickNextMove(cursor, end, n < 16);
            pickedAhead = true;
            if (ahead != 0) PrefetchChildEntries(position, ahead);
        }
        const int32_t v = SearchNodeMove(position, stack, ply, m, alpha, beta, depth, n, pvNode, mateThreat);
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
    StoreNodeResult(position, r, ply, best, alpha, alpha0, beta, depth, picked, mateThreat);
    return alpha;
}
