// Test-only tool: "mate_oracle FEN..." prints, for each position of a
// fixture class (kqk, krk, kbk, knk, kpk, blocked kpkp), the solver's
// distance in moves as "score mate N" counts it (positive: the side to move
// mates; negative: it is mated), "mated" when the side to move is
// checkmated already, 0 for a draw (stalemate included), or "unknown" for a
// position the solver does not hold.
#include <cstdio>

#include "tests/tablebase/fixture_fen.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mate_oracle FEN [FEN...]\n");
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        const int32_t d = tbtest::MateDistance(tbtest::FixtureFromFen(argv[i]));
        if (d == tbtest::NO_DISTANCE)
            std::printf("unknown\n");
        else if (d == tbtest::CHECKMATED)
            std::printf("mated\n");
        else
            std::printf("%d\n", d);
    }
    return 0;
}
