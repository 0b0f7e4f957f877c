// Making and unmaking moves and null moves; legality and check prediction.
#include "board/board.h"
#include "board/board_internal.h"

namespace {

// Applies and reverts moves on a cPosition, keeping its cell board, per-kind linked piece lists,
// bitboards, hash keys, pawn-file masks, material and piece-square sums in step. MakeMove first
// saves the fields it will not reverse by hand into a cUndo. UnmakeMove must then get that same
// cUndo and the same move, in last-in first-out order: it copies those fields back wholesale and
// undoes the rest step by step. The null-move pair touches only side, key, en-passant square and
// counters. IsLegal and GivesCheck answer from attack-table geometry without moving anything,
// except for en passant, which is played out.
constexpr uint32_t HISTORY_MASK = KEY_HISTORY_SIZE - 1;
// With a power-of-two size, plyIndex & HISTORY_MASK equals plyIndex modulo the size; with a size
// of 64, for example, ply 70 uses slot 6, so keyHistory is a ring.
static_assert((KEY_HISTORY_SIZE & HISTORY_MASK) == 0, "key history size must be a power of two");

// Code c reads row c - 1, so code 0 has no row and must never reach this helper; squares are
// folded to 0..63 by Square64.
inline uint64_t PieceKey(uint32_t code, uint32_t square) { return zobristPiece[code - 1][Square64(square)]; }

// Takes s out of its list but leaves s's own prev and next untouched, so a caller can later put it
// back in the same place by pointing the neighbours at s again.
inline void Unlink(cListNode* node, uint32_t s) {
    node[node[s].prev].next = node[s].next;
    node[node[s].next].prev = node[s].prev;
}

// Puts s directly after the header, so the piece added last is the first one a list walk meets.
inline void InsertFront(cListNode* node, uint32_t header, uint32_t s) {
    node[s].next = node[header].next;
    node[node[header].next].prev = static_cast<uint8_t>(s);
    node[s].prev = static_cast<uint8_t>(header);
    node[header].next = static_cast<uint8_t>(s);
}

// Moves node `from` into slot `to`, keeping its place in the list.
inline void Relink(cListNode* node, uint32_t from, uint32_t to) {
    // After the copy the neighbours point at to; slot from keeps stale links and must be treated
    // as free.
    node[to] = node[from];
    node[node[to].prev].next = static_cast<uint8_t>(to);
    node[node[to].next].prev = static_cast<uint8_t>(to);
}

inline void SetPawnBit(cPosition* pos, uint32_t colour, uint32_t s) {
    // One byte per file (s & 15) per colour, with bit r set for a pawn on rank r (s >> 4); square
    // 0x34, for example, sets bit 3 of file 4.
    pos->pawnFiles[colour][s & 15] |= static_cast<uint8_t>(1u << (s >> 4));
}
inline void ClearPawnBit(cPosition* pos, uint32_t colour, uint32_t s) {
    pos->pawnFiles[colour][s & 15] &= static_cast<uint8_t>(~(1u << (s >> 4)));
}

// Castling rights lost by a move touching squares f and t.
inline uint32_t RightsLost(uint32_t f, uint32_t t) {
    // Bits 1 and 2 are white's king-side and queen-side rights, 4 and 8 black's. The start squares
    // are rank-1 indices, and +112 gives the same file on rank 8. A move from or to a rook square
    // drops that right, whether the rook moves or is captured there; a capture landing on
    // kingSideRookFile + 112 sets bit 4.
    uint32_t lost = 0;
    if (f == kingStartFile) lost |= 3;
    if (f == kingSideRookFile || t == kingSideRookFile) lost |= 1;
    if (f == queenSideRookFile || t == queenSideRookFile) lost |= 2;
    if (f == kingStartFile + 112) lost |= 12;
    if (f == kingSideRookFile + 112 || t == kingSideRookFile + 112) lost |= 4;
    if (f == queenSideRookFile + 112 || t == queenSideRookFile + 112) lost |= 8;
    return lost;
}

}  // namespace

// MakeMove resets the fifty-move counter on any capture or pawn move.
bool IsIrreversible(cMove move) { return MoveCaptured(move) != 0 || MoveMover(move) == PAWN; }

// The move must have been produced for pos->side in this exact position, because the piece on f
// and the captured kind are taken as given. On return the other side is to move, and checkers is
// recomputed for it.
void cMoveMaker::MakeMove(cPosition* pos, cMove move, cUndo* undo) {
    const uint32_t c = pos->side;
    const uint32_t x = pos->xside;
    uint8_t* b = pos->board;
    cListNode* node = pos->node;
    const uint32_t f = MoveFrom(move);
    const uint32_t t = MoveTo(move);
    const uint32_t P = b[f];
    const uint32_t promotion = MovePromotion(move);
    // N is the piece that ends on t. For a non-promotion N == P, so the material and piece-square
    // lines below reduce to a plain move.
    const uint32_t N = promotion ? PieceCode(c, promotion) : P;
    const uint32_t capturedKind = MoveCaptured(move);

    undo->epSquare = pos->epSquare;
    undo->castleLost = pos->castleLost;
    undo->fifty = pos->fifty;
    // The key of the position being left is stored at the slot of the current ply, before the
    // increment at the end.
    pos->keyHistory[pos->plyIndex & HISTORY_MASK] = pos->key;
    undo->key = pos->key;
    undo->pawnKey = pos->pawnKey;
    undo->occupied = pos->occupied;
    undo->lastMove = pos->lastMove;
    undo->checkers = pos->checkers;
    undo->checkerSq[0] = pos->checkerSq[0];
    undo->checkerSq[1] = pos->checkerSq[1];

    pos->fifty = IsIrreversible(move) ? 0 : pos->fifty + 1;
    pos->material[c] += PIECE_VALUES[N] - PIECE_VALUES[P];
    pos->pst[c] += PIECE_SQUARE_TABLE[N][t] - PIECE_SQUARE_TABLE[P][f];
    // One XOR removes P from f, adds N on t, flips the side and drops the old en-passant key; a
    // new en-passant key is added below only when a capture onto it exists.
    pos->key ^= PieceKey(P, f) ^ PieceKey(N, t) ^ zobristSide ^ zobristEnPassant[Square64(pos->epSquare)];

    if (KindOf(P) == PAWN) {
        pos->pawnKey ^= PieceKey(P, f);
        ClearPawnBit(pos, c, f);
        // A promoting pawn leaves the pawn hash and the pawn-file masks for good.
        if (!promotion) {
            pos->pawnKey ^= PieceKey(P, t);
            SetPawnBit(pos, c, t);
        }
    }

    if (capturedKind) {
        // For en passant the taken pawn stands one push behind t. With a white push of 16, a
        // capture onto 0x55 takes the pawn on 0x45.
        const uint32_t q = (move & MOVE_EN_PASSANT) ? static_cast<uint32_t>(static_cast<int32_t>(t) - PAWN_PUSH[c]) : t;
        const uint32_t X = PieceCode(x, capturedKind);
        // The captured piece is unlinked before the mover is relinked, so on a normal capture slot
        // t is free when Relink copies into it.
        Unlink(node, q);
        b[q] = EMPTY;
        pos->occupied &= ~SquareBit(static_cast<int32_t>(q));
        pos->pieceBits[X] ^= SquareBit(static_cast<int32_t>(q));
        pos->key ^= PieceKey(X, q);
        if (capturedKind == PAWN) {
            pos->pawnKey ^= PieceKey(X, q);
            ClearPawnBit(pos, x, q);
        }
        pos->count[x][capturedKind] -= 1;
        pos->material[x] -= PIECE_VALUES[X];
        pos->pst[x] -= PIECE_SQUARE_TABLE[X][q];
    }

    if (promotion) {
        // A promoted piece changes kind, so it moves from the pawn list to the front of the new
        // kind's list rather than being relinked in place.
        Unlink(node, f);
        InsertFront(node, LIST_HEADER + N, t);
        pos->count[c][PAWN] -= 1;
        pos->count[c][promotion] += 1;
    } else {
        Relink(node, f, t);
    }
    b[t] = static_cast<uint8_t>(N);
    b[f] = EMPTY;
    pos->occupied = (pos->occupied & ~SquareBit(static_cast<int32_t>(f))) | SquareBit(static_cast<int32_t>(t));
    pos->pieceBits[P] ^= SquareBit(static_cast<int32_t>(f));
    pos->pieceBits[N] ^= SquareBit(static_cast<int32_t>(t));

    const uint8_t enemyPawn = static_cast<uint8_t>(PieceCode(x, PAWN));
    // The en-passant square is set only when an enemy pawn stands beside t, so the key and the
    // generators see one only when the capture can be made. A double push from 0x14 to 0x34 sets
    // epSquare to 0x24.
    if (KindOf(P) == PAWN && static_cast<int32_t>(t - f) == 2 * PAWN_PUSH[c] &&
        (b[static_cast<int32_t>(t) + 1] == enemyPawn || b[static_cast<int32_t>(t) - 1] == enemyPawn)) {
        pos->epSquare = (f + t) / 2;
        pos->key ^= zobristEnPassant[Square64(pos->epSquare)];
    } else {
        pos->epSquare = 0;
    }

    if (move & MOVE_CASTLING) {
        // The rook is shifted on the cells alone, and the lists are rebuilt from the board
        // afterwards rather than relinked.
        const uint32_t base = c ? 112 : 0;
        const bool kingSide = (t & 15) == 6;
        const uint32_t rookFrom = base + (kingSide ? kingSideRookFile : queenSideRookFile);
        const uint32_t rookTo = base + (kingSide ? 5 : 3);
        const uint32_t rook = PieceCode(c, ROOK);
        b[rookFrom] = EMPTY;
        b[rookTo] = static_cast<uint8_t>(rook);
        // The king is written last, so it stays on t even when the rook started on that square.
        b[t] = static_cast<uint8_t>(PieceCode(c, KING));
        pos->pst[c] += PIECE_SQUARE_TABLE[rook][rookTo] - PIECE_SQUARE_TABLE[rook][rookFrom];
        pos->key ^= PieceKey(rook, rookFrom) ^ PieceKey(rook, rookTo);
        cBoard::BuildPieceLists(pos);
    }

    // The old rights key is taken out and the new one put in, so rights that do not change leave
    // the key as it was.
    pos->key ^= zobristCastling[pos->castleLost];
    pos->castleLost |= RightsLost(f, t);
    pos->key ^= zobristCastling[pos->castleLost];

    pos->lastMove = move;
    pos->plyIndex += 1;
    pos->side = x;
    pos->xside = c;
    // FindCheckers fills checkerSq for the side now to move.
    pos->checkers = cBoard::FindCheckers(pos, pos->checkerSq);
}

// Needs the exact move and the cUndo that MakeMove filled. The scalar fields and keys come back
// from undo, while lists, cells, piece bitboards, counts, material and piece-square sums are
// reversed by hand, so any other move or undo corrupts them.
void cMoveMaker::UnmakeMove(cPosition* pos, cMove move, const cUndo* undo) {
    pos->plyIndex -= 1;
    const uint32_t c = pos->xside;
    const uint32_t x = pos->side;
    pos->side = c;
    pos->xside = x;
    pos->epSquare = undo->epSquare;
    pos->castleLost = undo->castleLost;
    pos->fifty = undo->fifty;
    pos->key = undo->key;
    pos->pawnKey = undo->pawnKey;
    pos->occupied = undo->occupied;
    pos->lastMove = undo->lastMove;
    pos->checkers = undo->checkers;
    pos->checkerSq[0] = undo->checkerSq[0];
    pos->checkerSq[1] = undo->checkerSq[1];

    uint8_t* b = pos->board;
    cListNode* node = pos->node;
    const uint32_t f = MoveFrom(move);
    const uint32_t t = MoveTo(move);
    // The mover kind comes from the move word rather than the board, because after a promotion t
    // holds the promoted piece.
    const uint32_t mover = PieceCode(c, MoveMover(move));
    const uint32_t promotion = MovePromotion(move);
    const uint32_t capturedKind = MoveCaptured(move);

    if (promotion) {
        const uint32_t promoted = PieceCode(c, promotion);
        Unlink(node, t);
        // The pawn goes back to the front of its list, so after a promotion is unmade the pawn
        // list order may differ from before the move.
        InsertFront(node, LIST_HEADER + PieceCode(c, PAWN), f);
        pos->count[c][PAWN] += 1;
        pos->count[c][promotion] -= 1;
        pos->material[c] += PIECE_VALUES[PAWN] - PIECE_VALUES[promoted];
        pos->pst[c] += PIECE_SQUARE_TABLE[mover][f] - PIECE_SQUARE_TABLE[promoted][t];
        SetPawnBit(pos, c, f);
        pos->pieceBits[mover] ^= SquareBit(static_cast<int32_t>(f));
        pos->pieceBits[promoted] ^= SquareBit(static_cast<int32_t>(t));
    } else {
        // One XOR flips both of the mover's bits: off t and back on f.
        pos->pieceBits[mover] ^= SquareBit(static_cast<int32_t>(f)) | SquareBit(static_cast<int32_t>(t));
        Relink(node, t, f);
        pos->pst[c] += PIECE_SQUARE_TABLE[mover][f] - PIECE_SQUARE_TABLE[mover][t];
        if (KindOf(mover) == PAWN) {
            ClearPawnBit(pos, c, t);
            SetPawnBit(pos, c, f);
        }
    }
    b[f] = static_cast<uint8_t>(mover);
    b[t] = EMPTY;

    if (capturedKind) {
        const uint32_t q = (move & MOVE_EN_PASSANT) ? static_cast<uint32_t>(static_cast<int32_t>(t) - PAWN_PUSH[c]) : t;
        const uint32_t X = PieceCode(x, capturedKind);
        b[q] = static_cast<uint8_t>(X);
        pos->pieceBits[X] ^= SquareBit(static_cast<int32_t>(q));
        // A restored captured piece also enters the front of its list, not its old slot.
        InsertFront(node, LIST_HEADER + X, q);
        pos->count[x][capturedKind] += 1;
        pos->material[x] += PIECE_VALUES[X];
        pos->pst[x] += PIECE_SQUARE_TABLE[X][q];
        if (capturedKind == PAWN) SetPawnBit(pos, x, q);
    }

    if (move & MOVE_CASTLING) {
        const uint32_t base = c ? 112 : 0;
        const bool kingSide = (t & 15) == 6;
        // b[f] already holds the king again. These writes clear the castled squares and then put
        // the rook and king back on their start squares, in that order, so a start square that is
        // also a target square ends up correct.
        b[base + (kingSide ? 6 : 2)] = EMPTY;
        b[base + (kingSide ? 5 : 3)] = EMPTY;
        b[base + (kingSide ? kingSideRookFile : queenSideRookFile)] = static_cast<uint8_t>(PieceCode(c, ROOK));
        b[base + kingStartFile] = static_cast<uint8_t>(PieceCode(c, KING));
        cBoard::BuildPieceLists(pos);
        // The rook's piece-square change was never reversed incrementally, so the sum is rebuilt
        // from the board.
        pos->pst[c] = SumPieceSquare(pos, c);
    }
}

// Only the key, en-passant square, fifty counter, last move, ply and side change; checkers, the
// pawn key and all piece data stay as they are.
void cMoveMaker::MakeNullMove(cPosition* pos, cUndo* undo) {
    undo->epSquare = pos->epSquare;
    undo->castleLost = pos->castleLost;
    undo->fifty = pos->fifty;
    pos->keyHistory[pos->plyIndex & HISTORY_MASK] = pos->key;
    undo->key = pos->key;
    undo->lastMove = pos->lastMove;
    // The side key flips and the old en-passant key leaves; a null move never creates an
    // en-passant square.
    pos->key ^= zobristSide ^ zobristEnPassant[Square64(pos->epSquare)];
    pos->fifty += 1;
    pos->epSquare = 0;
    pos->lastMove = NULL_MOVE;
    pos->plyIndex += 1;
    const uint32_t c = pos->side;
    pos->side = pos->xside;
    pos->xside = c;
}

void cMoveMaker::UnmakeNullMove(cPosition* pos, const cUndo* undo) {
    pos->plyIndex -= 1;
    const uint32_t c = pos->side;
    pos->side = pos->xside;
    pos->xside = c;
    pos->epSquare = undo->epSquare;
    pos->castleLost = undo->castleLost;
    pos->fifty = undo->fifty;
    pos->key = undo->key;
    pos->lastMove = undo->lastMove;
}

// After MakeMove the mover is pos->xside, so its king is tested against pos->side; pos is restored
// before returning.
bool IsLegalByMake(cPosition* pos, cMove move) {
    cUndo undo;
    cMoveMaker::MakeMove(pos, move, &undo);
    const bool attacked = cBoard::IsSquareAttacked(pos, cBoard::KingSquare(pos, pos->xside), pos->side);
    cMoveMaker::UnmakeMove(pos, move, &undo);
    return !attacked;
}

namespace {

// An en-passant capture played on the cells alone: the taken pawn leaves its
// list and goes back to the very place it left, so no list changes order.
bool EnPassantLeavesKingSafe(const cPosition* constPos, cMove move) {
    // The position is changed only for the duration of the test, and every field touched is put
    // back before returning.
    cPosition* pos = const_cast<cPosition*>(constPos);
    uint8_t* b = pos->board;
    cListNode* node = pos->node;
    const uint32_t f = MoveFrom(move);
    const uint32_t t = MoveTo(move);
    const uint32_t q = static_cast<uint32_t>(static_cast<int32_t>(t) - PAWN_PUSH[pos->side]);
    const uint8_t capturer = b[f];
    const uint8_t taken = b[q];
    const uint64_t occupied = pos->occupied;
    const uint64_t capturerBits = pos->pieceBits[capturer];
    const uint64_t takenBits = pos->pieceBits[taken];
    b[f] = EMPTY;
    b[q] = EMPTY;
    b[t] = capturer;
    pos->occupied = (occupied & ~SquareBit(static_cast<int32_t>(f)) & ~SquareBit(static_cast<int32_t>(q))) |
                    SquareBit(static_cast<int32_t>(t));
    pos->pieceBits[capturer] ^= SquareBit(static_cast<int32_t>(f)) | SquareBit(static_cast<int32_t>(t));
    pos->pieceBits[taken] ^= SquareBit(static_cast<int32_t>(q));
    Unlink(node, q);
    // pos->side is unchanged here, so it is the capturer's own king that is tested.
    const bool attacked = cBoard::IsSquareAttacked(pos, cBoard::KingSquare(pos, pos->side), pos->xside);
    // Only the neighbours need pointing back at q, because Unlink left q's own links intact and
    // nothing else in the lists moved.
    node[node[q].prev].next = static_cast<uint8_t>(q);
    node[node[q].next].prev = static_cast<uint8_t>(q);
    pos->pieceBits[capturer] = capturerBits;
    pos->pieceBits[taken] = takenBits;
    pos->occupied = occupied;
    b[t] = EMPTY;
    b[q] = taken;
    b[f] = capturer;
    return !attacked;
}

}  // namespace

// Tests a pseudo-legal move without making it: a non-king move is illegal only when it leaves a
// pin line. While in check it returns true for every move.
bool cMoveMaker::IsLegal(const cPosition* pos, cMove move) {
    if (pos->checkers) return true;
    const int32_t f = static_cast<int32_t>(MoveFrom(move));
    const int32_t t = static_cast<int32_t>(MoveTo(move));
    if (MoveMover(move) == KING) return !cBoard::IsSquareAttacked(pos, static_cast<uint32_t>(t), pos->xside);
    const int32_t k = static_cast<int32_t>(cBoard::KingSquare(pos, pos->side));
    // The code treats bit 64 of ef.mask as f lying on a line through the king, and ef.step as the
    // unit step along that line.
    const cAttackEntry& ef = AttackEntry(f - k);
    // An en-passant capture empties two squares at once, so no single line
    // test covers it: it is always played out. Along the king's rank it is
    // made and unmade like any move (the taken pawn then stands first in its
    // list); elsewhere it is played on the cells and the lists keep their order.
    if (move & MOVE_EN_PASSANT) {
        if ((ef.mask & 64) && ef.step != AttackEntry(t - k).step && AbsStep(ef.step) == 1)
            return IsLegalByMake(const_cast<cPosition*>(pos), move);
        return EnPassantLeavesKingSafe(pos, move);
    }
    // Off every king line, moving along the same line, or with a piece between f and the king, the
    // move cannot uncover the king.
    if (!(ef.mask & 64)) return true;
    if (ef.step == AttackEntry(t - k).step) return true;
    if (!LineClear(pos->occupied, f, k)) return true;
    // Otherwise the first piece beyond f, on the side away from the king, pins f when it is an
    // enemy slider that moves along that line.
    const int32_t behind = FirstOnLine(pos->occupied, f, -ef.step);
    const uint8_t cell = pos->board[behind];
    return !(ColourOf(cell) == pos->xside && SLIDER[cell] && (AttackEntry(behind - k).mask & TYPE_MASK[cell]));
}

// Reports a check on the enemy king, either straight from t or by uncovering a friendly piece
// behind f. It reads occupancy from before the move, so f still counts as occupied.
bool cMoveMaker::GivesCheck(const cPosition* pos, cMove move) {
    const uint32_t c = pos->side;
    const uint8_t* b = pos->board;
    const int32_t e = static_cast<int32_t>(cBoard::KingSquare(pos, c ^ 1));
    const int32_t f = static_cast<int32_t>(MoveFrom(move));
    const int32_t t = static_cast<int32_t>(MoveTo(move));
    const uint32_t code = PieceCode(c, MoveMover(move));
    const cAttackEntry& et = AttackEntry(t - e);
    // Direct check: the mover's attack pattern covers the offset to the enemy king, and a slider
    // also needs the first occupied cell from t along the step to be the king.
    if (et.mask & TYPE_MASK[code]) {
        if (!SLIDER[code]) return true;
        if (FirstOnLine(pos->occupied, t, et.step) == e) return true;
    }
    const cAttackEntry& ef = AttackEntry(f - e);
    // Discovered check follows the pin test in IsLegal, aimed at the enemy king and looking for a
    // friendly piece behind f.
    if (!(ef.mask & 64)) return false;
    if (ef.step == et.step) return false;
    if (!LineClear(pos->occupied, f, e)) return false;
    const int32_t behind = FirstOnLine(pos->occupied, f, -ef.step);
    const uint8_t cell = b[behind];
    return ColourOf(cell) == c && (AttackEntry(behind - e).mask & TYPE_MASK[cell]);
}
