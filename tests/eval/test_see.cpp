// Static exchange on one square: least valuable attacker first, x-rays
// through the pieces that took part, kings as attackers.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "tests/eval/eval_test_support.h"
#include "tests/support/epd.h"
#include "uci/uci.h"

namespace {

using namespace evaltest;

// Each case prices the exchange that starts with the piece on from taking whatever stands on to,
// in the engine's units where a pawn is 256 and a rook 1280; in the first case the rook gains the
// pawn and is lost to the recapture: 256 - 1280.
TEST(StaticExchange, Examples) {
    InitEngineOnce();
    struct Case {
        const char* fen;
        const char* from;
        const char* to;
        int32_t value;
        const char* why;
    };
    const Case cases[] = {
        {"4k3/8/2p5/3p4/8/8/8/3RK3 w - - 0 1", "d1", "d5", 256 - 1280, "rook takes a pawn defended by a pawn"},
        {"4k3/8/2p5/3p4/8/8/3R4/3RK3 w - - 0 1", "d2", "d5", -768, "the second rook x-rays through the first"},
        {"4k3/8/8/3r4/4P3/8/8/4K3 w - - 0 1", "e4", "d5", 1280, "pawn takes an undefended rook"},
        {"4k3/8/8/8/8/8/8/3RK3 w - - 0 1", "d1", "d5", 0, "nothing captured, nothing attacks"},
        {"4k3/8/2p5/8/8/8/8/3RK3 w - - 0 1", "d1", "d5", -1280, "a move onto a guarded square"},
        {"8/8/8/8/8/4k3/3p4/3RK3 w - - 0 1", "d1", "d2", 256, "kings recapture at 4096"},
        {"4k3/8/8/3p4/2P5/8/8/4K3 b - - 0 1", "d5", "c4", 256, "black pawn takes"},
        {"4k3/8/4q3/3p4/4N3/8/8/4K3 w - - 0 1", "e4", "d6", -832, "knight steps onto a square the queen holds"},
        {"4k3/8/8/3p4/3R4/8/8/3rK3 w - - 0 1", "d4", "d5", 256 - 1280, "the only defender stands behind the taker"},
        {"r3k3/8/8/8/8/8/8/N3K3 b - - 0 1", "a8", "a1", 832, "a corner target: the pawn cells below it are off the board"},
    };
    cPosition pos{};
    for (const Case& c : cases) {
        ASSERT_TRUE(evaltest::SetUp(&pos, c.fen)) << c.fen;
        const uint32_t from = static_cast<uint32_t>(uci.SquareFromText(c.from));
        const uint32_t to = static_cast<uint32_t>(uci.SquareFromText(c.to));
        EXPECT_EQ(StaticExchange(&pos, from, to), c.value) << c.why << ": " << c.fen;
    }
}

// The exchange worked out the plain way: every piece of the board tried
// against the target through the attack table and a walk over the cells, in
// the order of the piece lists; the same rules of capture order and x-rays.
struct cPlainList {
    // Squares of one side's attackers on the target, appended as found; an entry is removed by
    // moving the last one into its place, so the order changes as the exchange runs.
    uint32_t square[64];
    int count = 0;
};

// True when the piece on sq attacks target on the current board: the attack entry for the
// difference must allow its type, and a slider's walk must meet no occupied cell before target.
// The board is never changed during the exchange, so a piece lined up behind another is blocked
// here and enters the lists only through PlainXray.
bool Reaches(const cPosition* pos, int32_t sq, int32_t target) {
    const cAttackEntry& e = AttackEntry(sq - target);
    if (!(e.mask & TYPE_MASK[pos->board[sq]])) return false;
    if (!SLIDER[pos->board[sq]]) return true;
    int32_t t = sq + e.step;
    while (t != target && pos->board[t] == EMPTY) t += e.step;
    return t == target;
}

// Does nothing unless the entry for sq - target has bit 64 in its mask; otherwise it walks from sq
// away from target past empty cells, and the first occupied cell, if its code is below 16 and its
// type is allowed by the attack entry from there, joins its colour's list.
void PlainXray(const cPosition* pos, int32_t sq, int32_t target, cPlainList lists[2]) {
    const cAttackEntry& line = AttackEntry(sq - target);
    if (!(line.mask & 64)) return;
    int32_t t = sq - line.step;
    while (pos->board[t] == EMPTY) t -= line.step;
    const uint8_t cell = pos->board[t];
    if (cell < 16 && (AttackEntry(t - target).mask & TYPE_MASK[cell]))
        lists[ColourOf(cell)].square[lists[ColourOf(cell)].count++] = static_cast<uint32_t>(t);
}

int32_t PlainExchange(const cPosition* pos, uint32_t from, uint32_t to) {
    // c is the side that answers the first capture.
    const uint32_t c = ColourOf(pos->board[from]) ^ 1;
    const int32_t target = static_cast<int32_t>(to);
    cPlainList lists[2];
    // The x-ray behind the moving piece is listed before any other attacker.
    PlainXray(pos, static_cast<int32_t>(from), target, lists);
    for (uint32_t colour : {c, c ^ 1}) {
        cPlainList& list = lists[colour];
        // Pawns by their two cells, from target - 17 then - 15 for white,
        // + 17 then + 15 for black; every other kind in its list's order.
        const int32_t ahead = colour == WHITE ? -1 : 1;
        for (int32_t d : {17 * ahead, 15 * ahead})
            if (pos->board[target + d] == PieceCode(colour, PAWN) && static_cast<uint32_t>(target + d) != from)
                list.square[list.count++] = static_cast<uint32_t>(target + d);
        for (uint32_t kind = KNIGHT; kind <= KING; ++kind) {
            for (uint32_t sq = pos->node[LIST_HEADER + PieceCode(colour, kind)].next; sq < 120; sq = pos->node[sq].next)
                if (sq != from && Reaches(pos, static_cast<int32_t>(sq), target)) list.square[list.count++] = sq;
        }
    }
    // With no answer the result is just the captured cell's value, 0 for a move onto an empty
    // square as in the fourth example.
    if (lists[c].count == 0) return CellValue(pos->board[to]);
    int32_t gain[130];
    // gain[d] is the balance for the side making capture d once it is made, before any reply;
    // onSquare is the value of the piece now on the target, the one the next capture takes.
    gain[0] = CellValue(pos->board[to]);
    int32_t onSquare = CellValue(pos->board[from]);
    int d = 1;
    // Sides alternate, each using its least valuable attacker (the earliest listed on ties); the
    // exchange ends when the side to capture has no attacker left, even if a king was just put on
    // the target.
    for (uint32_t side = c; lists[side].count > 0; side ^= 1) {
        cPlainList& list = lists[side];
        int best = 0;
        for (int i = 1; i < list.count; ++i)
            if (CellValue(pos->board[list.square[i]]) < CellValue(pos->board[list.square[best]])) best = i;
        const uint32_t sq = list.square[best];
        const int32_t value = CellValue(pos->board[sq]);
        list.square[best] = list.square[--list.count];
        PlainXray(pos, static_cast<int32_t>(sq), target, lists);
        gain[d] = onSquare - gain[d - 1];
        ++d;
        onSquare = value;
    }
    // Walking back, each side may decline to capture: gain[k-1] becomes -gain[k] when that is
    // smaller. Example six: gains 256, 1024 (black king takes the rook), 3072 (white king takes
    // the king); gain[1] becomes -3072, and gain[0] keeps 256 since 3072 is not below it.
    for (int k = d - 1; k >= 1; --k)
        if (-gain[k] < gain[k - 1]) gain[k - 1] = -gain[k];
    return gain[0];
}

// Every pseudo-legal move of every perft.epd position and of each position
// after one of its moves, exchanged both ways.
TEST(StaticExchange, AgreesWithThePlainExchangeOverManyPositions) {
    InitEngineOnce();
    std::vector<std::string> fens;
    std::string error;
    ASSERT_TRUE(ReadEpdFens("perft.epd", &fens, &error)) << error;
    static cPosition pos;
    int exchanges = 0;
    // Compares both exchanges for every pseudo-legal move of pos except castling and en passant;
    // an ASSERT failure inside returns only from this lambda, so the outer loop goes on.
    auto checkAll = [&](const std::string& where) {
        cMoveEntry list[MAX_MOVES];
        const cMoveEntry* end = cMoveGen::GenerateMoves(&pos, list);
        for (const cMoveEntry* e = list; e < end; ++e) {
            if (MoveIsCastling(e->move) || MoveIsEnPassant(e->move)) continue;
            ASSERT_EQ(StaticExchange(&pos, MoveFrom(e->move), MoveTo(e->move)),
                      PlainExchange(&pos, MoveFrom(e->move), MoveTo(e->move)))
                << where << " move " << MoveFrom(e->move) << "-" << MoveTo(e->move);
            ++exchanges;
        }
    };
    for (const std::string& fen : fens) {
        ASSERT_TRUE(evaltest::SetUp(&pos, fen)) << fen;
        checkAll(fen);
        cMoveEntry moves[MAX_MOVES];
        const cMoveEntry* end = cMoveGen::GenerateMoves(&pos, moves);
        for (const cMoveEntry* e = moves; e < end; ++e) {
            // Children are made only from positions not in check and only for legal moves, each
            // unmade before the next.
            if (pos.checkers || !cMoveMaker::IsLegal(&pos, e->move)) continue;
            cUndo undo;
            cMoveMaker::MakeMove(&pos, e->move, &undo);
            checkAll(fen + " after a move");
            cMoveMaker::UnmakeMove(&pos, e->move, &undo);
        }
    }
    EXPECT_GT(exchanges, 1000);
}

}  // namespace
