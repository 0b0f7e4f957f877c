// Move generation: all pseudo-legal moves, captures, check evasions and
// quiet checks, each in its fixed order.
#include <initializer_list>

#include "board/board.h"
#include "board/board_internal.h"

namespace {

// Fills a caller's cMoveEntry array starting at the list pointer passed in and returns the pointer
// just past the last move written, so the caller must supply room for every move produced. Pieces
// are found by walking the position's per-kind linked lists, and targets by stepping over the cell
// board until the first non-empty cell. GenerateMoves and GenerateCaptures make no pin or
// king-safety test apart from castling's own. GenerateEvasions reads checkerSq and filters by pins
// and by the check line itself. GenerateQuietChecks adds non-capturing checks.
constexpr uint32_t PROMOTION_ORDER[4] = {QUEEN, ROOK, BISHOP, KNIGHT};

// Writes one move word and returns the next free slot; captured and promotion default to 0 for
// quiet, non-promoting moves.
inline cMoveEntry* Add(cMoveEntry* list, uint32_t from, uint32_t to, uint32_t mover,
                       uint32_t captured = 0, uint32_t promotion = 0) {
    list->move = MakeMoveWord(from, to, mover, captured, promotion);
    return list + 1;
}

// Writes four entries per promoting pawn move: queen, rook, bishop, then knight.
inline cMoveEntry* AddPromotions(cMoveEntry* list, uint32_t from, uint32_t to, uint32_t captured) {
    for (uint32_t k : PROMOTION_ORDER) list = Add(list, from, to, PAWN, captured, k);
    return list;
}

// Builds the word directly as from * 128 + to plus a fixed constant, without going through
// MakeMoveWord.
inline cMove EnPassantMove(uint32_t from, uint32_t ep) { return from * 128 + ep + 0x920000u; }

// En-passant captures onto epSquare, the pawn right of it first for white.
inline cMoveEntry* AddEnPassant(const cPosition* pos, cMoveEntry* list) {
    const uint32_t ep = pos->epSquare;
    // An epSquare of 0 means no en-passant square.
    if (!ep) return list;
    const uint8_t ownPawn = static_cast<uint8_t>(PieceCode(pos->side, PAWN));
    // The enemy pawn's capture directions, taken from the en-passant square, point back to the
    // cells from which an own pawn captures onto it.
    for (const int8_t* d = DIRECTIONS[PieceCode(pos->xside, PAWN)]; *d; ++d) {
        const int32_t from = static_cast<int32_t>(ep) + *d;
        if (pos->board[from] == ownPawn) (list++)->move = EnPassantMove(static_cast<uint32_t>(from), ep);
    }
    return list;
}

inline bool IsEnemy(uint8_t cell, uint32_t x) { return ColourOf(cell) == x; }

// One castling move if nothing bars it.
cMoveEntry* AddCastling(const cPosition* pos, cMoveEntry* list, bool kingSide) {
    const uint32_t c = pos->side;
    const uint32_t x = pos->xside;
    const uint8_t* b = pos->board;
    const int32_t base = c ? 112 : 0;
    const int32_t k0 = base + static_cast<int32_t>(kingStartFile);
    const int32_t r0 = base + static_cast<int32_t>(kingSide ? kingSideRookFile : queenSideRookFile);
    const int32_t kingTo = base + (kingSide ? 6 : 2);
    const int32_t rookTo = base + (kingSide ? 5 : 3);
    // With the rook on file 1, the attack test below runs while that rook still stands between the
    // corner and the king's target square. An enemy rook or queen on the corner would go unseen,
    // so such a castling is refused outright.
    if (!kingSide && queenSideRookFile == 1 &&
        (b[base] == PieceCode(x, ROOK) || b[base] == PieceCode(x, QUEEN)))
        return list;
    // The squares both pieces pass must be free first: the attack tests of
    // the king's path, dearer, follow only when they are.
    const int32_t kingFirst = k0 < kingTo ? k0 : kingTo, kingLast = k0 < kingTo ? kingTo : k0;
    for (int32_t s = kingFirst; s <= kingLast; ++s)
        if (s != k0 && s != r0 && b[s] != EMPTY) return list;
    for (int32_t s = r0 < rookTo ? r0 : rookTo, end = r0 < rookTo ? rookTo : r0; s <= end; ++s)
        if (s != k0 && s != r0 && b[s] != EMPTY) return list;
    // The whole king path is tested, start square included, so castling is never produced while
    // the king stands attacked.
    for (int32_t s = kingFirst; s <= kingLast; ++s)
        if (cBoard::IsSquareAttacked(pos, static_cast<uint32_t>(s), x)) return list;
    // The move is a king move from k0 to kingTo with the castling flag set; KING << 17 places the
    // mover kind.
    list->move = static_cast<uint32_t>(k0) * 128 + static_cast<uint32_t>(kingTo) + (KING << 17) +
                 MOVE_CASTLING;
    return list + 1;
}

}  // namespace

// Lists piece moves, pawn pushes, captures and promotions in list order, then en passant, then
// castling, which is skipped while in check.
cMoveEntry* cMoveGen::GenerateMoves(const cPosition* pos, cMoveEntry* list) {
    const uint32_t c = pos->side;
    const uint32_t x = pos->xside;
    const uint8_t* b = pos->board;
    const int32_t push = PAWN_PUSH[c];
    // The walk starts at the king's list header and runs until LIST_END, stepping over header
    // nodes (index 120 and up), so it passes through the lists chained after it.
    for (uint32_t p = pos->node[LIST_HEADER + PieceCode(c, KING)].next; p != LIST_END;
         p = pos->node[p].next) {
        if (p >= 120) continue;
        const uint8_t code = b[p];
        const uint32_t kind = KindOf(code);
        const int32_t sp = static_cast<int32_t>(p);
        if (kind != PAWN) {
            if (SLIDER[code]) {
                for (const int8_t* d = DIRECTIONS[code]; *d; ++d) {
                    int32_t t = sp + *d;
                    // Empty cells become quiet moves; the cell that ends the ray is a capture only
                    // if it holds an enemy.
                    for (; b[t] == EMPTY; t += *d) list = Add(list, p, static_cast<uint32_t>(t), kind);
                    if (IsEnemy(b[t], x)) list = Add(list, p, static_cast<uint32_t>(t), kind, KindOf(b[t]));
                }
            } else {
                for (const int8_t* d = DIRECTIONS[code]; *d; ++d) {
                    const int32_t t = sp + *d;
                    if (b[t] == EMPTY)
                        list = Add(list, p, static_cast<uint32_t>(t), kind);
                    else if (IsEnemy(b[t], x))
                        list = Add(list, p, static_cast<uint32_t>(t), kind, KindOf(b[t]));
                }
            }
            continue;
        }
        // relativeRank counts from the mover's own back rank, so 1 is the pawn's start rank and 6
        // the rank before promotion.
        const uint32_t rank = relativeRank[c][p];
        const int32_t ahead = sp + push;
        if (rank < 6) {
            if (b[ahead] == EMPTY) {
                list = Add(list, p, static_cast<uint32_t>(ahead), PAWN);
                if (rank == 1 && b[sp + 2 * push] == EMPTY)
                    list = Add(list, p, static_cast<uint32_t>(sp + 2 * push), PAWN);
            }
            for (const int8_t* d = DIRECTIONS[code]; *d; ++d) {
                const int32_t t = sp + *d;
                if (IsEnemy(b[t], x)) list = Add(list, p, static_cast<uint32_t>(t), PAWN, KindOf(b[t]));
            }
        } else {
            if (b[ahead] == EMPTY) list = AddPromotions(list, p, static_cast<uint32_t>(ahead), 0);
            for (const int8_t* d = DIRECTIONS[code]; *d; ++d) {
                const int32_t t = sp + *d;
                if (IsEnemy(b[t], x)) list = AddPromotions(list, p, static_cast<uint32_t>(t), KindOf(b[t]));
            }
        }
    }
    list = AddEnPassant(pos, list);
    if (pos->checkers) return list;
    // Bits 1 and 2 of castleLost are white's king-side and queen-side rights, 4 and 8 black's, as
    // RightsLost sets them.
    if (!(pos->castleLost & (c ? 4u : 1u))) list = AddCastling(pos, list, true);
    if (!(pos->castleLost & (c ? 8u : 2u))) list = AddCastling(pos, list, false);
    return list;
}

namespace {

// The captures of the piece on p, kind `kind`, along its steps: a slider's
// target is the first piece on each line. A piece none of whose squares
// holds an enemy (reach: the squares it steps to or the lines through it)
// has none and is passed over.
template <bool SLIDE, int N>
[[gnu::always_inline]] inline cMoveEntry* CaptureSteps(const uint8_t* b, uint64_t occupied, uint64_t enemies,
                                                       const uint64_t* reach, uint32_t x, uint32_t p,
                                                       uint32_t kind, const int8_t (&steps)[N],
                                                       cMoveEntry* list) {
    // A quick reject: with no enemy on any square the piece could reach on an empty board, it has
    // no capture.
    if ((reach[Square64(p)] & enemies) == 0) return list;
    for (int8_t d : steps) {
        // A slider's target is the first occupied cell along d from p, and a stepper's is the cell
        // one step away; only an enemy there yields a move.
        const int32_t t = SLIDE ? FirstOnLine(occupied, static_cast<int32_t>(p), d) : static_cast<int32_t>(p) + d;
        if (IsEnemy(b[t], x)) list = Add(list, p, static_cast<uint32_t>(t), kind, KindOf(b[t]));
    }
    return list;
}

// The offsets step on the 16-wide board: a rank is ±16 and a file ±1.
constexpr int8_t KNIGHT_CAPTURE_STEPS[8] = {33, 31, 18, 14, -14, -18, -31, -33};
constexpr int8_t BISHOP_CAPTURE_STEPS[4] = {17, 15, -15, -17};
constexpr int8_t ROOK_CAPTURE_STEPS[4] = {16, 1, -1, -16};
constexpr int8_t QUEEN_CAPTURE_STEPS[8] = {17, 15, -15, -17, 16, 1, -1, -16};
constexpr int8_t KING_CAPTURE_STEPS[8] = {17, 16, 15, 1, -1, -15, -16, -17};

}  // namespace

// Gives captures plus the pawn's quiet push to promotion, always promoting to a queen, with en
// passant last. Each list walk ends at the first index of 120 or more.
cMoveEntry* cMoveGen::GenerateCaptures(const cPosition* pos, cMoveEntry* list) {
    const uint32_t c = pos->side;
    const uint32_t x = pos->xside;
    const uint8_t* b = pos->board;
    const cListNode* node = pos->node;
    const uint64_t occupied = pos->occupied;
    const int32_t push = PAWN_PUSH[c];
    for (uint32_t p = node[LIST_HEADER + PieceCode(c, PAWN)].next; p < 120; p = node[p].next) {
        const int32_t ahead = static_cast<int32_t>(p) + push;
        if (relativeRank[c][p] >= 6) {
            if (b[ahead] == EMPTY) list = Add(list, p, static_cast<uint32_t>(ahead), PAWN, 0, QUEEN);
            for (int32_t t : {ahead - 1, ahead + 1})
                if (IsEnemy(b[t], x)) list = Add(list, p, static_cast<uint32_t>(t), PAWN, KindOf(b[t]), QUEEN);
        } else {
            for (int32_t t : {ahead - 1, ahead + 1})
                if (IsEnemy(b[t], x)) list = Add(list, p, static_cast<uint32_t>(t), PAWN, KindOf(b[t]));
        }
    }
    // bits points into the enemy's pieceBits, so bits[kind] picks that kind directly.
    const uint64_t* bits = pos->pieceBits + PieceCode(x, 0);
    const uint64_t enemies = bits[PAWN] | bits[KNIGHT] | bits[BISHOP] | bits[ROOK] | bits[QUEEN] | bits[KING];
    for (uint32_t p = node[LIST_HEADER + PieceCode(c, KNIGHT)].next; p < 120; p = node[p].next)
        list = CaptureSteps<false>(b, occupied, enemies, knightSquares, x, p, KNIGHT, KNIGHT_CAPTURE_STEPS, list);
    for (uint32_t p = node[LIST_HEADER + PieceCode(c, BISHOP)].next; p < 120; p = node[p].next)
        list = CaptureSteps<true>(b, occupied, enemies, diagonalSquares, x, p, BISHOP, BISHOP_CAPTURE_STEPS, list);
    for (uint32_t p = node[LIST_HEADER + PieceCode(c, ROOK)].next; p < 120; p = node[p].next)
        list = CaptureSteps<true>(b, occupied, enemies, straightSquares, x, p, ROOK, ROOK_CAPTURE_STEPS, list);
    for (uint32_t p = node[LIST_HEADER + PieceCode(c, QUEEN)].next; p < 120; p = node[p].next)
        list = CaptureSteps<true>(b, occupied, enemies, queenSquares, x, p, QUEEN, QUEEN_CAPTURE_STEPS, list);
    for (uint32_t p = node[LIST_HEADER + PieceCode(c, KING)].next; p < 120; p = node[p].next)
        list = CaptureSteps<false>(b, occupied, enemies, kingSquares, x, p, KING, KING_CAPTURE_STEPS, list);
    return AddEnPassant(pos, list);
}

// Assumes the side to move is in check. Gives king steps to unattacked squares and, with a single
// checker, also captures of it, blocks on the line to a sliding checker, and en passant. Pinned
// pieces are held to their pin line.
cMoveEntry* cMoveGen::GenerateEvasions(cPosition* pos, cMoveEntry* list) {
    const uint32_t c = pos->side;
    const uint32_t x = pos->xside;
    uint8_t* b = pos->board;
    const uint32_t k = cBoard::KingSquare(pos, c);
    const uint8_t king = b[k];

    // King steps, with the king lifted so that a slider's line passes its square.
    b[k] = EMPTY;
    pos->occupied &= ~SquareBit(static_cast<int32_t>(k));
    for (const int8_t* d = KING_STEPS; *d; ++d) {
        const int32_t t = static_cast<int32_t>(k) + *d;
        const uint8_t cell = b[t];
        // A step to an empty or enemy cell is kept only if no enemy attacks it with the king
        // lifted, so a square further along a checking line is rejected.
        if ((cell == EMPTY || IsEnemy(cell, x)) && !cBoard::IsSquareAttacked(pos, static_cast<uint32_t>(t), x))
            list = Add(list, k, static_cast<uint32_t>(t), KING, KindOf(cell));
    }
    b[k] = king;
    pos->occupied |= SquareBit(static_cast<int32_t>(k));
    // Unless there is exactly one checker, the king steps are all the evasions.
    if (pos->checkers != 1) return list;

    const int32_t checker = static_cast<int32_t>(pos->checkerSq[0]);
    const int32_t sk = static_cast<int32_t>(k);
    const bool sliderCheck = SLIDER[b[checker]] != 0;
    const int32_t lineStep = AttackEntry(checker - sk).step;
    auto between = [&](int32_t t) {
        // The test keeps t when it lies on the checker's line from the king and strictly between
        // them. With the king on 0x04, the checker on 0x74 and t on 0x34, the product is 48 * -64
        // < 0.
        return AttackEntry(t - sk).step == lineStep && (t - sk) * (t - checker) < 0;
    };
    const int32_t push = PAWN_PUSH[c];

    // The squares a piece may go to: the checker's and, against a slider,
    // those between it and the king. A piece that attacks none of them on
    // an empty board has no evasion and is passed over.
    int32_t targets[8];
    int targetCount = 0;
    // The checker plus at most six squares between it and the king fit in the eight slots.
    targets[targetCount++] = checker;
    if (sliderCheck)
        for (int32_t t = checker + lineStep; t != sk; t += lineStep) targets[targetCount++] = t;
    auto mayReach = [&](int32_t sp, uint8_t mask) {
        for (int i = 0; i < targetCount; ++i)
            if (AttackEntry(sp - targets[i]).mask & mask) return true;
        return false;
    };

    // The walk starts just after the king's own node, whose moves are already done, and runs to
    // LIST_END.
    for (uint32_t p = pos->node[k].next; p != LIST_END; p = pos->node[p].next) {
        if (p >= 120) continue;
        const uint8_t code = b[p];
        const uint32_t kind = KindOf(code);
        const int32_t sp = static_cast<int32_t>(p);
        // Pawns skip the reach test; their few moves are checked one by one below.
        if (kind != PAWN && !mayReach(sp, TYPE_MASK[code])) continue;
        const int32_t pin = cBoard::PinDirection(pos, p);
        // A pinned piece may only move along its pin line, in either direction.
        auto allowed = [pin](int32_t d) { return pin == 0 || AbsStep(pin) == AbsStep(d); };

        if (kind == PAWN) {
            const uint32_t rank = relativeRank[c][p];
            // Pushes can only block, so they are tried only against a sliding checker; a double
            // push needs both cells empty, and only its landing square must lie between.
            if (sliderCheck && allowed(push) && b[sp + push] == EMPTY) {
                const uint32_t ahead = static_cast<uint32_t>(sp + push);
                if (rank < 6) {
                    if (between(sp + push)) list = Add(list, p, ahead, PAWN);
                    if (rank == 1 && b[sp + 2 * push] == EMPTY && between(sp + 2 * push))
                        list = Add(list, p, static_cast<uint32_t>(sp + 2 * push), PAWN);
                } else if (between(sp + push)) {
                    list = AddPromotions(list, p, ahead, 0);
                }
            }
            for (const int8_t* d = DIRECTIONS[code]; *d; ++d) {
                if (sp + *d != checker || !allowed(*d)) continue;
                const uint32_t captured = KindOf(b[checker]);
                // Capturing a checker on the last rank promotes, giving four moves.
                if (relativeRank[c][checker] == 7)
                    list = AddPromotions(list, p, static_cast<uint32_t>(checker), captured);
                else
                    list = Add(list, p, static_cast<uint32_t>(checker), PAWN, captured);
            }
            continue;
        }

        for (const int8_t* d = DIRECTIONS[code]; *d; ++d) {
            if (!allowed(*d)) continue;
            int32_t t = sp + *d;
            if (SLIDER[code]) {
                for (; b[t] == EMPTY; t += *d)
                    if (sliderCheck && between(t)) list = Add(list, p, static_cast<uint32_t>(t), kind);
            } else if (b[t] == EMPTY) {
                if (sliderCheck && between(t)) list = Add(list, p, static_cast<uint32_t>(t), kind);
                continue;
            }
            // The cell that ends a slider's ray, or a stepper's occupied target, is taken only
            // when it is the checker itself.
            if (t == checker) list = Add(list, p, static_cast<uint32_t>(t), kind, KindOf(b[t]));
        }
    }

    // En passant, kept only when it leaves the king safe.
    if (pos->epSquare) {
        const uint8_t ownPawn = static_cast<uint8_t>(PieceCode(c, PAWN));
        for (const int8_t* d = DIRECTIONS[PieceCode(x, PAWN)]; *d; ++d) {
            const int32_t from = static_cast<int32_t>(pos->epSquare) + *d;
            if (b[from] != ownPawn) continue;
            const cMove m = EnPassantMove(static_cast<uint32_t>(from), pos->epSquare);
            cUndo undo;
            // En passant may remove the checking pawn or block, and may itself expose the king, so
            // it is played out and the king tested.
            cMoveMaker::MakeMove(pos, m, &undo);
            const bool attacked = cBoard::IsSquareAttacked(pos, cBoard::KingSquare(pos, c), x);
            cMoveMaker::UnmakeMove(pos, m, &undo);
            if (!attacked) (list++)->move = m;
        }
    }
    return list;
}

// Adds non-capturing, non-promoting moves that check the enemy king, either directly or by
// uncovering a friendly piece; castling is not included, and legality is not tested.
cMoveEntry* cMoveGen::GenerateQuietChecks(const cPosition* pos, cMoveEntry* list) {
    const uint32_t c = pos->side;
    const uint8_t* b = pos->board;
    const int32_t e = static_cast<int32_t>(cBoard::KingSquare(pos, c ^ 1));
    const int32_t push = PAWN_PUSH[c];
    for (uint32_t p = pos->node[LIST_HEADER + PieceCode(c, KING)].next; p != LIST_END;
         p = pos->node[p].next) {
        if (p >= 120) continue;
        const uint8_t code = b[p];
        const uint32_t kind = KindOf(code);
        const uint8_t mask = TYPE_MASK[code];
        const int32_t sp = static_cast<int32_t>(p);
        const int32_t disc = cBoard::DiscoveryDirection(pos, p);
        // The code treats a nonzero disc as a line through p towards the enemy king; any move off
        // that line uncovers it.
        auto uncovers = [disc](int32_t d) { return disc != 0 && AbsStep(disc) != AbsStep(d); };

        if (kind == PAWN) {
            // Pawns on the rank before promotion are skipped here.
            if (relativeRank[c][p] >= 6) continue;
            const int32_t t = sp + push;
            if (b[t] != EMPTY) continue;
            // A pawn checks directly when its capture pattern covers the offset from t to the
            // enemy king.
            if ((AttackEntry(t - e).mask & mask) || uncovers(push))
                list = Add(list, p, static_cast<uint32_t>(t), PAWN);
            const int32_t t2 = t + push;
            if (relativeRank[c][p] == 1 && b[t2] == EMPTY &&
                ((AttackEntry(t2 - e).mask & mask) || uncovers(push)))
                list = Add(list, p, static_cast<uint32_t>(t2), PAWN);
            continue;
        }
        for (const int8_t* d = DIRECTIONS[code]; *d; ++d) {
            if (SLIDER[code]) {
                const bool discovered = uncovers(*d);
                for (int32_t t = sp + *d; b[t] == EMPTY; t += *d) {
                    const cAttackEntry& a = AttackEntry(t - e);
                    // A slider square is kept when the move uncovers a discovered check, or when
                    // the slider itself sees the king along a clear line from t.
                    if (discovered || ((a.mask & mask) && FirstOnLine(pos->occupied, t, a.step) == e))
                        list = Add(list, p, static_cast<uint32_t>(t), kind);
                }
            } else {
                const int32_t t = sp + *d;
                if (b[t] == EMPTY && ((AttackEntry(t - e).mask & mask) || uncovers(*d)))
                    list = Add(list, p, static_cast<uint32_t>(t), kind);
            }
        }
    }
    return list;
}
