// The quiescence search below the horizon, and the capture-threat test of
// the static null-move pruning.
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

}  // namespace

int32_t Quiesce(cPosition* position, cPly* stack, int32_t ply, int32_t alpha, int32_t beta,
                int32_t depth, int32_t checkPly) {
    cSearchControl& sc = searchControl;
    const cEngineParams& params = engineParams;
    const int32_t alpha0 = alpha;
    const int32_t beta0 = beta;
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

    uint32_t hashMove = 0;
    if (useHash) {
        uint32_t mateThreat = 0;
        uint32_t nullScratch = 1;
        cHashTable::ProbeHash(position, alpha, beta, 0, hashMove, mateThreat, nullScratch, ply);
        if (pvNode) {
            alpha = alpha0;
            beta = beta0;
        }
        if (alpha >= beta) {
            r.current = hashMove;
            return alpha;
        }
    }
    const cMove orderMove = hashMove != 0 ? hashMove : NO_MOVE;

    // A tablebase score counts from this node; the search counts from the root.
    if (!r.evalValid) {
        r.staticEval = MateScoreFromNode(Evaluate(position, r.evalTerms, r.exactEval), ply);
        r.evalValid = 1;
    }

    const uint32_t s = position->side;
    const bool inCheck = position->checkers != 0;
    int32_t best;
    if (inCheck) {
        stack[ply + 1].moves = cMoveGen::GenerateEvasions(position, r.moves);
        r.evasions = static_cast<uint32_t>(stack[ply + 1].moves - r.moves);
        if (r.evasions == 0) return ply - MATE;
        if (r.evasions == 1) checkPly += 2;
        best = -INFINITE_SCORE;
    } else {
        if (r.staticEval >= beta) return r.staticEval;
        if (r.staticEval > alpha) alpha = r.staticEval;
        stack[ply + 1].moves = cMoveGen::GenerateCaptures(position, r.moves);
        best = r.staticEval;
    }
    cMoveOrder::ScoreQuiescenceMoves(position, stack, ply, orderMove);

    const bool futility =
        (params.futilityMode == PRUNE_EVERYWHERE || (params.futilityMode == PRUNE_NON_PV && !pvNode)) &&
        r.staticEval > FUTILITY_EVAL_FLOOR && MovePromotion(position->lastMove) == 0 && position->material[s] != 0;
    int32_t margin;
    if (position->material[0] + position->material[1] > OPENING_MATERIAL)
        margin = params.futilityMargin0;
    else if (position->material[0] <= PAWN_VALUE || position->material[1] <= PAWN_VALUE)
        margin = QUEEN_VALUE;
    else
        margin = 2 * params.futilityMargin0;

    // A searched move's score raises best and perhaps alpha.
    auto Take = [&](int32_t v) {
        if (v > best) {
            best = v;
            if (v > alpha) {
                alpha = v;
                UpdatePv(stack, ply);
            }
        }
    };
    cMoveEntry* cursor = r.moves;
    cMoveEntry* end = stack[ply + 1].moves;
    int32_t searched = 0;
    while (alpha < beta) {
        const cMove m = cMoveOrder::PickNextMove(cursor, end, searched < 4);
        if (m == 0) break;
        if (futility && MoveMaterialGain(position, m) + r.staticEval < alpha - margin &&
            MovePromotion(m) == 0) {
            if (!(checksAllowed && alpha < CHECKS_ALPHA_LIMIT && cMoveMaker::GivesCheck(position, m))) continue;
        }
        if (!cMoveMaker::IsLegal(position, m)) continue;
        if (!inCheck && PIECE_VALUES[MoveMover(m)] > PIECE_VALUES[MoveCaptured(m)] &&
            StaticExchange(position, MoveFrom(m), MoveTo(m)) < 0)
            continue;
        searched += 1;
        Take(SearchQuiescenceMove(position, stack, ply, m, alpha, beta, depth, checkPly));
    }

    if (checksAllowed && alpha < CHECKS_ALPHA_LIMIT && alpha < beta && !inCheck) {
        stack[ply + 1].moves = cMoveGen::GenerateQuietChecks(position, r.moves);
        cMoveOrder::ScoreMoves(position, stack, ply, orderMove);
        cursor = r.moves;
        end = stack[ply + 1].moves;
        searched = 0;
        while (alpha < beta) {
            const cMove m = cMoveOrder::PickNextMove(cursor, end, searched < 4);
            if (m == 0) break;
            if (!cMoveMaker::IsLegal(position, m)) continue;
            if (StaticExchange(position, MoveFrom(m), MoveTo(m)) != 0) continue;
            searched += 1;
            Take(SearchQuiescenceMove(position, stack, ply, m, alpha, beta, depth, checkPly));
        }
    }

    if (sc.state == SEARCH_STOP) return 0;

    if (useHash) {
        if (best >= beta)
            cHashTable::StoreHash(position, best, 0, r.pv[ply], BOUND_LOWER, 0, ply);
        else if (alpha == alpha0)
            cHashTable::StoreHash(position, best, 0, NULL_MOVE, BOUND_UPPER, 0, ply);
        else
            cHashTable::StoreHash(position, best, 0, r.pv[ply], BOUND_EXACT, 0, ply);
    }
    return alpha;
}

bool HasCaptureThreat(const cPosition* position, uint32_t side, int32_t margin) {
    if (margin < 1) return true;
    const uint32_t other = side ^ 1;
    const uint8_t* board = position->board;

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
    auto eachPiece = [&](uint32_t kind, auto&& visit) {
        for (uint32_t sq = position->node[LIST_HEADER + PieceCode(side, kind)].next; sq < 120;
             sq = position->node[sq].next) {
            if (visit(static_cast<int32_t>(sq))) return true;
        }
        return false;
    };

    const uint32_t pawnCode = PieceCode(side, PAWN);
    if (eachPiece(PAWN, [&](int32_t sq) {
            if (relativeRank[side][sq] == 6) return true;
            for (const int8_t* d = DIRECTIONS[pawnCode]; *d != 0; ++d)
                if (wins(sq, sq + *d, PAWN_VALUE, true)) return true;
            return false;
        }))
        return true;

    const uint32_t knightCode = PieceCode(side, KNIGHT);
    if (eachPiece(KNIGHT, [&](int32_t sq) {
            for (const int8_t* d = DIRECTIONS[knightCode]; *d != 0; ++d)
                if (wins(sq, sq + *d, KNIGHT_VALUE, true)) return true;
            return false;
        }))
        return true;

    auto slider = [&](uint32_t kind, int32_t value, bool plainGain) {
        const uint32_t code = PieceCode(side, kind);
        return eachPiece(kind, [&](int32_t sq) {
            for (const int8_t* d = DIRECTIONS[code]; *d != 0; ++d) {
                int32_t t = sq + *d;
                while (board[t] == EMPTY) t += *d;
                if (wins(sq, t, value, plainGain)) return true;
            }
            return false;
        });
    };
    if (slider(BISHOP, BISHOP_VALUE, true) || slider(ROOK, ROOK_VALUE, true) || slider(QUEEN, 0, false)) return true;

    const int32_t king = static_cast<int32_t>(cBoard::KingSquare(position, side));
    for (const int8_t* d = KING_STEPS; *d != 0; ++d) {
        const int32_t t = king + *d;
        const uint32_t cell = board[t];
        if (ColourOf(cell) == other && PIECE_VALUES[cell] >= margin &&
            !cBoard::IsSquareAttacked(position, static_cast<uint32_t>(t), other))
            return true;
    }
    return false;
}
