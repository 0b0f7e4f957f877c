// Search speed: both programs search a fixed set of positions to a fixed
// depth through their UCI pipes; nodes and time come from the programs' own
// information lines. Usage: search_bench [depth] [program...]
//
// Besides the speed, each program's line ends with the search's fingerprint:
// the total node count and the best move of every position. A change that
// only makes the search faster keeps that fingerprint identical.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/search/info_counts.h"
#include "tests/support/engine_pipe.h"

namespace {

const char* const POSITIONS[] = {
    "startpos",
    "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "fen r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "fen rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "fen r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "fen 2r3k1/pp3ppp/2n1b3/q2pP3/3P4/P1PB1N2/5PPP/R2QK2R b KQ - 0 16",
    "fen 8/5pk1/6p1/1p1P3p/1P2K2P/6P1/8/8 w - - 0 50",
};

}  // namespace

int main(int argc, char** argv) {
    const int depth = argc > 1 ? std::atoi(argv[1]) : 9;
    std::vector<std::string> programs;
    for (int i = 2; i < argc; ++i) programs.push_back(argv[i]);
    if (programs.empty()) programs = {TOVREK_ENGINE, TOVREK_ENGINE_OPTIMIZED};

    for (const std::string& program : programs) {
        cEnginePipe engine(program);
        uint64_t totalNodes = 0;
        uint64_t totalMs = 0;
        std::string bestMoves;
        for (const char* position : POSITIONS) {
            engine.Send(std::string("position ") + position);
            engine.Send("go depth " + std::to_string(depth));
            bool found = false;
            const auto lines = engine.ReadUntil("bestmove", 600000, &found);
            if (!found) {
                std::fprintf(stderr, "%s: no answer for %s\n", program.c_str(), position);
                return 1;
            }
            const cInfoCounts counts = LastInfoCounts(lines);
            for (const std::string& line : lines) {
                if (line.rfind("bestmove ", 0) == 0) {
                    const std::size_t end = line.find(' ', 9);
                    bestMoves.push_back(' ');
                    bestMoves.append(line, 9, end == std::string::npos ? std::string::npos : end - 9);
                }
            }
            totalNodes += counts.nodes;
            totalMs += counts.ms;
        }
        engine.Send("quit");
        std::printf("%-60s depth %d: %llu nodes in %llu ms, %llu nodes/s\n", program.c_str(), depth,
                    static_cast<unsigned long long>(totalNodes), static_cast<unsigned long long>(totalMs),
                    static_cast<unsigned long long>(totalMs ? totalNodes * 1000 / totalMs : 0));
        std::printf("signature depth %d: %llu nodes, best moves%s\n", depth,
                    static_cast<unsigned long long>(totalNodes), bestMoves.c_str());
    }
    return 0;
}
