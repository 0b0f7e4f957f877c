// The fixture solver: plain move generation on a 64-square board and a
// round-by-round distance-to-mate solve of one material at a time, with the
// materials a capture or a promotion leads to solved first.
#include "tests/tablebase/tb_fixture.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <unordered_map>

#include "tablebase/tablebase.h"

namespace tbfixture {

namespace {

// Piece kinds fit in three bits, so a grid cell can pack them as colour * 8 + kind, and the same
// value indexes the "?pnbrq" letters in MaterialKey.
constexpr uint32_t PAWN = 1, KNIGHT = 2, BISHOP = 3, ROOK = 4, QUEEN = 5, KING = 6;

// Solver values: unknown, illegal, draw, win in m (WIN + m), loss in m (LOSS + m).
constexpr uint16_t V_UNKNOWN = 0, V_ILLEGAL = 1, V_DRAW = 2, V_WIN = 1000, V_LOSS = 2000;

// Values from V_WIN up to V_LOSS - 1 are wins and anything from V_LOSS up is a loss. V_LOSS itself
// means the side to move is checkmated now.
bool IsWin(uint16_t v) { return v >= V_WIN && v < V_LOSS; }
bool IsLoss(uint16_t v) { return v >= V_LOSS; }

// Sort order puts white (colour 0) before black, and within a colour the higher kind first, so a
// white queen sorts before a white pawn.
struct cManKind {
    uint32_t colour;
    uint32_t kind;
    bool operator<(const cManKind& o) const {
        return colour != o.colour ? colour < o.colour : kind > o.kind;
    }
    bool operator==(const cManKind& o) const { return colour == o.colour && kind == o.kind; }
};

// The solver handles at most two men besides the kings. cMaterial::push_back aborts on a third.
constexpr uint32_t MAX_MEN = 2;

// The men besides the kings; canonical order: white first, higher kinds first.
struct cMaterial {
    uint32_t n = 0;
    cManKind men[MAX_MEN] = {};
    size_t size() const { return n; }
    bool empty() const { return n == 0; }
    const cManKind& operator[](size_t i) const { return men[i]; }
    void push_back(const cManKind& m) {
        // A third man would overflow men[], so the program stops instead.
        if (n == MAX_MEN) abort();
        men[n++] = m;
    }
    // With at most two men, one compare-and-swap is enough to reach the canonical order.
    void Sort() {  // at most two men
        if (n == 2 && men[1] < men[0]) std::swap(men[0], men[1]);
    }
    bool operator==(const cMaterial& o) const {
        if (n != o.n) return false;
        for (uint32_t i = 0; i < n; ++i)
            if (!(men[i] == o.men[i])) return false;
        return true;
    }
    const cManKind* begin() const { return men; }
    const cManKind* end() const { return men + n; }
};

// Gives one letter pair per man in material order, for example "wpbp" for a white pawn against a
// black pawn. It is the key of the solved-materials map.
std::string MaterialKey(const cMaterial& m) {
    std::string s;
    for (const cManKind& k : m) {
        s += k.colour == 0 ? 'w' : 'b';
        s += "?pnbrq"[k.kind];
    }
    return s;
}

// A concrete placement: the kings and the men's squares in material order.
struct cBoardState {
    uint32_t wk, bk;
    uint32_t sq[2];
    uint32_t side;
};

// Mixed radix: white king, black king, then each man's square, all in base 64, and finally the
// side bit. For example, with no men, wk 4, bk 60 and black to move, the key is (4*64+60)*2+1 =
// 633. Keys of n men therefore run from 0 to (2 << 6*(2+n)) - 1.
uint64_t StateKey(const cBoardState& b, uint32_t n) {
    uint64_t key = uint64_t(b.wk) * 64 + b.bk;
    for (uint32_t i = 0; i < n; ++i) key = key * 64 + b.sq[i];
    return key * 2 + b.side;
}

// Inverse of StateKey. It peels off the side bit first, then the men from last to first, then the
// black king. Whatever is left is the white king, so 633 gives side 1, bk 60 and wk 4.
cBoardState StateFromKey(uint64_t key, uint32_t n) {
    cBoardState b{};
    b.side = uint32_t(key & 1);
    key >>= 1;
    for (uint32_t i = n; i-- > 0;) {
        b.sq[i] = uint32_t(key & 63);
        key >>= 6;
    }
    b.bk = uint32_t(key & 63);
    b.wk = uint32_t(key >> 6);
    return b;
}

// 64-square board: 0 empty, else colour * 8 + kind.
struct cGrid {
    // Index is rank * 8 + file. The white king is stored as 6 and the black king as 14.
    uint8_t cell[64] = {};
};

cGrid MakeGrid(const cMaterial& m, const cBoardState& b) {
    cGrid g;
    g.cell[b.wk] = KING;
    g.cell[b.bk] = 8 + KING;
    for (size_t i = 0; i < m.size(); ++i) g.cell[b.sq[i]] = uint8_t(m[i].colour * 8 + m[i].kind);
    return g;
}

// KING_D doubles as the eight ray directions for sliding pieces in Attacked and Successors.
const int KNIGHT_D[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
const int KING_D[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

bool On(int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; }

// Tells whether colour `by` attacks square `target`. It looks outward from the target for each
// attacker kind: pawns one rank behind it diagonally, knights and the king one step away, and
// sliders along each ray up to the first occupied cell.
bool Attacked(const cGrid& g, uint32_t target, uint32_t by) {
    const int tf = int(target & 7), tr = int(target >> 3);
    // Pawns of `by` attack diagonally forward.
    const int pr = by == 0 ? tr - 1 : tr + 1;
    // pr may fall off the board for a target on the edge rank, and On rejects those squares.
    for (int df : {-1, 1})
        if (On(tf + df, pr) && g.cell[pr * 8 + tf + df] == by * 8 + PAWN) return true;
    for (const auto& d : KNIGHT_D)
        if (On(tf + d[0], tr + d[1]) && g.cell[(tr + d[1]) * 8 + tf + d[0]] == by * 8 + KNIGHT)
            return true;
    for (const auto& d : KING_D)
        if (On(tf + d[0], tr + d[1]) && g.cell[(tr + d[1]) * 8 + tf + d[0]] == by * 8 + KING)
            return true;
    // A diagonal ray is dangerous only through a queen or bishop, and a straight one only through
    // a queen or rook. Any man of either colour stops the scan.
    for (const auto& d : KING_D) {
        const bool diagonal = d[0] != 0 && d[1] != 0;
        int f = tf + d[0], r = tr + d[1];
        while (On(f, r)) {
            const uint8_t c = g.cell[r * 8 + f];
            if (c != 0) {
                if (c >> 3 == by) {
                    const uint32_t k = c & 7;
                    if (k == QUEEN || (diagonal ? k == BISHOP : k == ROOK)) return true;
                }
                break;
            }
            f += d[0];
            r += d[1];
        }
    }
    return false;
}

// A position is legal only when all of these hold: the kings are on different squares and not
// adjacent; no two men share a square, kings included; no pawn is on the first or last rank; and
// the side not to move is not in check.
bool Legal(const cMaterial& m, const cBoardState& b) {
    if (b.wk == b.bk) return false;
    const int df = int(b.wk & 7) - int(b.bk & 7), dr = int(b.wk >> 3) - int(b.bk >> 3);
    if (df >= -1 && df <= 1 && dr >= -1 && dr <= 1) return false;
    // The bitmask starts with both kings, so a man placed on a king's square is caught as a clash.
    uint64_t used = (1ull << b.wk) | (1ull << b.bk);
    for (size_t i = 0; i < m.size(); ++i) {
        if (used & (1ull << b.sq[i])) return false;
        used |= 1ull << b.sq[i];
        if (m[i].kind == PAWN && (b.sq[i] < 8 || b.sq[i] >= 56)) return false;
    }
    const cGrid g = MakeGrid(m, b);
    // If the side to move attacks the other king, that king could be taken. Such a position cannot
    // arise, so it is illegal.
    const uint32_t otherKing = b.side == 0 ? b.bk : b.wk;
    return !Attacked(g, otherKing, b.side);
}

// A successor: the material after the move (men with their squares) and the side to move.
struct cSuccessor {
    cMaterial material;
    cBoardState state;
};

// Men of a position as (kind, square) for rebuilding after a move.
struct cPlaced {
    cManKind man;
    uint32_t square;
};

// Holds up to MAX_MEN + 1 placed men. push_back aborts only when a fourth would be added.
struct cPlacedList {
    uint32_t n = 0;
    cPlaced men[MAX_MEN + 1];
    void push_back(const cPlaced& p) {
        if (n > MAX_MEN) abort();
        men[n++] = p;
    }
};

// The list is taken by value and sorted into canonical material order. The sort is stable, so two
// men of the same kind keep their relative order. Unused square slots stay 0.
cSuccessor Rebuild(cPlacedList list, uint32_t wk, uint32_t bk, uint32_t side) {
    std::stable_sort(list.men, list.men + list.n,
                     [](const cPlaced& a, const cPlaced& b) { return a.man < b.man; });
    cSuccessor s;
    s.state = cBoardState{wk, bk, {0, 0}, side};
    for (uint32_t i = 0; i < list.n; ++i) {
        s.material.push_back(list.men[i].man);
        s.state.sq[i] = list.men[i].square;
    }
    return s;
}

// Every legal move of the side to move, as successors.
std::vector<cSuccessor> Successors(const cMaterial& m, const cBoardState& b) {
    std::vector<cSuccessor> out;
    out.reserve(48);
    const cGrid g = MakeGrid(m, b);
    const uint32_t us = b.side, them = b.side ^ 1;
    cPlacedList men;
    for (size_t i = 0; i < m.size(); ++i) men.push_back({m[i], b.sq[i]});

    // Builds the position after a move. It drops any man standing on `to` (a capture, including by
    // the king), moves and possibly promotes the mover, re-sorts the men into canonical order and
    // hands the move to the other side.
    auto emit = [&](int moverIndex, uint32_t from, uint32_t to, uint32_t promotion) {
        // moverIndex -1: the king.
        cPlacedList next;
        for (uint32_t i = 0; i < men.n; ++i) {
            // target() only lets a move land on an empty cell or an enemy man that is not a king,
            // so a man found on `to` is always a captured enemy.
            if (men.men[i].square == to) continue;  // captured
            cPlaced p = men.men[i];
            if (int(i) == moverIndex) {
                p.square = to;
                if (promotion != 0) p.man.kind = promotion;
            }
            next.push_back(p);
        }
        uint32_t wk = b.wk, bk = b.bk;
        if (moverIndex < 0) (us == 0 ? wk : bk) = to;
        (void)from;
        cSuccessor s = Rebuild(next, wk, bk, them);
        const cGrid ng = MakeGrid(s.material, s.state);
        const uint32_t ourKing = us == 0 ? wk : bk;
        // Discards moves that leave or put the mover's own king in check.
        if (!Attacked(ng, ourKing, them)) out.push_back(std::move(s));
    };
    // Returns 1 for an empty square, 2 for an enemy man that can be captured, and 0 for one of our
    // own men or the enemy king. Kings are never captured.
    auto target = [&](uint32_t sq) {
        const uint8_t c = g.cell[sq];
        if (c == 0) return 1;                              // empty
        if ((c >> 3) == them && (c & 7) != KING) return 2;  // capture
        return 0;                                          // blocked
    };

    const uint32_t ourKing = us == 0 ? b.wk : b.bk;
    for (const auto& d : KING_D) {
        const int f = int(ourKing & 7) + d[0], r = int(ourKing >> 3) + d[1];
        if (On(f, r) && target(uint32_t(r * 8 + f)) != 0) emit(-1, ourKing, uint32_t(r * 8 + f), 0);
    }
    for (uint32_t i = 0; i < men.n; ++i) {
        if (men.men[i].man.colour != us) continue;
        const uint32_t from = men.men[i].square;
        const int ff = int(from & 7), fr = int(from >> 3);
        const uint32_t kind = men.men[i].man.kind;
        if (kind == PAWN) {
            const int dir = us == 0 ? 1 : -1;
            const int lastRank = us == 0 ? 7 : 0;
            // Reaching the last rank yields four successors, one per promotion kind.
            auto pawnTo = [&](uint32_t to) {
                if (int(to >> 3) == lastRank) {
                    for (uint32_t promo : {QUEEN, ROOK, BISHOP, KNIGHT}) emit(int(i), from, to, promo);
                } else {
                    emit(int(i), from, to, 0);
                }
            };
            const int r1 = fr + dir;
            // The double step sits inside the single-step check, so it needs both squares empty
            // and only happens from the start rank. From there r2 is always on the board.
            if (On(ff, r1) && g.cell[r1 * 8 + ff] == 0) {
                pawnTo(uint32_t(r1 * 8 + ff));
                const int startRank = us == 0 ? 1 : 6;
                const int r2 = fr + 2 * dir;
                if (fr == startRank && g.cell[r2 * 8 + ff] == 0) pawnTo(uint32_t(r2 * 8 + ff));
            }
            // Pawns move diagonally only to capture. An empty diagonal square gives no move.
            for (int df : {-1, 1})
                if (On(ff + df, r1) && target(uint32_t(r1 * 8 + ff + df)) == 2)
                    pawnTo(uint32_t(r1 * 8 + ff + df));
            continue;
        }
        if (kind == KNIGHT) {
            for (const auto& d : KNIGHT_D) {
                const int f = ff + d[0], r = fr + d[1];
                if (On(f, r) && target(uint32_t(r * 8 + f)) != 0)
                    emit(int(i), from, uint32_t(r * 8 + f), 0);
            }
            continue;
        }
        // Only bishops, rooks and queens reach here, since pawns and knights `continue` above. A
        // ray goes on through empty squares and stops after a capture or at a blocker.
        for (const auto& d : KING_D) {
            const bool diagonal = d[0] != 0 && d[1] != 0;
            if (kind == BISHOP && !diagonal) continue;
            if (kind == ROOK && diagonal) continue;
            int f = ff + d[0], r = fr + d[1];
            while (On(f, r)) {
                const int t = target(uint32_t(r * 8 + f));
                if (t != 0) emit(int(i), from, uint32_t(r * 8 + f), 0);
                if (t != 1) break;
                f += d[0];
                r += d[1];
            }
        }
    }
    return out;
}

bool InCheck(const cMaterial& m, const cBoardState& b) {
    const cGrid g = MakeGrid(m, b);
    return Attacked(g, b.side == 0 ? b.wk : b.bk, b.side ^ 1);
}

// ---------------------------------------------------------------------------
// Solving one material
// ---------------------------------------------------------------------------

struct cSolved {
    // Two domain shapes exist. With no blocked pawns the domain is every key from 0 to count-1,
    // and the place equals the key. With blocked pawns only listed keys exist: keys maps a place
    // to its key and slot maps a key back to its place.
    cMaterial material;
    bool blockedPawns = false;  // domain: white pawn directly below the black pawn
    std::vector<uint64_t> keys;                  // domain states
    std::unordered_map<uint64_t, uint32_t> slot;  // key -> place (only when not full)
    std::vector<uint16_t> value;

    bool Full() const { return !blockedPawns; }
    int64_t Find(uint64_t key) const {
        // Returns -1 for keys outside the domain, which ValueOf then reports as V_ILLEGAL.
        if (Full()) return key < value.size() ? int64_t(key) : -1;
        auto it = slot.find(key);
        return it == slot.end() ? -1 : int64_t(it->second);
    }
    uint16_t ValueOf(uint64_t key) const {
        const int64_t i = Find(key);
        return i < 0 ? V_ILLEGAL : value[size_t(i)];
    }
};

// Memo of every material solved so far, keyed by MaterialKey. unique_ptr entries in a std::map
// keep returned references valid while later materials are inserted during recursive solves.
std::map<std::string, std::unique_ptr<cSolved>>& SolvedMaterials() {
    static std::map<std::string, std::unique_ptr<cSolved>> solved;
    return solved;
}

// Declared ahead because SuccessorValue and Solve call each other: solving a material first solves
// the materials its captures and promotions lead to.
const cSolved& Solve(const cMaterial& material);

// The same position with the colours exchanged and the board turned over.
cSuccessor Mirror(const cSuccessor& s) {
    cPlacedList men;
    for (uint32_t i = 0; i < s.material.n; ++i)
        men.push_back({cManKind{s.material.men[i].colour ^ 1, s.material.men[i].kind},
                       s.state.sq[i] ^ 56});
    return Rebuild(men, s.state.bk ^ 56, s.state.wk ^ 56, s.state.side ^ 1);
}

// A value is always from the side to move's view. Mirroring swaps colours and the side together,
// so the value carries over unchanged.
uint16_t SuccessorValue(const cSuccessor& s) {
    if (s.material.empty()) return V_DRAW;  // bare kings
    // Canonical order puts white men first, so a black first man means there are no white men.
    // Only white-first materials are solved.
    if (s.material.men[0].colour == 1) return SuccessorValue(Mirror(s));  // only black men
    const cSolved& solved = Solve(s.material);
    return solved.ValueOf(StateKey(s.state, uint32_t(s.material.size())));
}

bool IsBlockedPair(const cMaterial& m) {
    return m.size() == 2 && m[0] == cManKind{0, PAWN} && m[1] == cManKind{1, PAWN};
}

const cSolved& Solve(const cMaterial& material) {
    const std::string key = MaterialKey(material);
    auto& solved = SolvedMaterials();
    if (auto it = solved.find(key); it != solved.end()) return *it->second;

    auto result = std::make_unique<cSolved>();
    cSolved& s = *result;
    s.material = material;
    const uint32_t n = uint32_t(material.size());
    // The blocked white-and-black pawn pair is the only two-man material solved. Any other pair
    // aborts.
    if (n == 2) {
        if (!IsBlockedPair(material)) {
            fprintf(stderr, "fixture: material %s is not solved\n", key.c_str());
            abort();
        }
        s.blockedPawns = true;
        // wp runs 8..47, so the black pawn on wp + 8 lands on 16..55 and neither pawn is on an
        // edge rank. That gives 64*64*40*2 = 327680 states. Neither pawn can move, so every move
        // that keeps this material keeps the pawns in place.
        for (uint32_t wk = 0; wk < 64; ++wk)
            for (uint32_t bk = 0; bk < 64; ++bk)
                for (uint32_t wp = 8; wp < 48; ++wp)
                    for (uint32_t side = 0; side < 2; ++side) {
                        const uint64_t k = StateKey(cBoardState{wk, bk, {wp, wp + 8}, side}, 2);
                        s.slot.emplace(k, uint32_t(s.keys.size()));
                        s.keys.push_back(k);
                    }
    } else {
        // Full domain size: n = 0 gives 2 << 12 = 8192 (64*64*2) and n = 1 gives 2 << 18 = 524288.
        const uint64_t count = uint64_t(2) << (6 * (2 + n));
        for (uint64_t k = 0; k < count; ++k) s.keys.push_back(k);
    }
    const size_t states = s.keys.size();
    s.value.assign(states, V_UNKNOWN);

    // Successors inside this material (as places), and the summary of those
    // that leave it (their values are final already).
    std::vector<uint32_t> childStart(states + 1, 0);
    std::vector<uint32_t> children;
    // convWin holds the shortest win a conversion gives, with 0 meaning none. convLossMax holds
    // the longest opponent win among conversions. convNotWinForThem is set when some conversion
    // draws or wins, so the state can never be lost.
    std::vector<uint16_t> convWin(states, 0);         // fastest win through a conversion
    std::vector<uint16_t> convLossMax(states, 0);     // slowest opponent win through one
    std::vector<uint8_t> convNotWinForThem(states, 0);
    // maxConv is the deepest conversion value seen; it decides how long the rounds must go on.
    uint16_t maxConv = 0;

    for (size_t i = 0; i < states; ++i) {
        childStart[i] = uint32_t(children.size());
        const cBoardState b = StateFromKey(s.keys[i], n);
        if (!Legal(material, b)) {
            s.value[i] = V_ILLEGAL;
            continue;
        }
        const std::vector<cSuccessor> next = Successors(material, b);
        if (next.empty()) {
            // No legal move means checkmate (loss in 0) or stalemate (draw).
            s.value[i] = InCheck(material, b) ? V_LOSS : V_DRAW;
            continue;
        }
        for (const cSuccessor& c : next) {
            if (c.material == material) {
                const int64_t place = s.Find(StateKey(c.state, n));
                if (place < 0) {
                    fprintf(stderr, "fixture: move leaves the solved domain of %s\n", key.c_str());
                    abort();
                }
                children.push_back(uint32_t(place));
                continue;
            }
            // A conversion's value is from the opponent's view, since they move next. If they are
            // lost in m we win in m + 1, so mate right after the move (V_LOSS + 0) gives win 1.
            const uint16_t v = SuccessorValue(c);
            if (IsLoss(v)) {
                const uint16_t win = uint16_t(v - V_LOSS + 1);
                if (convWin[i] == 0 || win < convWin[i]) convWin[i] = win;
                maxConv = std::max(maxConv, win);
                convNotWinForThem[i] = 1;
            } else if (IsWin(v)) {
                const uint16_t m = uint16_t(v - V_WIN);
                convLossMax[i] = std::max(convLossMax[i], m);
                maxConv = std::max(maxConv, m);
            } else {
                convNotWinForThem[i] = 1;  // a draw
            }
        }
    }
    childStart[states] = uint32_t(children.size());

    // Round m first finds the wins in m: a conversion winning in m, or an in-material move to a
    // position lost in m - 1. It then finds the losses, where every move gives the opponent a win,
    // and the loss is as long as the longest such win.
    for (uint16_t m = 1;; ++m) {
        bool changed = false;
        std::vector<uint32_t> newWins;
        for (size_t i = 0; i < states; ++i) {
            if (s.value[i] != V_UNKNOWN) continue;
            bool win = convWin[i] == m;
            for (uint32_t c = childStart[i]; !win && c < childStart[i + 1]; ++c)
                win = s.value[children[c]] == V_LOSS + m - 1;
            if (win) newWins.push_back(uint32_t(i));
        }
        // All wins of round m are set before the loss pass. That lets a position whose last open
        // move reaches a new win in m be marked lost in the same round.
        for (uint32_t i : newWins) s.value[i] = uint16_t(V_WIN + m);
        changed = !newWins.empty();
        for (size_t i = 0; i < states; ++i) {
            // A draw or win available through a conversion means this state is never lost.
            if (s.value[i] != V_UNKNOWN || convNotWinForThem[i]) continue;
            uint16_t longest = convLossMax[i];
            bool allWins = true;
            for (uint32_t c = childStart[i]; allWins && c < childStart[i + 1]; ++c) {
                const uint16_t v = s.value[children[c]];
                // Any child still unknown, drawn or lost ends the scan, and the state waits for a
                // later round.
                if (IsWin(v))
                    longest = std::max<uint16_t>(longest, uint16_t(v - V_WIN));
                else
                    allWins = false;
            }
            if (allWins) {
                s.value[i] = uint16_t(V_LOSS + longest);
                changed = true;
            }
        }
        // Conversions can fire at any round up to maxConv, and a loss through one can surface a
        // round later. So the loop stops only on a quiet round past maxConv + 1; with maxConv 5 it
        // runs at least through m = 7.
        if (!changed && m > maxConv + 1) break;
    }
    // States that neither side could force by the end are draws.
    for (uint16_t& v : s.value)
        if (v == V_UNKNOWN) v = V_DRAW;

    // The reference is taken before the unique_ptr moves into the map. The object's address does
    // not change.
    cSolved& stored = *result;
    solved.emplace(key, std::move(result));
    return stored;
}

// Wins and losses are capped at depth 126 before encoding. Illegal states give NO_VALUE.
uint8_t EncodeByte(uint16_t v) {
    if (v == V_DRAW) return 0;
    if (IsWin(v)) return WinByte(std::min<uint32_t>(v - V_WIN, 126));
    if (IsLoss(v)) return LossByte(std::min<uint32_t>(v - V_LOSS, 126));
    return NO_VALUE;
}

// The material of a class name whose first side is white.
cMaterial MaterialOfName(const std::string& name) {
    cMaterial m;
    uint32_t colour = 0;
    for (size_t i = 1; i < name.size(); ++i) {
        const char c = name[i];
        if (c == 'k') {
            colour = 1;
            continue;
        }
        const uint32_t kind = c == 'p' ? PAWN : c == 'n' ? KNIGHT : c == 'b' ? BISHOP
                            : c == 'r' ? ROOK : QUEEN;
        m.push_back({colour, kind});
    }
    m.Sort();
    return m;
}

// Linear scan over class ids 1..TB_CLASS_COUNT. 0 means no class has that name.
uint32_t ClassIdOfName(const std::string& name) {
    for (uint32_t id = 1; id <= TB_CLASS_COUNT; ++id)
        if (name == tbClasses[id].name) return id;
    return 0;
}

}  // namespace

// Returns NO_VALUE for input outside the solver's scope: more than two men, squares or colours out
// of range, kinds outside pawn..queen, an unsupported pair, or an illegal position.
uint8_t SolvedByte(const cFixturePosition& position) {
    if (position.men.size() > MAX_MEN) return NO_VALUE;
    if (position.whiteKing >= 64 || position.blackKing >= 64 || position.side > 1) return NO_VALUE;
    cPlacedList men;
    for (const cFixtureMan& man : position.men) {
        if (man.square >= 64 || man.colour > 1 || man.kind < PAWN || man.kind > QUEEN)
            return NO_VALUE;
        men.push_back({cManKind{man.colour, man.kind}, man.square});
    }
    const cSuccessor s = Rebuild(men, position.whiteKing, position.blackKing, position.side);
    // An unsolved pair would abort in Solve, so it is refused here. A white and black pawn not
    // standing blocked fall outside the domain and come back as V_ILLEGAL, so they also end as
    // NO_VALUE.
    if (s.material.size() == 2 && !IsBlockedPair(s.material)) return NO_VALUE;
    if (!Legal(s.material, s.state)) return NO_VALUE;
    return EncodeByte(SuccessorValue(s));
}

const std::vector<std::string>& FixtureClassNames() {
    static const std::vector<std::string> names = {"kqk", "krk", "kbk", "knk", "kpk", "kpkp"};
    return names;
}

// Builds each (name, slot) table once and caches it with its clash count. Every solved state whose
// side to move matches the slot is placed through the class's own index function, so the bytes sit
// where the engine's indexing expects them.
const std::vector<uint8_t>& FixtureTable(const std::string& name, uint32_t slot,
                                         uint64_t* conflicts) {
    static std::map<std::pair<std::string, uint32_t>, std::pair<std::vector<uint8_t>, uint64_t>>
        tables;
    auto found = tables.find({name, slot});
    if (found == tables.end()) {
        BuildEnumerationTables();
        const uint32_t id = ClassIdOfName(name);
        // An unknown name, or a slot with no index function, aborts.
        if (id == 0 || tbClasses[id].indexFn[slot] == nullptr) {
            fprintf(stderr, "fixture: no index function for %s\n", name.c_str());
            abort();
        }
        const cTbClassDesc& record = tbClasses[id];
        // Entries that no solved state reaches keep NO_VALUE.
        std::vector<uint8_t> table(record.positions[slot], NO_VALUE);
        uint64_t clashes = 0;
        const cMaterial material = MaterialOfName(name);
        const cSolved& solved = Solve(material);
        const uint32_t n = uint32_t(material.size());
        std::vector<uint8_t> written(table.size(), 0);
        for (size_t i = 0; i < solved.keys.size(); ++i) {
            const uint16_t v = solved.value[i];
            if (v == V_ILLEGAL) continue;
            const cBoardState b = StateFromKey(solved.keys[i], n);
            // Slot 0 takes white-to-move states and slot 1 black-to-move states.
            if (b.side != slot) continue;
            cTbPieceSquares first{}, second{};
            first.square[TB_SLOT_KING] = b.wk;
            second.square[TB_SLOT_KING] = b.bk;
            // Counts men per colour and kind, so a second man of the same kind takes the next of
            // its three square slots.
            uint32_t used[2][6] = {};
            for (uint32_t j = 0; j < n; ++j) {
                cTbPieceSquares& side = material[j].colour == 0 ? first : second;
                uint32_t& k = used[material[j].colour][material[j].kind];
                // The square slot is (kind - 1) * 3 + count: the first pawn goes to 0, a knight to
                // 3 and a queen to 12.
                side.square[(material[j].kind - 1) * 3 + k++] = b.sq[j];
            }
            const uint32_t index = record.indexFn[slot](&first, &second, TB_NO_EP_SQUARE, 0);
            // An index past the table's end is counted as a clash rather than written.
            if (index >= table.size()) {
                ++clashes;
                continue;
            }
            const uint8_t byte = EncodeByte(v);
            // Two states that land on one index clash only if their bytes differ. An equal byte
            // written twice is accepted.
            if (written[index] && table[index] != byte) ++clashes;
            table[index] = byte;
            written[index] = 1;
        }
        found = tables.emplace(std::make_pair(name, slot), std::make_pair(std::move(table), clashes))
                    .first;
    }
    // The clash count is reported on cache hits too. Passing nullptr skips it.
    if (conflicts != nullptr) *conflicts = found->second.second;
    return found->second.first;
}

bool WriteFixtureTables(const std::string& dir) {
    // mkdir's result is ignored. If the folder is missing or unwritable, the failure shows up at
    // fopen.
    mkdir(dir.c_str(), 0755);
    for (const std::string& name : FixtureClassNames()) {
        for (uint32_t slot = 0; slot < 2; ++slot) {
            uint64_t conflicts = 0;
            const std::vector<uint8_t>& table = FixtureTable(name, slot, &conflicts);
            // Writing stops at the first class with clashes and returns false. Files written
            // before stay on disk.
            if (conflicts != 0) {
                fprintf(stderr, "fixture: %llu entries of %s slot %u clash\n",
                        static_cast<unsigned long long>(conflicts), name.c_str(), slot);
                return false;
            }
            const std::string path = dir + "/" + name + (slot == 0 ? ".nbw" : ".nbb");
            FILE* f = fopen(path.c_str(), "wb");
            if (f == nullptr) {
                fprintf(stderr, "fixture: cannot write %s\n", path.c_str());
                return false;
            }
            // fclose runs even after a short fwrite, so the handle is closed on both paths.
            const bool ok = fwrite(table.data(), 1, table.size(), f) == table.size();
            if (fclose(f) != 0 || !ok) {
                fprintf(stderr, "fixture: cannot write %s\n", path.c_str());
                return false;
            }
        }
    }
    return true;
}

}  // namespace tbfixture
