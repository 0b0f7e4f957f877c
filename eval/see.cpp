// Static exchange evaluation: the material balance of the capture sequence on
// one square, least valuable attacker first, with x-rays through the pieces
// that have taken part. Nothing on the board is moved.
#include <initializer_list>

#include "board/board.h"
#include "eval/eval.h"

namespace {

// Every piece of the board can join a list at most once.
constexpr int MAX_ATTACKERS = 64;

struct cAttackerList {
    uint8_t square[MAX_ATTACKERS];
    int count;
    void Add(uint32_t sq) {
        if (count < MAX_ATTACKERS) square[count++] = static_cast<uint8_t>(sq);
    }
};

// The first piece behind sq on the line away from target joins its colour's
// list when it attacks target once sq is gone.
void AddXray(const cPosition* pos, uint32_t sq, uint32_t target, cAttackerList lists[2]) {
    const cAttackEntry& line = AttackEntry(static_cast<int32_t>(sq) - static_cast<int32_t>(target));
    if ((line.mask & 64) == 0) return;
    const int32_t t = FirstOnLine(pos->occupied, static_cast<int32_t>(sq), -line.step);
    const uint32_t cell = pos->board[t];
    if (cell >= 16) return;
    if ((AttackEntry(t - static_cast<int32_t>(target)).mask & TYPE_MASK[cell]) != 0) lists[ColourOf(cell)].Add(t);
}

// The pieces of one colour that attack target, from excepted, in the order
// the exchange takes equal pieces: pawns, knights, bishops, rooks, queens,
// the king. The x-ray behind from is already in the list. A kind with no
// piece on a square it could attack target from is passed over; one such
// piece is tested alone; two or more are tested in the order of their list.
void AddAttackers(const cPosition* pos, uint32_t colour, uint32_t from, int32_t target, cAttackerList& list) {
    const uint32_t pawn = PieceCode(colour, PAWN);
    // White pawns take up the board, black ones down: from target - 17 and
    // - 15, or from target + 17 and + 15.
    const int32_t ahead = colour == WHITE ? -1 : 1;
    for (int32_t d : {17 * ahead, 15 * ahead}) {
        const int32_t sq = target + d;  // may lie before the board, in the guard cells
        if (pos->board[sq] == pawn && static_cast<uint32_t>(sq) != from) list.Add(static_cast<uint32_t>(sq));
    }
    const uint32_t t64 = Square64(static_cast<uint32_t>(target));
    const uint64_t reach[4] = {knightSquares[t64], diagonalSquares[t64], straightSquares[t64],
                               queenSquares[t64]};
    for (uint32_t kind = KNIGHT; kind <= QUEEN; ++kind) {
        const uint32_t code = PieceCode(colour, kind);
        const uint64_t candidates = pos->pieceBits[code] & reach[kind - KNIGHT];
        if (candidates == 0) continue;
        auto attacks = [&](uint32_t sq) {
            return sq != from && (kind == KNIGHT || LineClear(pos->occupied, static_cast<int32_t>(sq), target));
        };
        if ((candidates & (candidates - 1)) == 0) {
            const uint32_t sq = static_cast<uint32_t>(SquareOfBit(std::countr_zero(candidates)));
            if (attacks(sq)) list.Add(sq);
            continue;
        }
        for (uint32_t sq = pos->node[LIST_HEADER + code].next; sq < 120; sq = pos->node[sq].next) {
            const cAttackEntry& e = AttackEntry(static_cast<int32_t>(sq) - target);
            if ((e.mask & TYPE_MASK[code]) != 0 && attacks(sq)) list.Add(sq);
        }
    }
    const uint32_t k = cBoard::KingSquare(pos, colour);
    if (k < 120 && k != from && (AttackEntry(static_cast<int32_t>(k) - target).mask & 8) != 0) list.Add(k);
}

}  // namespace

int32_t StaticExchange(const cPosition* position, uint32_t from, uint32_t to) {
    const cPosition* pos = position;
    const uint32_t c = ColourOf(pos->board[from]) ^ 1;
    if (c > 1) return 0;  // no piece on from
    // Only the counts need a start value: no square is read past them.
    cAttackerList lists[2];
    lists[0].count = 0;
    lists[1].count = 0;
    const int32_t target = static_cast<int32_t>(to);

    AddXray(pos, from, to, lists);
    // The side that answers first: with nothing to take back, the capture
    // wins what stands on the square, and the mover's own pieces are not
    // needed.
    AddAttackers(pos, c, from, target, lists[c]);
    if (lists[c].count == 0) return CellValue(pos->board[to]);
    AddAttackers(pos, c ^ 1, from, target, lists[c ^ 1]);

    int32_t gain[2 * MAX_ATTACKERS + 2];
    gain[0] = CellValue(pos->board[to]);
    int32_t onSquare = CellValue(pos->board[from]);
    int d = 1;
    for (uint32_t side = c; lists[side].count > 0 && d < 2 * MAX_ATTACKERS + 1; side ^= 1) {
        cAttackerList& list = lists[side];
        int best = 0;
        int32_t bestValue = CellValue(pos->board[list.square[0]]);
        for (int i = 1; i < list.count; ++i) {
            const int32_t v = CellValue(pos->board[list.square[i]]);
            if (v < bestValue) {
                bestValue = v;
                best = i;
            }
        }
        const uint32_t sq = list.square[best];
        list.square[best] = list.square[--list.count];
        AddXray(pos, sq, to, lists);
        gain[d] = onSquare - gain[d - 1];
        ++d;
        onSquare = bestValue;
    }
    for (int k = d - 1; k >= 1; --k) {
        if (-gain[k] < gain[k - 1]) gain[k - 1] = -gain[k];
    }
    return gain[0];
}
