// Static evaluations per second over a fixed set of positions: the perft
// positions and positions from random games (fixed seed), each evaluated
// many times, first with the evaluation cache off, then on.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "tests/eval/eval_test_support.h"
#include "tests/support/epd.h"
#include "uci/uci.h"

namespace {

double Run(const std::vector<cPosition>& positions, int rounds, int64_t* checksum) {
    int32_t terms[4];
    uint8_t exact;
    const auto start = std::chrono::steady_clock::now();
    int64_t sum = 0;
    for (int r = 0; r < rounds; ++r) {
        for (const cPosition& pos : positions) sum += Evaluate(&pos, terms, exact);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    *checksum = sum;
    return static_cast<double>(positions.size()) * rounds / elapsed.count();
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
    evaltest::InitEngineOnce();
    std::vector<std::string> fens;
    std::string error;
    if (!ReadEpdFens("perft.epd", &fens, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    for (const std::string& fen : evaltest::RandomGamePositions(7, 40, 120, 4)) fens.push_back(fen);

    std::vector<cPosition> positions(fens.size());
    size_t n = 0;
    for (const std::string& fen : fens) {
        // Set up in place: each record's board pointer points into itself,
        // and the vector is never reallocated afterwards.
        if (evaltest::SetUp(&positions[n], fen)) ++n;
    }
    positions.resize(n);
    evaltest::ApplySearchOptions(WHITE);

    int64_t offSum = 0, onSum = 0;
    engineParams.evalCacheOn = 0;
    ResizeEvalCache();
    const double off = Run(positions, rounds, &offSum);
    engineParams.evalCacheOn = 1;
    ResizeEvalCache();
    const double on = Run(positions, rounds, &onSum);
    std::printf("positions %zu, rounds %d\n", positions.size(), rounds);
    std::printf("cache off: %.0f evaluations/s\n", off);
    std::printf("cache on:  %.0f evaluations/s (%zu entries)\n", on, static_cast<size_t>(evalCacheCount));
    if (offSum != onSum) std::printf("warning: scores differ between cache off and on\n");
    return 0;
}
