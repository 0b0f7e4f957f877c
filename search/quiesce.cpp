// The quiescence search below the horizon, and the capture-threat test of
// the static null-move pruning.
#include <climits>

#include "eval/eval.h"
#include "search/search.h"

namespace {

// Quiet checks are tried only while alpha is below this score.
constexpr int32_t CHECKS_ALPHA_LIMIT = 2 * KNIGHT_VALUE;

// Plays m, searches the reply and takes it back; the score is the mover's.
int32_t SearchQuiescenceMove(cPosition* position, cPly* stack, int32_t ply, cMove m, int32_t alpha,
                             int32_t beta, int32_t depth, int32_t checkPly) {
    cUndo undo;
    stack[ply].current = m;
    cMoveMaker::MakeMove(position, m, &undo);
    stack[ply + 1].evalValid = 0;
    const int32_t v = -Quiesce(position, stack, ply + 1, -beta, -alpha, depth - ONE_PLY, checkPly);
    cMoveMaker::UnmakeMove(position, m, &undo);
    return v;
}

// A step's answer when the quiescence search goes on past it.
constexpr int32_t GO_ON = INT32_MIN;

// The steps are forced inline: the quiescence search runs at most nodes.
#define QS_STEP [[gnu::always_inline]] inline

// One quiescence node while its moves are searched: its window, the best
// score so far, and what decides which moves it tries.
struct cQsNode {
    cPosition* position;
    cPly* stack;
    int32_t ply;
    int32_t alpha;
    int32_t beta;
    int32_t best;
    int32_t depth;
    int32_t checkPly;
    bool inCheck;
    bool checksAllowed;
};

// The transposition table, probed at depth 0 (a PV node keeps its window).
// Returns the answer on a cut, GO_ON otherwise; hashMove gets the stored move.
QS_STEP int32_t ProbeQuiescenceHash(cQsNode& q, bool pvNode, uint32_t& hashMove) {
    const int32_t alpha0 = q.alpha;
    const int32_t beta0 = q.beta;
    uint32_t mateThreat = 0;
    uint32_t nullScratch = 1;
    cHashTable::ProbeHash(q.position, q.alpha, q.beta, 0, hashMove, mateThreat, nullScratch, q.ply);
    if (pvNode) {
        q.alpha = alpha0;
        q.beta = beta0;
    }
    if (q.alpha >= q.beta) {
        q.stack[q.ply].current = hashMove;
        return q.alpha;
    }
    return GO_ON;
}

// The moves of the node: in check the evasions (mated without one; a single
// one lets checks go two plies further), else the captures after the stand
// pat, which may answer for the node at once. GO_ON when the moves follow.
QS_STEP int32_t GenerateQuiescenceMoves(cQsNode& q) {
    cPly* stack = q.stack;
    cPly& r = stack[q.ply];
    if (q.inCheck) {
        stack[q.ply + 1].moves = cMoveGen::GenerateEvasions(q.position, r.moves);
        r.evasions = static_cast<uint32_t>(stack[q.ply + 1].moves - r.moves);
        if (r.evasions == 0) return q.ply - MATE;
        if (r.evasions == 1) q.checkPly += 2;
        q.best = -INFINITE_SCORE;
        return GO_ON;
    }
    if (r.staticEval >= q.beta) return r.staticEval;
    if (r.staticEval > q.alpha) q.alpha = r.staticEval;
    stack[q.ply + 1].moves = cMoveGen::GenerateCaptures(q.position, r.moves);
    q.best = r.staticEval;
    return GO_ON;
}

// Futility pruning of the node's captures: whether it is on (not far behind,
// after no promotion, with material to move) and its margin by the material
// on the board.
struct cQsFutility {
    bool on;
    int32_t margin;
};

QS_STEP cQsFutility QuiescenceFutilityOf(const cPosition* position, const cPly& r, bool pvNode) {
    const cEngineParams& params = engineParams;
    const bool on =
        (params.futilityMode == PRUNE_EVERYWHERE || (params.futilityMode == PRUNE_NON_PV && !pvNode)) &&
        r.staticEval > FUTILITY_EVAL_FLOOR && MovePromotion(position->lastMove) == 0 &&
        position->material[position->side] != 0;
    int32_t margin;
    if (position->material[0] + position->material[1] > OPENING_MATERIAL)
        margin = params.futilityMargin0;
    else if (position->material[0] <= PAWN_VALUE || position->material[1] <= PAWN_VALUE)
        margin = QUEEN_VALUE;
    else
        margin = 2 * params.futilityMargin0;
    return {on, margin};
}

// A searched move's score raises best and perhaps alpha.
QS_STEP void TakeScore(cQsNode& q, int32_t v) {
    if (v > q.best) {
        q.best = v;
        if (v > q.alpha) {
            q.alpha = v;
            UpdatePv(q.stack, q.ply);
        }
    }
}

// The generated moves, best first: futile ones skipped (in check credited
// with their gain and the margin) unless they give a check that may be tried,
// illegal ones and (out of check) losing captures too.
QS_STEP void SearchCaptures(cQsNode& q, const cQsFutility& futility) {
    cPosition* position = q.position;
    const int32_t staticEval = q.stack[q.ply].staticEval;
    cMoveEntry* cursor = q.stack[q.ply].moves;
    cMoveEntry* const end = q.stack[q.ply + 1].moves;
    int32_t searched = 0;
    while (q.alpha < q.beta) {
        const cMove m = cMoveOrder::PickNextMove(cursor, end, searched < 4);
        if (m == 0) break;
        const int32_t gain = MoveMaterialGain(position, m) + staticEval;
        if (futility.on && gain < q.alpha - futility.margin && MovePromotion(m) == 0) {
            // A futile move scores at most its gain and the margin. In check,
            // where no stand pat holds the node's score up, the skipped
            // evasion is credited with that, so a node whose searched
            // evasions were all mated never claims that mate while a skipped
            // one may escape it.
            if (!(q.checksAllowed && q.alpha < CHECKS_ALPHA_LIMIT && cMoveMaker::GivesCheck(position, m))) {
                if (q.inCheck && gain + futility.margin > q.best) q.best = gain + futility.margin;
                continue;
            }
        }
        PrefetchChildEntries(position, m);
        if (!cMoveMaker::IsLegal(position, m)) continue;
        if (!q.inCheck && PIECE_VALUES[MoveMover(m)] > PIECE_VALUES[MoveCaptured(m)] &&
            StaticExchange(position, MoveFrom(m), MoveTo(m)) < 0)
            continue;
        searched += 1;
        TakeScore(q, SearchQuiescenceMove(position, q.stack, q.ply, m, q.alpha, q.beta, q.depth, q.checkPly));
    }
}

// Quiet checks that lose nothing on their square, while checks are allowed
// and alpha is low enough, out of check.
QS_STEP void SearchQuietChecks(cQsNode& q, cMove orderMove) {
    if (!(q.checksAllowed && q.alpha < CHECKS_ALPHA_LIMIT && q.alpha < q.beta && !q.inCheck)) return;
    cPosition* position = q.position;
    cPly* stack = q.stack;
    cPly& r = stack[q.ply];
    stack[q.ply + 1].moves = cMoveGen::GenerateQuietChecks(position, r.moves);
    cMoveOrder::ScoreMoves(position, stack, q.ply, orderMove);
    cMoveEntry* cursor = r.moves;
    cMoveEntry* const end = stack[q.ply + 1].moves;
    int32_t searched = 0;
    while (q.alpha < q.beta) {
        const cMove m = cMoveOrder::PickNextMove(cursor, end, searched < 4);
        if (m == 0) break;
        PrefetchChildEntries(position, m);
        if (!cMoveMaker::IsLegal(position, m)) continue;
        if (StaticExchange(position, MoveFrom(m), MoveTo(m)) != 0) continue;
        searched += 1;
        TakeScore(q, SearchQuiescenceMove(position, stack, q.ply, m, q.alpha, q.beta, q.depth, q.checkPly));
    }
}

// The node's result into the transposition table at depth 0: a lower bound
// with the best move, an upper bound without a move when alpha never rose,
// else the exact score.
void StoreQuiescenceResult(const cQsNode& q, int32_t alpha0) {
    const cPly& r = q.stack[q.ply];
    if (q.best >= q.beta)
        cHashTable::StoreHash(q.position, q.best, 0, r.pv[q.ply], BOUND_LOWER, 0, q.ply);
    else if (q.alpha == alpha0)
        cHashTable::StoreHash(q.position, q.best, 0, NULL_MOVE, BOUND_UPPER, 0, q.ply);
    else
        cHashTable::StoreHash(q.position, q.best, 0, r.pv[q.ply], BOUND_EXACT, 0, q.ply);
}

#undef QS_STEP

}  // namespace

int32_t Quiesce(cPosition* position, cPly* stack, int32_t ply, int32_t alpha, int32_t beta,
                int32_t depth, int32_t checkPly) {
    cSearchControl& sc = searchControl;
    const cEngineParams& params = engineParams;
    const int32_t alpha0 = alpha;
    const bool pvNode = beta - alpha > 1;
    cPly& r = stack[ply];
    r.pv[ply] = NO_MOVE;
    EnterNode(position, stack, ply);
    if (sc.state == SEARCH_STOP) return 0;

    if (alpha > MATE - 1 - ply) return alpha;
    if (ply >= MAX_PLY) return MateScoreFromNode(Evaluate(position, r.evalTerms, r.exactEval), ply);
    if (IsDraw(position)) return 0;

    sc.qsCheckNodes += 1;
    const bool checksAllowed = ply <= checkPly && sc.qsCheckNodes < 400 &&
                               depth > -ONE_PLY * params.qsCheckPlies && alpha < CHECKS_ALPHA_LIMIT;
    const bool useHash = checksAllowed && params.qsHash != 0;
    cQsNode q = {position, stack, ply, alpha, beta, 0, depth, checkPly, position->checkers != 0, checksAllowed};

    uint32_t hashMove = 0;
    if (useHash) {
        const int32_t answer = ProbeQuiescenceHash(q, pvNode, hashMove);
        if (answer != GO_ON) return answer;
    }
    const cMove orderMove = hashMove != 0 ? hashMove : NO_MOVE;

    EvaluateNode(position, r, ply);
    const int32_t answer = GenerateQuiescenceMoves(q);
    if (answer != GO_ON) return answer;
    cMoveOrder::ScoreQuiescenceMoves(position, stack, ply, orderMove);

    SearchCaptures(q, QuiescenceFutilityOf(position, r, pvNode));
    SearchQuietChecks(q, orderMove);

    if (sc.state == SEARCH_STOP) return 0;
    if (useHash) StoreQuiescenceResult(q, alpha0);
    return q.alpha;
}

bool HasCaptureThreat(const cPosition* position, uint32_t side, int32_t margin) {
    if (margin < 1) return true;
    const uint32_t other = side ^ 1;
    const uint8_t* board = position->board;
    const uint64_t* own = position->pieceBits + PieceCode(side, 0);

    // A pawn a step from promotion is a threat whatever the margin.
    constexpr uint64_t SEVENTH_RANK[2] = {0x00ff000000000000, 0x000000000000ff00};
    if (own[PAWN] & SEVENTH_RANK[side]) return true;

    // The enemy pieces worth the margin. With none there is nothing to win;
    // a piece none of whose squares (the squares it steps to or the lines
    // through it) holds one is passed over.
    const uint64_t* enemy = position->pieceBits + PieceCode(other, 0);
    uint64_t targets = 0;
    for (uint32_t kind = PAWN; kind <= KING; ++kind)
        if (KIND_VALUES[kind] >= margin) targets |= enemy[kind];
    if (targets == 0) return false;

    // A target worth the margin that the attacker wins outright (its value
    // minus the attacker's) or by exchange.
    auto wins = [&](int32_t from, int32_t target, int32_t attackerValue, bool plainGain) {
        const uint32_t cell = board[target];
        if (ColourOf(cell) != other) return false;
        const int32_t value = PIECE_VALUES[cell];
        if (value < margin) return false;
        if (plainGain && value - attackerValue >= margin) return true;
        return StaticExchange(position, static_cast<uint32_t>(from), static_cast<uint32_t>(target)) >= margin;
    };
    auto eachPiece = [&](uint32_t kind, const uint64_t* reach, auto&& visit) {
        for (uint32_t sq = position->node[LIST_HEADER + PieceCode(side, kind)].next; sq < 120;
             sq = position->node[sq].next) {
            if ((reach[Square64(sq)] & targets) != 0 && visit(static_cast<int32_t>(sq))) return true;
        }
        return false;
    };

    const uint32_t pawnCode = PieceCode(side, PAWN);
    if (eachPiece(PAWN, pawnAttackSquares[other], [&](int32_t sq) {
            for (const int8_t* d = DIRECTIONS[pawnCode]; *d != 0; ++d)
                if (wins(sq, sq + *d, PAWN_VALUE, true)) return true;
            return false;
        }))
        return true;

    const uint32_t knightCode = PieceCode(side, KNIGHT);
    if (eachPiece(KNIGHT, knightSquares, [&](int32_t sq) {
            for (const int8_t* d = DIRECTIONS[knightCode]; *d != 0; ++d)
                if (wins(sq, sq + *d, KNIGHT_VALUE, true)) return true;
            return false;
        }))
        return true;

    auto slider = [&](uint32_t kind, const uint64_t* reach, int32_t value, bool plainGain) {
        const uint32_t code = PieceCode(side, kind);
        return eachPiece(kind, reach, [&](int32_t sq) {
            for (const int8_t* d = DIRECTIONS[code]; *d != 0; ++d) {
                const int32_t t = FirstOnLine(position->occupied, sq, *d);
                if (wins(sq, t, value, plainGain)) return true;  // OFF_LINE holds no piece
            }
            return false;
        });
    };
    if (slider(BISHOP, diagonalSquares, BISHOP_VALUE, true) || slider(ROOK, straightSquares, ROOK_VALUE, true) ||
        slider(QUEEN, queenSquares, 0, false))
        return true;

    const int32_t king = static_cast<int32_t>(cBoard::KingSquare(position, side));
    if (king >= 120 || (kingSquares[Square64(static_cast<uint32_t>(king))] & targets) == 0) return false;
    for (const int8_t* d = KING_STEPS; *d != 0; ++d) {
        const int32_t t = king + *d;
        const uint32_t cell = board[t];
        if (ColourOf(cell) == other && PIECE_VALUES[cell] >= margin &&
            !cBoard::IsSquareAttacked(position, static_cast<uint32_t>(t), other))
            return true;
    }
    return false;
}
