// Index computations per second for a few classes of three to six pieces, called through a function
// pointer as the probe calls them, over a fixed set of positions of the class.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "tablebase/index/tbindex.h"

namespace {

// One class to time: its label, its index function, positions as the bound an index must fall
// below for an input to be kept, and the slots filled besides the kings.
struct cBench {
    const char* what;
    TbIndexFn fn;
    uint32_t positions;
    // Slots the class uses besides the kings, first side then second side.
    std::vector<uint32_t> firstSlots, secondSlots;
};

// Arguments of one call: the two sides' square lists and the invert flag, passed unchanged to the
// function.
struct cInput {
    cTbPieceSquares first, second;
    uint32_t invert;
};

// Random placements the function accepts: distinct squares, pawns on ranks 2-7.
std::vector<cInput> MakeInputs(const cBench& b, size_t count) {
    // The fixed seed gives each class the same inputs on every run.
    std::mt19937 rng(12345);
    std::vector<cInput> inputs;
    while (inputs.size() < count) {
        cInput in{};
        // Bit s marks square s as taken. place redraws until it finds a free square, so no two
        // pieces share one.
        uint64_t used = 0;
        auto place = [&](cTbPieceSquares& side, uint32_t slot) {
            uint32_t s;
            do s = rng() % 64;
            while (used >> s & 1);
            used |= uint64_t(1) << s;
            side.square[slot] = s;
        };
        place(in.first, TB_SLOT_KING);
        place(in.second, TB_SLOT_KING);
        for (uint32_t slot : b.firstSlots) place(in.first, slot);
        for (uint32_t slot : b.secondSlots) place(in.second, slot);
        in.invert = rng() & 1;
        // A draw is kept only when the function's index falls below positions; any other placement
        // is drawn again.
        if (b.fn(&in.first, &in.second, TB_NO_EP_SQUARE, in.invert) < b.positions) inputs.push_back(in);
    }
    return inputs;
}

}  // namespace

int main() {
    // Built before MakeInputs makes the first index call.
    BuildEnumerationTables();
    const cBench benches[] = {
        {"kqk  W", CalcIndexKqkW, 25629, {TB_SLOT_QUEEN}, {}},
        {"kpk  B", CalcIndexKpkB, 84012, {TB_SLOT_PAWN}, {}},
        {"kpkp W", CalcIndexKpkpW, 3863492, {TB_SLOT_PAWN}, {TB_SLOT_PAWN}},
        {"kqkr W", CalcIndexKqkrW, 1563735, {TB_SLOT_QUEEN}, {TB_SLOT_ROOK}},
        {"knkp B", CalcIndexKnkpB, 4981504, {TB_SLOT_KNIGHT}, {TB_SLOT_PAWN}},
        {"kppk W", CalcIndexKppkW, 1806671, {TB_SLOT_PAWN, TB_SLOT_PAWN + 1}, {}},
        {"kbnk W", CalcIndexKbnkW, 1550620, {TB_SLOT_BISHOP, TB_SLOT_KNIGHT}, {}},
        {"kbnk B", CalcIndexKbnkB, 1747284, {TB_SLOT_BISHOP, TB_SLOT_KNIGHT}, {}},
        {"krrk B", CalcIndexKrrkB, 873642, {TB_SLOT_ROOK, TB_SLOT_ROOK + 1}, {}},
        {"kppkp W", CalcIndexKppkpW, 84219361, {TB_SLOT_PAWN, TB_SLOT_PAWN + 1}, {TB_SLOT_PAWN}},
        {"krpkp B", CalcIndexKrpkpB, 231758952, {TB_SLOT_ROOK, TB_SLOT_PAWN}, {TB_SLOT_PAWN}},
        {"kbnkr B", CalcIndexKbnkrB, 98951760, {TB_SLOT_BISHOP, TB_SLOT_KNIGHT}, {TB_SLOT_ROOK}},
        {"kqrbk W", CalcIndexKqrbkW, 88557959, {TB_SLOT_QUEEN, TB_SLOT_ROOK, TB_SLOT_BISHOP}, {}},
        {"kbbnk B", CalcIndexKbbnkB, 52418520, {TB_SLOT_BISHOP, TB_SLOT_BISHOP + 1, TB_SLOT_KNIGHT}, {}},
        {"kqqpk B", CalcIndexKqqpkB, 153741960, {TB_SLOT_QUEEN, TB_SLOT_QUEEN + 1, TB_SLOT_PAWN}, {}},
        {"kbnknn W", CalcIndexKbnknnW, 2744597400u, {TB_SLOT_BISHOP, TB_SLOT_KNIGHT},
         {TB_SLOT_KNIGHT, TB_SLOT_KNIGHT + 1}},
        {"kqqkrb B", CalcIndexKqqkrbB, 2822371200u, {TB_SLOT_QUEEN, TB_SLOT_QUEEN + 1},
         {TB_SLOT_ROOK, TB_SLOT_BISHOP}},
    };
    // Each run makes 4096 * 500 = 2,048,000 calls, and each class gets seven runs.
    constexpr size_t kInputs = 4096;
    constexpr int kRounds = 500;
    constexpr int kRuns = 7;
    std::printf("%-9s %12s %10s\n", "class", "indexes/s", "ns/index");
    // Every index is added in and the sum printed, so the results of the timed calls are used.
    uint64_t sink = 0;
    for (const cBench& b : benches) {
        const std::vector<cInput> inputs = MakeInputs(b, kInputs);
        // Best of a few runs: the machine may be shared.
        double seconds = 1e9;
        // seconds starts at 1e9 so the first run replaces it, and the fastest run is kept.
        for (int run = 0; run < kRuns; ++run) {
            const auto start = std::chrono::steady_clock::now();
            for (int r = 0; r < kRounds; ++r)
                for (const cInput& in : inputs)
                    sink += b.fn(&in.first, &in.second, TB_NO_EP_SQUARE, in.invert);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            seconds = std::min(seconds, took.count());
        }
        const double calls = double(kInputs) * kRounds;
        // Rate and cost per call come from the best run: 0.01 s for 2,048,000 calls prints
        // 204800000 indexes/s and 4.88 ns.
        std::printf("%-9s %12.0f %10.2f\n", b.what, calls / seconds, seconds * 1e9 / calls);
    }
    std::printf("(checksum %llu)\n", static_cast<unsigned long long>(sink));
    return 0;
}
