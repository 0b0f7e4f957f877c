// Probes per second with a warm cache: the fixture tables are written (or
// found) in a directory, registered, every position of the sample is probed
// once to fill the cache, and then the sample is probed over and over, both
// from square lists and from the engine's position record.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/board.h"
#include "tablebase/tablebase.h"
#include "tests/tablebase/tb_fixture.h"

namespace {

// One sampled position. counts holds the number of pawns to queens at index colour * 5 + kind - 1,
// so white is at 0 to 4 and black at 5 to 9. Each side's square list keeps the n-th piece of kind
// k in slot (k - 1) * 3 + n, with squares numbered rank * 8 + file. side is the colour to move.
struct cSample {
    uint32_t counts[10];
    cTbPieceSquares white, black;
    uint32_t side;
};

// State of a xorshift generator with a fixed seed, so every run draws the same sample and timings
// compare across runs.
uint64_t rngState = 88172645463325252ull;
// Shifts by 13, 7 and 17, then reduces modulo bound, which must be above zero.
uint32_t Next(uint32_t bound) {
    rngState ^= rngState << 13;
    rngState ^= rngState >> 7;
    rngState ^= rngState << 17;
    return uint32_t(rngState % bound);
}

// Legal positions of kqk, krk, kpk and blocked-pawn kpkp, half with the colours exchanged.
std::vector<cSample> MakeSample(size_t wanted) {
    const char* classes[] = {"kqk", "krk", "kpk", "kpkp"};
    std::vector<cSample> out;
    while (out.size() < wanted) {
        const std::string name = classes[Next(4)];
        cSample s{};
        // With swap set the material goes to black, so both colours of each class are probed.
        const bool swap = Next(2) != 0;
        s.side = Next(2);
        s.white.square[TB_SLOT_KING] = Next(64);
        s.black.square[TB_SLOT_KING] = Next(64);
        cTbPieceSquares& strong = swap ? s.black : s.white;
        cTbPieceSquares& weak = swap ? s.white : s.black;
        uint32_t* strongCounts = s.counts + (swap ? 5 : 0);
        uint32_t* weakCounts = s.counts + (swap ? 0 : 5);
        if (name == "kpkp") {
            // p runs from 8 to 47. The white pawn always stands on the lower square and the black
            // pawn directly above it, whichever side holds the class: p = 20 puts one pawn on 20
            // and the other on 28.
            const uint32_t p = 8 + Next(40);
            strong.square[0] = swap ? p + 8 : p;
            weak.square[0] = swap ? p : p + 8;
            strongCounts[0] = weakCounts[0] = 1;
        } else {
            // Kind 5, 4 or 1 gives slot 12, 9 or 0 in the strong side's list.
            const uint32_t kind = name == "kqk" ? 5 : name == "krk" ? 4 : 1;
            strong.square[(kind - 1) * 3] = Next(64);
            strongCounts[kind - 1] = 1;
        }
        // Kings are drawn freely and may clash or stand illegally, so positions are drawn again
        // until TbPositionLegal has accepted wanted of them.
        if (TbPositionLegal(s.counts, s.white, s.black, s.side)) out.push_back(s);
    }
    return out;
}

// Builds the engine record for a sample, turning each square n into the 0x88 square (n >> 3) * 16
// + (n & 7), so 20 becomes 36. The build steps keep this order because InitPieceCounts reads the
// lists that BuildPieceLists links.
void PlaceSample(cPosition* pos, const cSample& s) {
    *pos = cPosition{};
    cBoard::ClearBoard(pos);
    const cTbPieceSquares* lists[2] = {&s.white, &s.black};
    for (uint32_t colour = 0; colour < 2; ++colour) {
        auto put = [&](uint32_t sq64, uint32_t kind) {
            pos->board[(sq64 >> 3) * 16 + (sq64 & 7)] = uint8_t(PieceCode(colour, kind));
        };
        put(lists[colour]->square[TB_SLOT_KING], KING);
        for (uint32_t kind = PAWN; kind <= QUEEN; ++kind)
            for (uint32_t i = 0; i < s.counts[colour * 5 + kind - 1]; ++i)
                put(lists[colour]->square[(kind - 1) * 3 + i], kind);
    }
    cBoard::BuildPieceLists(pos);
    cBoard::BuildPawnBits(pos);
    cBoard::InitPieceCounts(pos);
    pos->side = s.side;
    pos->xside = s.side ^ 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : "/tmp/tovrek-tb-bench";
    if (!tbfixture::WriteFixtureTables(dir)) return 1;
    // A zero from Init is taken as no table found.
    if (nalimov.Init(dir.c_str(), 16) == 0) {
        fprintf(stderr, "no tables in %s\n", dir.c_str());
        return 1;
    }
    const std::vector<cSample> sample = MakeSample(4096);
    std::vector<cPosition> positions(sample.size());
    for (size_t i = 0; i < sample.size(); ++i) PlaceSample(&positions[i], sample[i]);

    int64_t checksum = 0;
    uint64_t hits = 0;
    // Every sample is probed once, untimed; hits is counted only on this pass.
    for (const cSample& s : sample) {  // warm the cache
        int32_t score = 0;
        if (nalimov.ProbeSquares(s.counts, s.white, s.black, s.side, &score)) ++hits;
    }
    const int rounds = 500;
    using clock = std::chrono::steady_clock;

    auto t0 = clock::now();
    for (int r = 0; r < rounds; ++r)
        for (const cSample& s : sample) {
            int32_t score = 0;
            // Square-list scores are added and position-record scores subtracted, each sample the
            // same number of times, so matching answers leave checksum at zero.
            if (nalimov.ProbeSquares(s.counts, s.white, s.black, s.side, &score)) checksum += score;
        }
    auto t1 = clock::now();
    for (int r = 0; r < rounds; ++r)
        for (const cPosition& p : positions) {
            int32_t score = 0;
            if (nalimov.Probe(&p, &score)) checksum -= score;
        }
    auto t2 = clock::now();

    // 500 rounds of 4096 samples give 2,048,000 probes per timed loop.
    const double probes = double(rounds) * double(sample.size());
    const double s1 = std::chrono::duration<double>(t1 - t0).count();
    const double s2 = std::chrono::duration<double>(t2 - t1).count();
    printf("positions %zu, hits on the warm-up pass %llu, cache entries %u\n", sample.size(),
           static_cast<unsigned long long>(hits), TablebaseCacheEntries());
    printf("square lists:    %.2f M probes/s\n", probes / s1 / 1e6);
    printf("position record: %.2f M probes/s\n", probes / s2 / 1e6);
    printf("checksum %lld (0 when both paths agree)\n", static_cast<long long>(checksum));
    // The exit status is 1 whenever checksum is nonzero.
    return checksum == 0 ? 0 : 1;
}
