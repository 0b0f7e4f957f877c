// Starting a search and every rule of its time: the time budget, the limits,
// the stop rules checked at every input poll, the ponder-hit decision, the
// rules at the end of each iteration (with the easy move) and the wait of a
// pondering search that has nothing left to search.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include "search/search.h"
#include "tablebase/tablebase.h"

cSearchControl searchControl;
uint8_t quitRequested;

namespace {

int32_t ClampToInt32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The stand-ins of the host until the front end hands its own down.
uint32_t SteadyMilliseconds() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}
void NoInput() {}
void NoInfo(const cMove*, int, int) {}
void NoMove(cMove) {}
void ExitProcess() { std::exit(0); }
bool EndOfInput(char* buf, size_t size) {
    if (size > 0) buf[0] = '\0';
    return false;
}
void NoOptions(int) {}

}  // namespace

cSearchHost searchHost = {SteadyMilliseconds, NoInput, NoInfo, NoMove, ExitProcess, EndOfInput, NoOptions};

int32_t ElapsedMs() {
    return static_cast<int32_t>(searchHost.GetTime() - searchControl.startTick);
}

namespace {

// The easy-move rule: from the fifth iteration on, the root move that stood
// out in the quiescence scoring and is still best has taken nearly all the
// nodes, and a part of the planned time is used.
bool EasyMoveDecides(int64_t elapsed) {
    const cSearchControl& sc = searchControl;
    if (sc.iteration < 5 || sc.easyMove == 0) return false;
    const uint64_t total = rootMoves.count > 0 ? rootMoves.entries[0].totalNodes : 0;
    const uint64_t n = sc.nodes;
    return (elapsed > sc.targetTime / 16 && total > n * 85 / 100) ||
           (elapsed > sc.targetTime / 32 && total > n * 99 / 100);
}

}  // namespace

cTimeBudget ComputeTimeBudget(int32_t time, int32_t inc, int32_t movestogo, bool ponderOption) {
    const int64_t t = time;
    const int64_t i = inc;
    if (movestogo < 0) movestogo = 0;
    int64_t target;
    int64_t hard;
    if (movestogo == 0 && i != 0) {
        target = t / 30 + i;
        hard = std::max<int64_t>(t / 4, i - 100);
    } else if (movestogo == 0) {
        target = t / 40;
        hard = t / 8;
    } else if (movestogo == 1) {
        target = t / 2;
        hard = std::min<int64_t>(t / 2, t - 500);
    } else {
        target = t / std::min<int64_t>(movestogo, 20);
        hard = std::min<int64_t>(4 * t / movestogo, t / 3);
    }
    // The hard limit stays inside the clock: it leaves a safety margin (half
    // the clock when the clock is that short), and is never below 1 ms.
    const int64_t reserve = t > 2 * TIME_SAFETY_MARGIN ? TIME_SAFETY_MARGIN : t / 2;
    hard = std::min(hard, t - reserve);
    hard = std::max<int64_t>(hard, 1);
    if (ponderOption) target += target / 4;
    target = std::clamp<int64_t>(target, 1, hard);
    return {ClampToInt32(target), ClampToInt32(hard)};
}

void ResetSearch() {
    cSearchControl& sc = searchControl;
    sc.startTick = searchHost.GetTime();
    sc.iteration = 1;
    sc.easyMove = 0;
    sc.bestMove = NULL_MOVE;
    sc.ponderMove = NULL_MOVE;
    sc.mateIterations = 0;
    sc.nodes = 0;
    sc.pollCounter = 0;
    sc.bestLine[0] = NO_MOVE;
    sc.bestLine[1] = NO_MOVE;
    rootMoves.count = 0;
}

void StartThinking(cPosition* position, uint8_t infinite, int32_t wtime, int32_t btime,
                   int32_t winc, int32_t binc, int32_t movestogo, uint8_t ponder, uint32_t depth,
                   uint32_t nodes, uint32_t movetime, const cMove* searchMoves) {
    cSearchControl& sc = searchControl;
    ResetSearch();
    searchHost.ApplyOptions(static_cast<int>(position->side));

    const bool white = position->side == WHITE;
    const int32_t time = white ? wtime : btime;
    const int32_t inc = white ? winc : binc;
    if (time == 0 && inc == 0 && (depth != 0 || nodes != 0 || movetime != 0)) infinite = 1;

    const cTimeBudget budget = ComputeTimeBudget(time, inc, movestogo, engineParams.ponder != 0);
    sc.targetTime = budget.targetTime;
    sc.maxTime = budget.maxTime;
    sc.extraTime = 0;
    sc.noTimeLimit = infinite ? 1 : 0;
    sc.depthLimit = depth;
    sc.nodeLimit = nodes;
    sc.moveTime = movetime;
    sc.state = ponder ? SEARCH_PONDERING : SEARCH_THINKING;
    sc.pollInterval = nodes != 0 ? std::min(nodes, POLL_INTERVAL) : POLL_INTERVAL;
    // A short clock or movetime is watched more closely, so a stop is never
    // far behind the hard limit, even while the search is slow (a cold
    // transposition table on a loaded machine).
    if ((!sc.noTimeLimit && sc.maxTime < 2000) || (movetime != 0 && movetime < 2000))
        sc.pollInterval = std::min(sc.pollInterval, POLL_INTERVAL / 10);
    sc.pollPeriod = POLL_PERIOD_MS;
    sc.lastPollTick = sc.startTick;
    sc.researching = 0;
    sc.lastInfoTime = 0;
    sc.qsCheckNodes = 0;

    SearchRoot(position, searchMoves);

    if (quitRequested) searchHost.Quit();
}

void CheckTime(bool withNodeLimit) {
    cSearchControl& sc = searchControl;
    const uint32_t now = searchHost.GetTime();
    sc.lastPollTick = now;
    const int32_t elapsed = static_cast<int32_t>(now - sc.startTick);
    if (elapsed < 1000) {
        sc.lastInfoTime = 0;
    } else if (elapsed - sc.lastInfoTime >= 1000) {
        std::printf("info nodes %" PRIu64 " nps %" PRIu64 " time %d hashfull %d tbhits %" PRIu64 "\n",
                    sc.nodes, sc.nodes * 1000 / static_cast<uint64_t>(elapsed), elapsed,
                    cHashTable::HashFullPermille(), nalimov.hits);
        sc.lastInfoTime = elapsed;
    }

    if (sc.state == SEARCH_PONDERING || sc.state == SEARCH_STOP) return;
    const bool hardTime = !sc.noTimeLimit && elapsed > sc.maxTime;
    const bool moveTimeUsed = sc.moveTime != 0 && elapsed >= 0 && static_cast<uint32_t>(elapsed) >= sc.moveTime;
    if (sc.iteration < 2) {
        // While the root moves are scored only the hard limits count: a
        // position whose captures go on and on must not overrun the clock.
        if (hardTime || moveTimeUsed) sc.state = SEARCH_STOP;
        return;
    }
    const int64_t planned = int64_t(sc.targetTime) + sc.extraTime;
    bool stop = hardTime || moveTimeUsed;
    if (!sc.noTimeLimit) {
        if (rootMoves.cursor == 1 && elapsed > planned) stop = true;
        if (!sc.researching && elapsed > 6 * planned) stop = true;
    }
    if (withNodeLimit && sc.nodeLimit != 0 && sc.nodes >= sc.nodeLimit) stop = true;
    if (stop) sc.state = SEARCH_STOP;
}

void PollWhenDue() {
    cSearchControl& sc = searchControl;
    if (static_cast<int32_t>(searchHost.GetTime() - sc.lastPollTick) < static_cast<int32_t>(sc.pollPeriod)) return;
    searchHost.PollInput();
    CheckTime(false);
}

void OnPonderHit() {
    cSearchControl& sc = searchControl;
    if (sc.state == SEARCH_STOP) return;
    // Without a clock the search goes on under its remaining limits (node
    // count, movetime, depth), which apply from now on.
    if (sc.noTimeLimit) {
        sc.state = SEARCH_PONDERHIT;
        return;
    }
    const int64_t elapsed = ElapsedMs();
    const int64_t planned = int64_t(sc.targetTime) + sc.extraTime;
    bool stop = false;
    if (sc.iteration >= 2 && rootMoves.count == 1) stop = true;
    if (sc.mateIterations >= 2) stop = true;
    if (elapsed > sc.maxTime) stop = true;
    if (elapsed > planned) stop = true;
    if (EasyMoveDecides(elapsed)) stop = true;
    sc.state = stop ? SEARCH_STOP : SEARCH_PONDERHIT;
}

bool SearchEndsAfterIteration(int32_t best, const uint32_t* bestMoveChanges) {
    cSearchControl& sc = searchControl;
    const int32_t it = sc.iteration;
    const bool clock = sc.noTimeLimit == 0 && sc.state != SEARCH_PONDERING;

    if (sc.state == SEARCH_STOP) return true;
    if (std::abs(best) >= MATE_BOUND) sc.mateIterations += 1;
    if (clock && it >= 5 && rootMoves.count == 1) return true;
    if (clock && it >= 3 && sc.mateIterations >= 2) return true;
    if (sc.bestLine[0] != sc.easyMove) sc.easyMove = 0;
    const int64_t elapsed = ElapsedMs();
    if (clock && EasyMoveDecides(elapsed)) return true;
    if (it > 5 && it <= MAX_PLY) {
        const int64_t extra = int64_t(sc.targetTime / 3) * bestMoveChanges[it] +
                              int64_t(sc.targetTime / 6) * bestMoveChanges[it - 1];
        sc.extraTime = static_cast<int32_t>(std::min<int64_t>(extra, INT32_MAX));
    } else {
        sc.extraTime = 0;
    }
    if (clock && elapsed > (int64_t(sc.targetTime) + sc.extraTime) * 80 / 128) return true;
    if (it == MAX_PLY && sc.noTimeLimit == 0) return true;
    if (sc.depthLimit != 0 && it >= 0 && static_cast<uint32_t>(it) >= sc.depthLimit) return true;
    if (sc.state == SEARCH_STOP) return true;
    return it >= MAX_ITERATIONS;
}

void WaitForLineAfterMaxDepth() {
    cSearchControl& sc = searchControl;
    char line[4096];
    for (;;) {
        if (!searchHost.ReadInputLine(line, sizeof line) || strncasecmp(line, "quit", 4) == 0) {
            sc.state = SEARCH_STOP;
            quitRequested = 1;
            return;
        }
        if (strncasecmp(line, "stop", 4) == 0) {
            sc.state = SEARCH_STOP;
            return;
        }
        if (strncasecmp(line, "ponderhit", 9) == 0) {
            sc.state = SEARCH_PONDERHIT;
            return;
        }
        if (strncasecmp(line, "isready", 7) == 0) std::fputs("readyok\n", stdout);
        // Any other line is dropped; the wait goes on.
    }
}
