// Board utilities: set-up helpers, attack and check tests, pins, counts.
#include <cstring>
#include <initializer_list>

#include "board/board.h"
#include "board/board_internal.h"

// Element i stands for 0x88 square i - 64 and is a guard wherever that value has a 0x88 bit set.
// Element 0 (square -64) is a guard and element 64 (square 0) is empty. Any square from -64 to 191
// can thus be read through board, and OFF_LINE (0x88) reads a guard.
void cBoard::ClearBoard(cPosition* pos) {
    for (int i = 0; i < 256; ++i) pos->mailbox[i] = ((i - 64) & 0x88) ? OFF_BOARD : EMPTY;
    pos->board = &pos->mailbox[64];
}

// Each colour's headers form one chain from the king header down to the pawn header, then
// LIST_END. Each piece is linked right after the header of its code, so walking from a king header
// visits every piece of that colour, passing header nodes (index 120 or above) between kinds.
void cBoard::BuildPieceLists(cPosition* pos) {
    cListNode* node = pos->node;
    for (uint32_t k = 6; k >= 2; --k) {
        for (uint32_t base : {LIST_HEADER, LIST_HEADER + 8}) {
            node[base + k].next = static_cast<uint8_t>(base + k - 1);
            node[base + k - 1].prev = static_cast<uint8_t>(base + k);
        }
    }
    node[LIST_HEADER + 1].next = LIST_END;
    node[LIST_HEADER + 9].next = LIST_END;
    const uint8_t* b = pos->board;
    pos->occupied = 0;
    for (uint64_t& bits : pos->pieceBits) bits = 0;
    // Squares rise from 0 and each piece goes to the front of its list, so a list holds its pieces
    // from the highest square down.
    for (uint32_t s = 0; s < 120; ++s) {
        uint8_t cell = b[s];
        if (cell == EMPTY || cell == OFF_BOARD) continue;
        pos->occupied |= SquareBit(static_cast<int32_t>(s));
        pos->pieceBits[cell] |= SquareBit(static_cast<int32_t>(s));
        uint32_t header = LIST_HEADER + cell;
        node[s].next = node[header].next;
        node[node[header].next].prev = static_cast<uint8_t>(s);
        node[s].prev = static_cast<uint8_t>(header);
        node[header].next = static_cast<uint8_t>(s);
    }
}

// The file bytes sit at offsets 4 and 20 of a zeroed buffer, so files -1 and 8 read as empty. A
// white pawn on 0x14 sets bit 1 of white byte 4. The cell < 16 test passes over EMPTY and
// OFF_BOARD.
void cBoard::BuildPawnBits(cPosition* pos) {
    std::memset(pos->pawnFileBuf, 0, sizeof(pos->pawnFileBuf));
    pos->pawnFiles[0] = &pos->pawnFileBuf[4];
    pos->pawnFiles[1] = &pos->pawnFileBuf[20];
    for (uint32_t s = 0; s < 120; ++s) {
        uint8_t cell = pos->board[s];
        if (cell < 16 && KindOf(cell) == PAWN)
            pos->pawnFiles[ColourOf(cell)][s & 15] |= static_cast<uint8_t>(1u << (s >> 4));
    }
}

// memcpy copies board and pawnFiles still pointing into src, so they are aimed at dst's own
// buffers. Copying onto itself returns early, as memcpy needs distinct objects.
void cBoard::CopyPosition(cPosition* dst, const cPosition* src) {
    if (dst == src) return;
    std::memcpy(dst, src, sizeof(cPosition));
    dst->board = &dst->mailbox[64];
    dst->pawnFiles[0] = &dst->pawnFileBuf[4];
    dst->pawnFiles[1] = &dst->pawnFileBuf[20];
}

// The king from its step squares, every other piece through the piece bits.
bool cBoard::IsSquareAttacked(const cPosition* pos, uint32_t square, uint32_t colour) {
    // Any bit of the colour's king among the squares a king steps to from square means an attack.
    if (kingSquares[Square64(square)] & pos->pieceBits[PieceCode(colour, KING)]) return true;
    return IsSquareAttackedByPieces(pos, square, colour);
}

namespace {

// Direct check by the piece on `from` against the king on k.
inline bool DirectAttack(const cPosition* pos, int32_t from, int32_t k) {
    // The attack table, looked up by square difference, says whether this kind can reach the king
    // at all. A knight, pawn or king then gives check outright; a slider only when the squares
    // between are empty.
    const uint8_t code = pos->board[from];
    const cAttackEntry& e = AttackEntry(from - k);
    if (!(e.mask & TYPE_MASK[code])) return false;
    if (!SLIDER[code]) return true;
    return LineClear(pos->occupied, from, k);
}

// A slider of colour x uncovered on the line through `from` toward the
// king on k; returns its square or -1.
inline int32_t DiscoveredAttacker(const cPosition* pos, int32_t from, int32_t k, uint32_t x) {
    // The first piece beyond from, away from the king, is examined only when from and the king
    // share a clear line. A line that meets no piece ends on OFF_LINE, a guard cell whose colour
    // is never x.
    const uint8_t* b = pos->board;
    const cAttackEntry& e = AttackEntry(from - k);
    if (!(e.mask & 64)) return -1;
    if (!LineClear(pos->occupied, from, k)) return -1;
    const int32_t behind = FirstOnLine(pos->occupied, from, -e.step);
    const uint8_t cell = b[behind];
    if (ColourOf(cell) == x && (AttackEntry(behind - k).mask & TYPE_MASK[cell])) return behind;
    return -1;
}

}  // namespace

// After a null move it answers false. After set-up, castling or en passant the full attack test
// runs, since those moves change more than two squares. Otherwise only the piece that arrived on
// to, or a slider uncovered behind from, can give check.
bool cBoard::IsInCheck(const cPosition* pos) {
    const cMove m = pos->lastMove;
    if (m == NULL_MOVE) return false;
    const int32_t k = static_cast<int32_t>(KingSquare(pos, pos->side));
    if (m == NO_MOVE || (m & (MOVE_CASTLING | MOVE_EN_PASSANT)))
        return IsSquareAttacked(pos, static_cast<uint32_t>(k), pos->xside);
    if (DirectAttack(pos, static_cast<int32_t>(MoveTo(m)), k)) return true;
    return DiscoveredAttacker(pos, static_cast<int32_t>(MoveFrom(m)), k, pos->xside) >= 0;
}

uint32_t cBoard::FindCheckers(const cPosition* pos, uint32_t squares[2]) {
    const cMove m = pos->lastMove;
    if (m == NULL_MOVE) return 0;
    squares[0] = squares[1] = 0;
    const int32_t k = static_cast<int32_t>(KingSquare(pos, pos->side));
    uint32_t hits = 0;
    // These moves, and promotions, fall back to trying every piece of the opponent's chain from
    // its king header, stopping at two checkers.
    if (m == NO_MOVE || (m & (MOVE_CASTLING | MOVE_EN_PASSANT)) || MovePromotion(m)) {
        for (uint32_t p = pos->node[LIST_HEADER + PieceCode(pos->xside, KING)].next;
             p != LIST_END && hits < 2; p = pos->node[p].next) {
            if (p >= 120) continue;
            if (DirectAttack(pos, static_cast<int32_t>(p), k)) squares[hits++] = p;
        }
        return hits;
    }
    const int32_t to = static_cast<int32_t>(MoveTo(m));
    if (DirectAttack(pos, to, k)) squares[hits++] = static_cast<uint32_t>(to);
    const int32_t behind = DiscoveredAttacker(pos, static_cast<int32_t>(MoveFrom(m)), k, pos->xside);
    if (behind >= 0) squares[hits++] = static_cast<uint32_t>(behind);
    return hits;
}

namespace {

// Shared by PinDirection and DiscoveryDirection: the piece on s stands on a
// line between the king on k and a slider of colour `owner`.
int32_t LineThrough(const cPosition* pos, int32_t s, int32_t k, uint32_t owner) {
    // Returns the step from s toward k when s is the first piece out from k and the first piece
    // beyond s is a queen of owner or the slider for that line. Bit 32 of the entry chooses rook
    // over bishop. Otherwise it returns 0.
    const cAttackEntry& e = AttackEntry(s - k);
    if (!(e.mask & 64)) return 0;
    if (!LineClear(pos->occupied, s, k)) return 0;
    const uint8_t cell = pos->board[FirstOnLine(pos->occupied, s, -e.step)];
    const uint32_t slider = (e.mask & 32) ? PieceCode(owner, ROOK) : PieceCode(owner, BISHOP);
    if (cell == slider || cell == PieceCode(owner, QUEEN)) return e.step;
    return 0;
}

}  // namespace

// Own king and enemy sliders: the line along which the piece on square is pinned, or 0.
int32_t cBoard::PinDirection(const cPosition* pos, uint32_t square) {
    const uint32_t c = ColourOf(pos->board[square]);
    const int32_t k = static_cast<int32_t>(KingSquare(pos, c));
    return LineThrough(pos, static_cast<int32_t>(square), k, c ^ 1);
}

// Enemy king and own sliders: a nonzero step means moving the piece off that line uncovers check.
int32_t cBoard::DiscoveryDirection(const cPosition* pos, uint32_t square) {
    const uint32_t c = ColourOf(pos->board[square]);
    const int32_t e = static_cast<int32_t>(KingSquare(pos, c ^ 1));
    return LineThrough(pos, static_cast<int32_t>(square), e, c);
}

// The walk ends at the first node numbered 120 or above, the next header or LIST_END, so only this
// code's list is counted.
uint32_t cBoard::CountPieces(const cPosition* pos, uint32_t colour, uint32_t kind) {
    uint32_t n = 0;
    for (uint32_t s = pos->node[LIST_HEADER + PieceCode(colour, kind)].next; s < 120;
         s = pos->node[s].next)
        ++n;
    return n;
}

// Kings are left out; count[c][k] is filled for kinds 1 to 5.
void cBoard::InitPieceCounts(cPosition* pos) {
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t k = PAWN; k <= QUEEN; ++k) pos->count[c][k] = CountPieces(pos, c, k);
}

int32_t SumMaterial(const cPosition* pos, uint32_t colour) {
    int32_t sum = 0;
    for (uint32_t k = PAWN; k <= QUEEN; ++k) {
        const uint32_t code = PieceCode(colour, k);
        for (uint32_t s = pos->node[LIST_HEADER + code].next; s < 120; s = pos->node[s].next)
            sum += PIECE_VALUES[code];
    }
    return sum;
}

// Starting at the king header walks the whole colour chain, so the king is included. The s >= 120
// test skips the header nodes.
int32_t SumPieceSquare(const cPosition* pos, uint32_t colour) {
    int32_t sum = 0;
    for (uint32_t s = pos->node[LIST_HEADER + PieceCode(colour, KING)].next; s != LIST_END;
         s = pos->node[s].next) {
        if (s >= 120) continue;
        sum += PIECE_SQUARE_TABLE[pos->board[s]][s];
    }
    return sum;
}
