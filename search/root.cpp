// Iterative deepening at the root: the root move list, its ordering between
// iterations and the progress lines (the end-of-iteration rules are with the
// other time rules in control.cpp).
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "eval/eval.h"
#include "search/search.h"
#include "tablebase/tablebase.h"

cRootMoveList rootMoves;

namespace {

// The running search's own storage: its copy of the position, the stack and
// the move buffer shared by all plies. Sized for the deepest search.
cPosition searchPosition;
cPly searchStack[STACK_SIZE];
cMoveEntry moveBuffer[MOVE_BUFFER_SIZE];
uint32_t bestMoveChanges[MAX_PLY + 2];

constexpr uint32_t PV_LAST = sizeof searchStack[0].pv / sizeof searchStack[0].pv[0] - 1;

void ResetStack(cPly* stack) {
    std::memset(stack, 0, sizeof(cPly) * STACK_SIZE);
    for (uint32_t i = 0; i < STACK_SIZE; ++i) {
        cPly& r = stack[i];
        r.killer1 = r.killer2 = r.mateKiller = NO_MOVE;
        r.current = NO_MOVE;
        r.threat = NO_MOVE;
        for (uint32_t& m : r.pv) m = NO_MOVE;
    }
}

bool InList(const cMoveEntry* begin, const cMoveEntry* end, cMove move) {
    for (const cMoveEntry* e = begin; e < end; ++e)
        if (e->move == move) return true;
    return false;
}

}  // namespace

void SaveBestLine(const uint32_t* line) {
    cSearchControl& sc = searchControl;
    uint32_t i = 0;
    while (i < 63 && line[i] != NO_MOVE) {
        sc.bestLine[i] = line[i];
        ++i;
    }
    sc.bestLine[i] = NO_MOVE;
    sc.bestMove = sc.bestLine[0];
    sc.ponderMove = i > 0 ? sc.bestLine[1] : NO_MOVE;
}

void AddRootMove(cPosition* position, cPly* stack, cMove move, cRootMoveList* list) {
    if (list->count >= MAX_ROOT_MOVES) return;
    // Only moves of the position's own list: in check that list holds the
    // legal evasions, otherwise the pseudo-legal moves the pin test judges.
    if (!InList(stack[0].moves, stack[1].moves, move)) return;
    if (!cMoveMaker::IsLegal(position, move)) return;

    cRootMove& r = list->entries[list->count];
    std::memset(&r, 0, sizeof r);
    r.move = move;
    r.pv[0] = move;
    r.pv[1] = NO_MOVE;
    stack[0].current = move;
    stack[1].evalValid = 0;
    cUndo undo;
    cMoveMaker::MakeMove(position, move, &undo);
    r.initialScore = -Quiesce(position, stack, 1, -INFINITE_SCORE, INFINITE_SCORE, 0, 0);
    r.score = -INFINITE_SCORE;
    cMoveMaker::UnmakeMove(position, move, &undo);
    list->count += 1;
}

int32_t CompareRootMovesEarly(const cRootMove* a, const cRootMove* b) {
    const uint32_t best = searchControl.bestLine[0];
    const bool aBest = a->move == best;
    const bool bBest = b->move == best;
    if (aBest != bBest) return aBest ? -1 : 1;
    if (a->initialScore != b->initialScore) return a->initialScore > b->initialScore ? -1 : 1;
    return 0;
}

int32_t CompareRootMovesDeep(const cRootMove* a, const cRootMove* b) {
    // Exact results rank by the iteration that found them, above every move
    // without one (those failed low and carry the lowest score).
    const int64_t aRank = a->bound == BOUND_EXACT ? int64_t(a->depth) : -1;
    const int64_t bRank = b->bound == BOUND_EXACT ? int64_t(b->depth) : -1;
    if (aRank != bRank) return aRank > bRank ? -1 : 1;
    if (a->score != b->score) return a->score > b->score ? -1 : 1;
    if (a->lastNodes != b->lastNodes) return a->lastNodes > b->lastNodes ? -1 : 1;
    return 0;
}

void SortRootMoves(cRootMoveList* list, int32_t iteration) {
    static cRootMove sorted[MAX_ROOT_MOVES];
    uint16_t order[MAX_ROOT_MOVES];
    const uint32_t count = std::min(list->count, MAX_ROOT_MOVES);
    auto compare = iteration <= 2 ? CompareRootMovesEarly : CompareRootMovesDeep;
    // Insertion sort of indexes: stable, so equal moves keep their order.
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t j = i;
        while (j > 0 && compare(&list->entries[i], &list->entries[order[j - 1]]) < 0) {
            order[j] = order[j - 1];
            --j;
        }
        order[j] = static_cast<uint16_t>(i);
    }
    for (uint32_t i = 0; i < count; ++i) sorted[i] = list->entries[order[i]];
    std::copy(sorted, sorted + count, list->entries);

    list->cursor = 0;
    searchControl.bestLine[0] = count > 0 ? list->entries[0].move : NO_MOVE;
    searchControl.bestLine[1] = NO_MOVE;
}

cMove FindEasyMove(const cRootMoveList* list) {
    if (list->count == 0) return 0;
    const int32_t s = list->entries[0].initialScore;
    for (uint32_t i = 1; i < list->count; ++i)
        if (list->entries[i].initialScore >= s - PAWN_VALUE) return 0;
    return list->entries[0].move;
}

cMove NextRootMove(cRootMoveList* list) {
    if (list->cursor >= list->count) return 0;
    return list->entries[list->cursor++].move;
}

void AddRootMoveNodes(uint64_t nodes, cRootMoveList* list) {
    if (list->cursor == 0) return;
    cRootMove& r = list->entries[list->cursor - 1];
    r.lastNodes = nodes;
    r.totalNodes += nodes;
}

namespace {

// A fresh start for the search's own storage: the hash age, the tablebase
// counters, the copy of the game position, history, stack and the counts of
// best-move changes.
void PrepareRootSearch(cPosition* position, cPly* stack, const cPosition* gamePosition) {
    cHashTable::StartHashSearch();
    nalimov.ClearStats();
    cBoard::CopyPosition(position, gamePosition);
    std::memset(cHistoryTable, 0, sizeof cHistoryTable);
    ResetStack(stack);
    std::memset(bestMoveChanges, 0, sizeof bestMoveChanges);
}

// The root's move list in the shared buffer: the evasions in check, else
// the pseudo-legal moves.
void GenerateRootMoves(cPosition* position, cPly* stack) {
    stack[0].moves = moveBuffer;
    stack[0].inCheck = position->checkers;
    if (position->checkers != 0) {
        stack[1].moves = cMoveGen::GenerateEvasions(position, stack[0].moves);
        stack[0].evasions = static_cast<uint32_t>(stack[1].moves - stack[0].moves);
    } else {
        stack[1].moves = cMoveGen::GenerateMoves(position, stack[0].moves);
    }
}

// The root move list: the legal search moves, or every legal move when there
// are none (so the answer is a legal move whenever the position has one).
void FillRootMoves(cPosition* position, cPly* stack, const cMove* searchMoves, cRootMoveList* list) {
    if (searchMoves != nullptr) {
        for (const cMove* m = searchMoves; *m != 0; ++m) AddRootMove(position, stack, *m, list);
    }
    if (list->count == 0) {
        for (const cMoveEntry* e = stack[0].moves; e < stack[1].moves; ++e)
            AddRootMove(position, stack, e->move, list);
    }
}

// Plays one root move and searches it: a null window first, the full window
// when that lands inside it. The score is the root side's.
int32_t SearchRootMove(cPosition* position, cPly* stack, cMove m, int32_t alpha, int32_t beta,
                       int32_t depth) {
    cSearchControl& sc = searchControl;
    stack[0].current = m;
    stack[1].evalValid = 0;
    cUndo undo;
    cMoveMaker::MakeMove(position, m, &undo);
    const int32_t e = ExtendMove(position, stack[0], 0);
    sc.researching = 0;
    int32_t v = -SearchNode(position, stack, 1, -alpha - 1, -alpha, depth + e - ONE_PLY, 1);
    if (alpha < v && v < beta && sc.state != SEARCH_STOP) {
        sc.researching = 1;
        v = -SearchNode(position, stack, 1, -beta, -alpha, depth + e - ONE_PLY, 1);
    }
    cMoveMaker::UnmakeMove(position, m, &undo);
    return v;
}

// Keeps the line and result of the root move just searched (score v against
// alpha) in its record. True when the move raised alpha.
bool RecordRootMove(const cPly* stack, cMove m, int32_t v, int32_t alpha, int32_t it) {
    cRootMoveList& list = rootMoves;
    cRootMove& r = list.entries[list.cursor - 1];
    r.pv[0] = m;
    uint32_t i = 1;
    while (i < PV_LAST && stack[1].pv[i] != NO_MOVE) {
        r.pv[i] = stack[1].pv[i];
        ++i;
    }
    r.pv[i] = NO_MOVE;
    r.depth = static_cast<uint32_t>(it);
    if (v <= alpha) {
        r.score = -INFINITE_SCORE;
        r.bound = BOUND_UPPER;
        return false;
    }
    r.score = v;
    r.bound = BOUND_EXACT;
    return true;
}

// One iteration of the root search: every root move in the iteration's order.
// Returns the best score, -INFINITE_SCORE when no move raised alpha.
int32_t SearchIteration(cPosition* position, cPly* stack) {
    cSearchControl& sc = searchControl;
    cRootMoveList& list = rootMoves;
    sc.iteration += 1;
    const int32_t it = sc.iteration;
    if (it <= MAX_PLY) {
        bestMoveChanges[it] = 0;
        std::printf("info depth %d\n", it);
    }
    if (it <= 5) sc.extraTime = 0;
    int32_t alpha = -INFINITE_SCORE;
    const int32_t beta = INFINITE_SCORE;
    const int32_t depth = it * ONE_PLY;

    EnterNode(position, stack, 0);
    int32_t best = -INFINITE_SCORE;
    SortRootMoves(&list, it);
    if (it == 2) sc.easyMove = FindEasyMove(&list);

    // A mated score stands for the position only once every root move has
    // been searched: a later one may defend longer. Its line waits till then
    // (and is never printed when the search stops first).
    bool linePending = false;
    for (cMove m = NextRootMove(&list); m != 0; m = NextRootMove(&list)) {
        if (it <= MAX_PLY && ElapsedMs() > 1000) {
            std::fputs("info currmove ", stdout);
            searchHost.PrintMove(m);
            std::printf("currmovenumber %u\n", list.cursor);
        }
        const uint64_t startNodes = sc.nodes;
        const int32_t v = SearchRootMove(position, stack, m, alpha, beta, depth);
        if (it >= 5) searchHost.PollInput();
        AddRootMoveNodes(sc.nodes - startNodes, &list);
        if (sc.state == SEARCH_STOP) break;

        // A move that raised alpha becomes the best line, counts as a change
        // of the best move unless it was the first, and is reported.
        if (RecordRootMove(stack, m, v, alpha, it)) {
            alpha = v;
            best = v;
            UpdatePv(stack, 0);
            SaveBestLine(stack[0].pv);
            if (list.cursor > 1 && it <= MAX_PLY) bestMoveChanges[it] += 1;
            linePending = v <= -MATE_BOUND && list.cursor < list.count;
            if (!linePending) searchHost.PrintInfo(sc.bestLine, it, v);
        }
    }
    if (linePending && sc.state != SEARCH_STOP) searchHost.PrintInfo(sc.bestLine, it, best);
    return best;
}

// A search stopped before its first root move completed still answers with
// a move: the first one in the current order.
void AnswerWithFirstMoveIfNone() {
    cSearchControl& sc = searchControl;
    const cRootMoveList& list = rootMoves;
    if (sc.bestMove != NULL_MOVE || list.count == 0) return;
    sc.bestLine[0] = list.entries[0].move;
    sc.bestLine[1] = NO_MOVE;
    sc.bestMove = list.entries[0].move;
    sc.ponderMove = NO_MOVE;
}

// While pondering, and in an infinite search that ran out of iterations, the
// answer waits for the line that ends the search.
void WaitWhenAnswerMustWait() {
    const cSearchControl& sc = searchControl;
    const bool unlimited = sc.noTimeLimit != 0 && sc.depthLimit == 0 && sc.nodeLimit == 0 &&
                           sc.moveTime == 0 && sc.iteration >= MAX_ITERATIONS;
    if (sc.state == SEARCH_PONDERING || (unlimited && sc.state != SEARCH_STOP))
        WaitForLineAfterMaxDepth();
}

}  // namespace

void SearchRoot(cPosition* gamePosition, const cMove* searchMoves) {
    cPosition* position = &searchPosition;
    cPly* stack = searchStack;

    PrepareRootSearch(position, stack, gamePosition);
    GenerateRootMoves(position, stack);
    FillRootMoves(position, stack, searchMoves, &rootMoves);
    stack[0].staticEval = Evaluate(position, stack[0].evalTerms, stack[0].exactEval);
    stack[0].evalValid = 1;
    ClearHistoryCounters();

    for (;;) {
        const int32_t best = SearchIteration(position, stack);
        if (SearchEndsAfterIteration(best, bestMoveChanges)) break;
    }

    AnswerWithFirstMoveIfNone();
    WaitWhenAnswerMustWait();
}
