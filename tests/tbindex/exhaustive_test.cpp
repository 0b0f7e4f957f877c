// Every legal position of every class, through its index function: the index
// lies below the table size, the highest one is the last entry, positions
// that are no images of each other never share an index, and the images the
// scheme identifies (mirrors, colour exchange, identical men swapped) do.
//
// The Exhaustive tests walk every king pair and every placement (release
// builds only, for the classes small enough). The Sampled tests run under the
// sanitizers too, for every class: a spread of king pairs, in the five- and
// six-piece classes each man on a random handful of squares, and in the last
// king pair every placement on the edge ranks, where the highest index lies.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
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
    // Exhaustive runs mark every index; sampled runs keep (index, position)
    // and look for a shared index at the end.
    std::vector<bool> seen;
    std::vector<std::pair<uint32_t, uint64_t>> kept;
    uint32_t highest = 0;
    bool any = false;
    int failures = 0;
    uint64_t positions = 0;

    std::string Describe(const uint32_t* sq) const {
        std::string text;
        for (size_t i = 0; i < 2 + men->size(); ++i) text += " " + std::to_string(sq[i]);
        return text;
    }
    void Fail(const std::string& what, const cBoard& b) {
        if (++failures > 8) return;
        ADD_FAILURE() << f->name << (f->slot ? " B: " : " W: ") << what << " at" << Describe(b.sq);
    }
    uint32_t Index(const cBoard& b, uint32_t (*map)(uint32_t), uint32_t invert = 0,
                   uint32_t ep = TB_NO_EP_SQUARE) const {
        cTbPieceSquares first, second;
        b.Fill(&first, &second, map);
        return f->fn(&first, &second, ep == TB_NO_EP_SQUARE ? ep : map(ep), invert);
    }
    void Record(const cBoard& b, uint32_t index, uint32_t lo, uint32_t hi, uint32_t ep = 64) {
        ++positions;
        if (index < lo || index >= hi) return Fail("index " + std::to_string(index) + " out of range", b);
        highest = std::max(highest, index);
        any = true;
        if (!sampled) {
            if (seen[index]) return Fail("index " + std::to_string(index) + " shared", b);
            seen[index] = true;
            return;
        }
        uint64_t key = ep;
        for (size_t i = 0; i < 2 + men->size(); ++i) key = key << 6 | b.sq[i];
        kept.emplace_back(index, key);
    }
    void CheckKept() {
        std::sort(kept.begin(), kept.end());
        for (size_t i = 1; i < kept.size(); ++i)
            if (kept[i].first == kept[i - 1].first && kept[i].second != kept[i - 1].second &&
                ++failures <= 8)
                ADD_FAILURE() << f->name << (f->slot ? " B" : " W") << ": index " << kept[i].first
                              << " shared by positions " << kept[i - 1].second << " and "
                              << kept[i].second;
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

// Places the men from `i` on, each over its list of squares, identical men in
// rising order; pawns only on ranks 2-7.
template <class Visit>
void PlaceMen(cBoard& b, const std::vector<std::vector<uint32_t>>& squares, size_t i,
              const Visit& visit) {
    const std::vector<cMan>& men = *b.men;
    if (i == men.size()) return visit(b);
    const bool pawn = men[i].kind == TB_KIND_PAWN;
    const bool follows = i > 0 && men[i - 1].side == men[i].side && men[i - 1].kind == men[i].kind;
    for (uint32_t s : squares[i]) {
        if (pawn && (s < 8 || s >= 56)) continue;
        if (follows && s <= b.sq[2 + i - 1]) continue;
        if (b.Occupied(s, 2 + i)) continue;
        b.sq[2 + i] = s;
        PlaceMen(b, squares, i + 1, visit);
    }
}

// Walks the mover's king over its home squares (files a-d with pawns, the
// triangle without) and the other king over every square the scheme keeps;
// visit(board, last) for each pair taken, `last` for the pair that holds the
// highest index.
template <class Visit>
void WalkKingPairs(const cRun& run, cBoard& b, int every, const Visit& visit) {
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
            const bool take = pair % every == 0 || last;
            ++pair;
            if (!take) continue;
            b.sq[mover] = k1;
            b.sq[1 - mover] = k2;
            visit(b, last);
        }
    }
}

// Where the en-passant range starts: after the normal range, which the
// enumeration totals give.
uint32_t EnPassantStart(const cIndexFn& f, const std::vector<cMan>& men) {
    uint32_t firstPawns = 0, piece = 0;
    for (const cMan& m : men) {
        if (m.side != 0) continue;
        if (m.kind == TB_KIND_PAWN) ++firstPawns;
        else piece = m.kind;
    }
    if (men.size() == 2) return tbPairTotal1[TB_KIND_PAWN] * 47;
    if (f.slot == 1) return tbPairTotal1[TB_KIND_PAWN] * (firstPawns == 2 ? 1081 : 2820);
    return firstPawns == 2 ? tbPairTotal2[TB_KIND_PAWN][TB_KIND_PAWN] * 46
                           : tbPairTotal2[piece][TB_KIND_PAWN] * 47;
}

void CheckFunction(const cIndexFn& f, bool sampled) {
    const std::vector<cMan> men = MenOf(f.name);
    cRun run;
    run.f = &f;
    run.men = &men;
    run.sampled = sampled;
    run.pawns = std::any_of(men.begin(), men.end(), [](const cMan& m) { return m.kind == TB_KIND_PAWN; });
    if (!sampled) run.seen.assign(f.positions, false);
    const uint32_t mover = f.slot;
    bool pawnEach[2] = {};
    for (const cMan& m : men) pawnEach[m.side] |= m.kind == TB_KIND_PAWN;
    const bool ep = pawnEach[0] && pawnEach[1];
    const uint32_t normalEnd = ep ? EnPassantStart(f, men) : f.positions;

    // Squares each man may take: all of them, or in a sampled run of the
    // larger classes a handful per man (the same for identical men).
    std::mt19937 rng(uint32_t(std::hash<std::string>{}(f.name)) + f.slot);
    const bool thin = sampled && men.size() > 2;
    const uint32_t handful = men.size() == 3 ? 18 : 11;
    std::vector<uint32_t> all(64), edge;
    for (uint32_t s = 0; s < 64; ++s) {
        all[s] = s;
        const int r = Rank(s);
        // (and, where there is en passant, the ranks the double steps reach)
        if (r == 6 || r == 7 || (run.pawns && (r == 0 || r == 1)) || (ep && (r == 3 || r == 4)))
            edge.push_back(s);
    }
    auto pick = [&](std::vector<std::vector<uint32_t>>& squares) {
        for (size_t i = 0; i < men.size(); ++i) {
            if (i > 0 && men[i - 1].side == men[i].side && men[i - 1].kind == men[i].kind) {
                squares[i] = squares[i - 1];
                continue;
            }
            std::vector<uint32_t> s = all;
            std::shuffle(s.begin(), s.end(), rng);
            s.resize(handful);
            std::sort(s.begin(), s.end());
            squares[i] = s;
        }
    };

    auto visit = [&](cBoard& p) {
        if (p.Attacks(mover, p.sq[1 - mover])) return;  // the side not to move is in check
        const uint32_t index = run.Index(p, Same);
        run.Record(p, index, 0, normalEnd);
        run.CheckImages(p, index);
        if (!ep) return;
        // En passant: a pawn of the other side has just moved two squares and
        // stands beside a pawn of the mover's.
        uint32_t done[2] = {64, 64};
        for (size_t i = 0; i < men.size(); ++i) {
            if (men[i].side != 1 - mover || men[i].kind != TB_KIND_PAWN) continue;
            const uint32_t o = p.sq[2 + i];
            const uint32_t passRank = mover == 0 ? 4 : 3;
            if (uint32_t(Rank(o)) != passRank) continue;
            bool beside = false;
            for (size_t j = 0; j < men.size(); ++j)
                beside |= men[j].side == mover && men[j].kind == TB_KIND_PAWN &&
                          Rank(p.sq[2 + j]) == Rank(o) && std::abs(File(p.sq[2 + j]) - File(o)) == 1;
            const uint32_t e = mover == 0 ? o + 8 : o - 8, origin = mover == 0 ? o + 16 : o - 16;
            if (!beside || p.Occupied(e, 2 + men.size()) || p.Occupied(origin, 2 + men.size())) continue;
            if (e == done[0] || e == done[1]) continue;
            done[done[0] == 64 ? 0 : 1] = e;
            const uint32_t epIndex = run.Index(p, Same, 0, e);
            run.Record(p, epIndex, normalEnd, f.positions, e);
            run.CheckImages(p, epIndex, e);
        }
    };

    const int every = !sampled ? 1 : men.size() <= 2 ? 37 : run.pawns ? 89 : 23;
    cBoard b{&men, {}};
    std::vector<std::vector<uint32_t>> squares(men.size(), all);
    WalkKingPairs(run, b, every, [&](cBoard& kings, bool last) {
        if (thin) pick(squares);
        PlaceMen(kings, squares, 0, visit);
        if (thin && last) {
            // The highest index: every man on the edge ranks.
            std::vector<std::vector<uint32_t>> top(men.size(), edge);
            PlaceMen(kings, top, 0, visit);
        }
    });
    if (sampled) run.CheckKept();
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

// The five- and six-piece classes: every one sampled; every placement only
// where the table is small enough to walk in a few seconds.
using LargerFunction = IndexFunction;
using WalkedWhole = IndexFunction;
TEST_P(LargerFunction, Sampled) { CheckFunction(GetParam(), true); }
TEST_P(WalkedWhole, Exhaustive) { CheckFunction(GetParam(), false); }

std::vector<cIndexFn> SmallEnoughToWalk() {
    std::vector<cIndexFn> small;
    for (const cIndexFn& f : tbtest::LargerClassFunctions())
        if (f.positions <= 30000000u) small.push_back(f);
    return small;
}

std::string FunctionName(const ::testing::TestParamInfo<cIndexFn>& info) {
    return std::string(info.param.name) + (info.param.slot ? "B" : "W");
}

INSTANTIATE_TEST_SUITE_P(SmallClasses, IndexFunction,
                         ::testing::ValuesIn(tbtest::SmallClassFunctions()), FunctionName);
INSTANTIATE_TEST_SUITE_P(LargerClasses, LargerFunction,
                         ::testing::ValuesIn(tbtest::LargerClassFunctions()), FunctionName);
INSTANTIATE_TEST_SUITE_P(LargerClasses, WalkedWhole, ::testing::ValuesIn(SmallEnoughToWalk()),
                         FunctionName);

}  // namespace
