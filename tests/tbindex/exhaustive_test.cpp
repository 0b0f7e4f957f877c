// Every legal position of every class, through its index function: the index
// lies below the table size, the highest one is the last entry, positions
// that are no images of each other never share an index, and the images the
// scheme identifies (mirrors, colour exchange, identical men swapped) do.
//
// The Exhaustive tests walk every king pair (release builds only); the
// Sampled tests walk a spread of king pairs, the first and the last included,
// and run under the sanitizers too.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixture.h"

namespace {

using tbtest::cIndexFn;

struct cMan {
    uint32_t side;  // 0 first, 1 second
    uint32_t kind;  // 1 pawn .. 5 queen
    uint32_t slot;
};

// Men in class-name order; a man of a kind already seen takes the next slot.
std::vector<cMan> MenOf(const std::string& name) {
    std::vector<cMan> men;
    uint32_t side = 0, used[2][6] = {};
    for (size_t i = 1; i < name.size(); ++i) {
        if (name[i] == 'k') { side = 1; continue; }
        const uint32_t kind = std::string(" pnbrq").find(name[i]);
        const uint32_t base[6] = {0, TB_SLOT_PAWN, TB_SLOT_KNIGHT, TB_SLOT_BISHOP, TB_SLOT_ROOK,
                                  TB_SLOT_QUEEN};
        men.push_back({side, kind, base[kind] + used[side][kind]++});
    }
    return men;
}

int File(uint32_t s) { return int(s & 7); }
int Rank(uint32_t s) { return int(s >> 3); }
bool Adjacent(uint32_t a, uint32_t b) {
    return std::abs(File(a) - File(b)) <= 1 && std::abs(Rank(a) - Rank(b)) <= 1;
}

// A position of the class as squares: [0] first king, [1] second king, men after.
struct cBoard {
    const std::vector<cMan>* men;
    uint32_t sq[2 + 4];

    bool Occupied(uint32_t s, size_t n) const {
        for (size_t i = 0; i < n; ++i)
            if (sq[i] == s) return true;
        return false;
    }
    // Does `side` attack square t? The first side's pawns move towards rank 8.
    bool Attacks(uint32_t side, uint32_t t) const {
        const size_t n = 2 + men->size();
        for (size_t i = 0; i < men->size(); ++i) {
            const cMan& m = (*men)[i];
            if (m.side != side) continue;
            const uint32_t s = sq[2 + i];
            const int df = File(t) - File(s), dr = Rank(t) - Rank(s);
            switch (m.kind) {
            case TB_KIND_PAWN:
                if (std::abs(df) == 1 && dr == (side == 0 ? 1 : -1)) return true;
                break;
            case TB_KIND_KNIGHT:
                if (std::abs(df * dr) == 2) return true;
                break;
            default: {
                const bool diag = std::abs(df) == std::abs(dr) && df != 0;
                const bool line = (df == 0) != (dr == 0);
                if (!((diag && m.kind != TB_KIND_ROOK) || (line && m.kind != TB_KIND_BISHOP))) break;
                const int stepF = (df > 0) - (df < 0), stepR = (dr > 0) - (dr < 0);
                bool clear = true;
                for (int f = File(s) + stepF, r = Rank(s) + stepR; f != File(t) || r != Rank(t);
                     f += stepF, r += stepR)
                    if (Occupied(uint32_t(r * 8 + f), n)) { clear = false; break; }
                if (clear) return true;
            }
            }
        }
        return false;
    }
    void Fill(cTbPieceSquares* first, cTbPieceSquares* second, uint32_t (*map)(uint32_t)) const {
        cTbPieceSquares* rec[2] = {first, second};
        for (auto* r : rec)
            for (uint32_t& v : r->square) v = 0xDEADBEEF;
        first->square[TB_SLOT_KING] = map(sq[0]);
        second->square[TB_SLOT_KING] = map(sq[1]);
        for (size_t i = 0; i < men->size(); ++i)
            rec[(*men)[i].side]->square[(*men)[i].slot] = map(sq[2 + i]);
    }
};

uint32_t Same(uint32_t s) { return s; }
template <uint32_t M> uint32_t Xor(uint32_t s) { return s ^ M; }
template <uint32_t M> uint32_t TransposeXor(uint32_t s) { return uint32_t(TB_TRANSPOSE[s]) ^ M; }
uint32_t Transpose(uint32_t s) { return uint32_t(TB_TRANSPOSE[s]); }

struct cRun {
    const cIndexFn* f;
    const std::vector<cMan>* men;
    bool pawns = false;
    bool sampled = false;
    std::vector<uint8_t> seen;
    uint32_t highest = 0;
    bool any = false;
    int failures = 0;
    uint64_t positions = 0;

    void Fail(const std::string& what, const cBoard& b) {
        if (++failures > 8) return;
        std::string text = what + " at";
        for (size_t i = 0; i < 2 + men->size(); ++i) text += " " + std::to_string(b.sq[i]);
        ADD_FAILURE() << f->name << (f->slot ? " B: " : " W: ") << text;
    }
    uint32_t Index(const cBoard& b, uint32_t (*map)(uint32_t), uint32_t invert = 0,
                   uint32_t ep = TB_NO_EP_SQUARE) const {
        cTbPieceSquares first, second;
        b.Fill(&first, &second, map);
        return f->fn(&first, &second, ep == TB_NO_EP_SQUARE ? ep : map(ep), invert);
    }
    void Record(const cBoard& b, uint32_t index, uint32_t lo, uint32_t hi) {
        ++positions;
        if (index < lo || index >= hi) return Fail("index " + std::to_string(index) + " out of range", b);
        if (seen[index]) return Fail("index " + std::to_string(index) + " shared", b);
        seen[index] = 1;
        highest = std::max(highest, index);
        any = true;
    }
    // The images the scheme identifies give the same index.
    void CheckImages(cBoard& b, uint32_t index, uint32_t ep = TB_NO_EP_SQUARE) {
        if (pawns) {
            if (Index(b, Xor<7>, 0, ep) != index) Fail("file mirror differs", b);
            if (Index(b, Xor<56>, 1, ep) != index) Fail("colour exchange differs", b);
        } else {
            const bool diagonal = File(b.sq[0]) == Rank(b.sq[0]) && File(b.sq[1]) == Rank(b.sq[1]);
            const uint32_t transposed = diagonal ? Index(b, Transpose) : index;
            uint32_t (*const same[])(uint32_t) = {Xor<7>, Xor<56>, Xor<63>};
            uint32_t (*const swapped[])(uint32_t) = {TransposeXor<7>, TransposeXor<56>, TransposeXor<63>};
            for (auto map : same)
                if (Index(b, map) != index) Fail("mirror image differs", b);
            for (auto map : swapped)
                if (Index(b, map) != transposed) Fail("diagonal image differs", b);
            if (Index(b, Same, 1) != index) Fail("invert changes a pawnless index", b);
        }
        // Identical men in exchanged slots.
        for (size_t i = 0; i + 1 < men->size(); ++i)
            if ((*men)[i].side == (*men)[i + 1].side && (*men)[i].kind == (*men)[i + 1].kind) {
                std::swap(b.sq[2 + i], b.sq[3 + i]);
                const uint32_t again = Index(b, Same, 0, ep);
                std::swap(b.sq[2 + i], b.sq[3 + i]);
                if (again != index) Fail("identical men in exchanged slots differ", b);
            }
        // A symmetric class's B function is its W function with the sides exchanged.
        if (f->symmetric && f->slot == 0) {
            cTbPieceSquares first, second;
            b.Fill(&first, &second, Same);
            const cIndexFn& other = tbtest::FindFunction(f->name, 1);
            if (other.fn(&second, &first, TB_NO_EP_SQUARE, 0) != index) Fail("symmetric B differs", b);
        }
    }
};

// Places the men from `i` on, identical men in rising order, pawns on ranks 2-7.
template <class Visit>
void PlaceMen(cBoard& b, size_t i, const Visit& visit) {
    const std::vector<cMan>& men = *b.men;
    if (i == men.size()) return visit(b);
    const bool pawn = men[i].kind == TB_KIND_PAWN;
    uint32_t from = pawn ? 8 : 0;
    const uint32_t to = pawn ? 56 : 64;
    if (i > 0 && men[i - 1].side == men[i].side && men[i - 1].kind == men[i].kind)
        from = std::max(from, b.sq[2 + i - 1] + 1);
    for (uint32_t s = from; s < to; ++s) {
        if (b.Occupied(s, 2 + i)) continue;
        b.sq[2 + i] = s;
        PlaceMen(b, i + 1, visit);
    }
}

// Walks the mover's king over its home squares (files a-d with pawns, the
// triangle without) and the other king over every square the scheme keeps.
template <class Visit>
void WalkKingPairs(const cRun& run, cBoard& b, const Visit& visit) {
    const uint32_t mover = run.f->slot;
    int pair = 0;
    for (uint32_t k1 = 0; k1 < 64; ++k1) {
        const bool home = run.pawns ? File(k1) < 4 : TB_TRIANGLE[k1] == 1;
        if (!home) continue;
        for (uint32_t k2 = 0; k2 < 64; ++k2) {
            if (k2 == k1 || Adjacent(k1, k2)) continue;
            if (!run.pawns && File(k1) == Rank(k1) && File(k2) < Rank(k2)) continue;
            // The last king pair, which holds the highest index, is d8-h8 in the
            // mover's frame; seen from the other side that is d1-h1.
            const bool last = run.pawns ? (k1 == 59 && k2 == 63) || (k1 == 3 && k2 == 7)
                                        : k1 == 27 && k2 == 63;
            const bool take = !run.sampled || pair % 37 == 0 || last;
            ++pair;
            if (!take) continue;
            b.sq[mover] = k1;
            b.sq[1 - mover] = k2;
            visit(b);
        }
    }
}

void CheckFunction(const cIndexFn& f, bool sampled) {
    const std::vector<cMan> men = MenOf(f.name);
    cRun run;
    run.f = &f;
    run.men = &men;
    run.sampled = sampled;
    run.pawns = std::any_of(men.begin(), men.end(), [](const cMan& m) { return m.kind == TB_KIND_PAWN; });
    run.seen.assign(f.positions, 0);
    const uint32_t mover = f.slot;
    const bool ep = std::string(f.name) == "kpkp";
    const uint32_t normalEnd = ep ? tbPairTotal1[TB_KIND_PAWN] * 47 : f.positions;

    cBoard b{&men, {}};
    WalkKingPairs(run, b, [&](cBoard& kings) {
        PlaceMen(kings, 0, [&](cBoard& p) {
            if (p.Attacks(mover, p.sq[1 - mover])) return;  // the side not to move is in check
            const uint32_t index = run.Index(p, Same);
            run.Record(p, index, 0, normalEnd);
            run.CheckImages(p, index);
            if (!ep) return;
            // En passant: the other side's pawn has just moved two squares and
            // stands beside the mover's pawn.
            const uint32_t a = p.sq[2 + mover], o = p.sq[2 + (1 - mover)];
            const uint32_t passRank = mover == 0 ? 4 : 3;
            if (uint32_t(Rank(a)) != passRank || Rank(o) != Rank(a) || std::abs(File(a) - File(o)) != 1)
                return;
            const uint32_t e = mover == 0 ? o + 8 : o - 8, origin = mover == 0 ? o + 16 : o - 16;
            if (p.Occupied(e, 4) || p.Occupied(origin, 4)) return;
            const uint32_t epIndex = run.Index(p, Same, 0, e);
            run.Record(p, epIndex, normalEnd, f.positions);
            run.CheckImages(p, epIndex, e);
        });
    });
    EXPECT_GT(run.positions, 0u);
    EXPECT_TRUE(run.any);
    EXPECT_EQ(run.highest, f.positions - 1) << f.name << " slot " << f.slot;
    EXPECT_EQ(run.failures, 0);
}

class IndexFunction : public ::testing::TestWithParam<cIndexFn> {
protected:
    static void SetUpTestSuite() { tbtest::EnsureTables(); }
};

TEST_P(IndexFunction, Sampled) { CheckFunction(GetParam(), true); }
TEST_P(IndexFunction, Exhaustive) { CheckFunction(GetParam(), false); }

std::string FunctionName(const ::testing::TestParamInfo<cIndexFn>& info) {
    return std::string(info.param.name) + (info.param.slot ? "B" : "W");
}

INSTANTIATE_TEST_SUITE_P(SmallClasses, IndexFunction,
                         ::testing::ValuesIn(tbtest::SmallClassFunctions()), FunctionName);

}  // namespace
