// Move ordering: scores for the node search and the quiescence search, the
// picker, killers, the history table and the reduction-history counters.
#include <cstring>
#include <utility>

#include "search/search.h"

cMoveOrder moveOrder;
// History scores per side (index 0 or 1) and per from/to pair; HistoryIndex yields 0..4095, so
// each side has one counter for every pair of the 64 squares.
uint32_t cHistoryTable[2][4096];
// One good/bad counter pair per piece code 1..14 and destination square, laid out as (code - 1) *
// 64 + destination.
cReductionCounts cReductionHistory[14 * 64];

namespace {

// Once any history entry reaches this value, every entry of both sides is halved, so the counters
// cannot wrap around.
constexpr uint32_t HISTORY_LIMIT = 89999997;

uint32_t HistoryIndex(cMove move) {
    // Example: a move from 64-square 12 to 28 gives 12 * 64 + 28 = 796.
    return Square64(MoveFrom(move)) * 64 + Square64(MoveTo(move));
}

// Reduction-history slot of the piece standing on square for a move to `to`;
// null when the square holds no piece.
cReductionCounts* ReductionSlot(const cPosition* position, uint32_t square, uint32_t to) {
    const uint32_t code = position->board[square];
    // Code 0 (an empty square) and any code above 14 give null, so the callers below either skip
    // the update or read 0.
    if (code < 1 || code > 14) return nullptr;
    return &cReductionHistory[(code - 1) * 64 + Square64(to)];
}

}  // namespace

// Scores the moves between this ply's list start and the next ply's start. The bands are the order
// move, the mate killer, queen promotions that do not lose material, captures graded by static
// exchange, this ply's killers, the killers from two plies up, and finally history.
void cMoveOrder::ScoreMoves(const cPosition* position, cPly* stack, int32_t ply, cMove orderMove) {
    cPly& r = stack[ply];
    const uint32_t prevTo = MoveTo(stack[ply - 1].current);
    const uint32_t orderBits = orderMove & HASH_MOVE_BITS;
    const uint32_t side = position->side;
    for (cMoveEntry* e = r.moves; e < stack[ply + 1].moves; ++e) {
        const cMove m = e->move;
        const uint32_t from = MoveFrom(m);
        const uint32_t to = MoveTo(m);
        const uint32_t captured = MoveCaptured(m);
        // Only the HASH_MOVE_BITS part is compared. The recapture flag is set when the order move
        // lands where the opponent just moved and wins material.
        if ((m & HASH_MOVE_BITS) == orderBits) {
            e->score = ORDER_HASH_MOVE;
            if (to == prevTo && StaticExchange(position, from, to) > 0) r.recapture = 1;
            continue;
        }
        if (m == r.mateKiller) {
            e->score = ORDER_MATE_KILLER;
            continue;
        }
        bool seeKnown = false;
        int32_t see = 0;
        // The exchange value computed here is reused by the capture branch, so a losing queen
        // promotion that also captures is not evaluated twice.
        if (MovePromotion(m) == QUEEN) {
            see = StaticExchange(position, from, to);
            seeKnown = true;
            if (see >= 0) {
                e->score = ORDER_GOOD_CAPTURE + static_cast<int32_t>(captured);
                continue;
            }
        }
        if (captured != 0) {
            if (!seeKnown) see = StaticExchange(position, from, to);
            // Example: a recapture on the previous move's square that gains 300 scores
            // ORDER_GOOD_CAPTURE + 300. A losing capture keeps its negative exchange value, which
            // places it below every quiet move scored from the unsigned history table.
            if (ply >= 1 && see >= 1 && to == prevTo) {
                e->score = ORDER_GOOD_CAPTURE + see;
                r.recapture = 1;
            } else if (see >= 0) {
                e->score = ORDER_CAPTURE + see;
            } else {
                e->score = see;
            }
            continue;
        }
        if (m == r.killer1) {
            e->score = ORDER_KILLER1;
        } else if (m == r.killer2) {
            e->score = ORDER_KILLER2;
        } else if (ply >= 2 && m == stack[ply - 2].killer1) {
            e->score = ORDER_KILLER1_UP;
        } else if (ply >= 2 && m == stack[ply - 2].killer2) {
            e->score = ORDER_KILLER2_UP;
        } else {
            e->score = static_cast<int32_t>(cHistoryTable[side][HistoryIndex(m)]);
        }
    }
}

void cMoveOrder::ScoreQuiescenceMoves(const cPosition* position, cPly* stack, int32_t ply,
                                      cMove orderMove) {
    cPly& r = stack[ply];
    // In check, the full ordering of ScoreMoves is used instead of the capture-only scores below.
    if (r.inCheck != 0) {
        ScoreMoves(position, stack, ply, orderMove);
        return;
    }
    const uint32_t orderBits = orderMove & HASH_MOVE_BITS;
    const uint32_t prevTo = ply > 0 ? MoveTo(stack[ply - 1].current) : 0;
    for (cMoveEntry* e = r.moves; e < stack[ply + 1].moves; ++e) {
        const cMove m = e->move;
        const uint32_t captured = MoveCaptured(m);
        const int32_t mover = static_cast<int32_t>(MoveMover(m));
        if ((m & HASH_MOVE_BITS) == orderBits) {
            e->score = 100000000;
        } else if (MovePromotion(m) == QUEEN &&
                   StaticExchange(position, MoveFrom(m), MoveTo(m)) >= 0) {
            e->score = 10000000 + static_cast<int32_t>(captured);
        } else if (captured != 0 && ply > 0 && MoveTo(m) == prevTo) {
            // Among recaptures and among equal victims, subtracting the mover's code puts the
            // cheaper attacker first.
            e->score = 10000000 - mover;
        } else if (captured != 0) {
            e->score = PIECE_VALUES[captured] + 9000000 - mover;
        } else {
            e->score = 0;
        }
    }
}

// With select set, this is one step of a selection sort. It swaps the first highest score above
// ORDER_PICK_FLOOR to the cursor, and returns 0 when no score passes the floor. Without select,
// moves come out in their stored order.
cMove cMoveOrder::PickNextMove(cMoveEntry*& cursor, cMoveEntry* end, bool select) {
    if (cursor >= end) return 0;
    if (select) {
        cMoveEntry* best = nullptr;
        int32_t bestScore = ORDER_PICK_FLOOR;
        for (cMoveEntry* e = cursor; e < end; ++e) {
            if (e->score > bestScore) {
                best = e;
                bestScore = e->score;
            }
        }
        if (best == nullptr) return 0;
        std::swap(*best, *cursor);
    }
    return (cursor++)->move;
}

void UpdateKillersAndHistory(cPly* stack, int32_t ply, cMove move, uint32_t side, int32_t depth,
                             int32_t score) {
    cPly& r = stack[ply];
    // Captures and promotions leave both history and the killers untouched.
    if (MoveCaptured(move) == 0 && MovePromotion(move) == 0) {
        uint32_t& h = cHistoryTable[side & 1][HistoryIndex(move)];
        h += static_cast<uint32_t>(depth > 0 ? depth : 0);
        if (h >= HISTORY_LIMIT) {
            for (auto& colour : cHistoryTable)
                for (uint32_t& v : colour) v >>= 1;
        }
        // A move already in killer1 leaves both slots as they are; any other move pushes killer1
        // down into killer2.
        if (move != r.killer1) {
            r.killer2 = r.killer1;
            r.killer1 = move;
        }
    }
    // Example: at ply 3, only a score of exactly MATE - 4 records the mate killer.
    if (score == MATE - 1 - ply) r.mateKiller = move;
}

void RecordHistoryGood(const cPosition* position, cMove move) {
    // Looks up the piece on the from square, so this must be called while the move is not yet made
    // on the board.
    if (cReductionCounts* slot = ReductionSlot(position, MoveFrom(move), MoveTo(move))) slot->good += 1;
}

void RecordHistoryBad(const cPosition* position, cMove move) {
    if (cReductionCounts* slot = ReductionSlot(position, MoveFrom(move), MoveTo(move))) slot->bad += 1;
}

uint32_t GetHistoryGood(const cPosition* position, cMove move) {
    const cReductionCounts* slot = ReductionSlot(position, MoveTo(move), MoveTo(move));
    return slot != nullptr ? slot->good : 0;
}

uint32_t GetHistoryBad(const cPosition* position, cMove move) {
    const cReductionCounts* slot = ReductionSlot(position, MoveTo(move), MoveTo(move));
    return slot != nullptr ? slot->bad : 0;
}

void ClearHistoryCounters() { std::memset(cReductionHistory, 0, sizeof cReductionHistory); }
