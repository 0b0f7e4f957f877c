// Perft speed: make/unmake and generation through the search's legality
// path (evasions in check, otherwise generation plus IsLegal). At the last
// ply the legal moves are counted, not made.
#include <chrono>
#include <cstdio>

#include "board/board.h"
#include "tests/board/board_test_util.h"
#include "uci/uci.h"

namespace {

struct cBenchCase {
    const char* name;
    const char* fen;
    int depth;
};

}  // namespace

int main() {
    InitBoardTables();
    const cBenchCase cases[] = {
        {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6},
        {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5},
        {"italian", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 5},
    };
    static cPosition pos;
    uint64_t totalNodes = 0;
    double totalSeconds = 0;
    for (const cBenchCase& c : cases) {
        cUci().SetFen(&pos, c.fen);
        const auto start = std::chrono::steady_clock::now();
        const uint64_t nodes = boardtest::Perft(&pos, c.depth);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%-9s depth %d  %12llu nodes  %7.3f s  %6.1f Mnps\n", c.name, c.depth,
                    static_cast<unsigned long long>(nodes), seconds, nodes / seconds / 1e6);
        totalNodes += nodes;
        totalSeconds += seconds;
    }
    std::printf("total              %12llu nodes  %7.3f s  %6.1f Mnps\n",
                static_cast<unsigned long long>(totalNodes), totalSeconds, totalNodes / totalSeconds / 1e6);
    return 0;
}
