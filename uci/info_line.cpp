// Printed moves and the principal-variation information line.
#include <cinttypes>
#include <cstdio>

#include "search/search.h"
#include "uci/uci.h"
#include "uci/uci_internal.h"

// Turns moves and search results into UCI text. PrintMove writes one move with a trailing blank,
// and PrintInfo builds one "info" line with depth, score, time, nodes, speed and the principal
// variation in a single buffer, then writes it at once. lastInfoScore holds the score from the
// last line printed while the search ran, so a line printed after a stop repeats that score.
int32_t lastInfoScore = 0;

void cUci::PrintMove(cMove move) {
    char text[12];
    MoveToText(move, text);
    std::printf("%s ", text);
}

void cUci::PrintInfo(const cMove* pv, int depth, int score) {
    if (depth > MAX_PLY)
        return;
    if (searchControl.state == SEARCH_STOP)
        score = lastInfoScore;
    else
        lastInfoScore = score;

    int32_t elapsed = static_cast<int32_t>(GetTime() - searchControl.startTick);
    uint64_t nodes = searchControl.nodes;

    cLineBuilder<160 + 8 * (MAX_PLY + 1)> line;
    if (score >= MATE_BOUND || score <= -MATE_BOUND) {
        // The score's distance from MATE in plies becomes full moves: MATE - 3 gives (3 + 1) / 2 =
        // mate 2, and -(MATE - 2) gives -(2) / 2 = mate -1.
        int mate = score > 0 ? (MATE - score + 1) / 2 : -(MATE + score) / 2;
        line.Append("info depth %d score mate %d time %d nodes %" PRIu64 " ", depth, mate, elapsed, nodes);
    } else {
        // Scales by 100/256, so 512 is printed as cp 200.
        line.Append("info depth %d score cp %d time %d nodes %" PRIu64 " ", depth, score * 100 / 256,
                    elapsed, nodes);
    }
    if (elapsed > 0)
        line.Append("nps %" PRIu64 " ", nodes * 1000u / static_cast<uint64_t>(elapsed));
    line.Append("pv ");
    for (int i = 0; i < depth && pv[i] != NULL_MOVE && pv[i] != NO_MOVE; ++i) {
        char text[12];
        line.Append("%s ", MoveToText(pv[i], text));
    }
    line.Append("\n");
    line.Write();
}
