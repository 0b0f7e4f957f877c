// Speed of the first search in a fresh process against the steady speed.
// Each run starts the program anew, waits for its start-up ("readyok"), lets
// it search a middle-game position for 100 ms (the first search: whatever the
// tables still have to fault in or warm up costs it), then searches the same
// position for a second (the steady speed). Prints the medians of both speeds
// and their ratio. With hashMB above 0 the program is given that "Hash" first,
// as a GUI does before its first "isready".
// Usage: first_search_bench [runs] [hashMB] [program...]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/search/info_counts.h"
#include "tests/support/engine_pipe.h"

namespace {

const char* const POSITIONS[] = {
    "fen r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "fen 2r3k1/pp3ppp/2n1b3/q2pP3/3P4/P1PB1N2/5PPP/R2QK2R b KQ - 0 16",
    "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
};

// Nodes per second of one search, from its last line with time and nodes;
// 0 when the search gave no answer.
double Search(cEnginePipe& engine, const std::string& position, int ms) {
    engine.Send("position " + position);
    engine.Send("go movetime " + std::to_string(ms));
    bool found = false;
    const auto lines = engine.ReadUntil("bestmove", 60000, &found);
    if (!found) return 0;
    const cInfoCounts counts = LastInfoCounts(lines);
    return counts.ms > 0 ? double(counts.nodes) * 1000 / double(counts.ms) : 0;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    const int hashMb = argc > 2 ? std::atoi(argv[2]) : 0;
    std::vector<std::string> programs;
    for (int i = 3; i < argc; ++i) programs.push_back(argv[i]);
    if (programs.empty()) programs = {TOVREK_ENGINE, TOVREK_ENGINE_OPTIMIZED};

    for (const std::string& program : programs) {
        std::vector<double> first, steady;
        for (int r = 0; r < runs; ++r) {
            for (const char* position : POSITIONS) {
                cEnginePipe engine(program);
                engine.Send("uci");
                engine.ReadUntil("uciok", 10000);
                if (hashMb > 0) engine.Send("setoption name Hash value " + std::to_string(hashMb));
                engine.Send("isready");
                bool ready = false;
                engine.ReadUntil("readyok", 10000, &ready);
                const double a = ready ? Search(engine, position, 100) : 0;
                const double b = a > 0 ? Search(engine, position, 1000) : 0;
                engine.Send("quit");
                if (a == 0 || b == 0) {
                    std::fprintf(stderr, "%s: no answer for %s\n", program.c_str(), position);
                    return 1;
                }
                first.push_back(a);
                steady.push_back(b);
            }
        }
        const double f = Median(first), s = Median(steady);
        std::printf("%-60s Hash %s: first 100 ms %9.0f nodes/s, steady %9.0f nodes/s, first / steady %.2f\n",
                    program.c_str(), hashMb > 0 ? std::to_string(hashMb).c_str() : "default", f, s,
                    s > 0 ? f / s : 0);
    }
    return 0;
}
