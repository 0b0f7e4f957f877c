// Endgame recogniser: material rules that answer with a specialised
// evaluator, a tablebase score, or lowered endgame scales.
#include "eval/eval.h"
#include "eval/eval_internal.h"
#include "tablebase/tablebase.h"

cEndgame endgame;
int32_t tbScore = 0;

namespace {

struct cSide {
    int32_t m, p, np, n, b, r, q;
};

cSide SideOf(const cPosition* pos, uint32_t c) {
    cSide s;
    s.m = pos->material[c];
    s.p = static_cast<int32_t>(pos->count[c][PAWN]);
    s.np = s.m - PAWN_VALUE * s.p;
    s.n = static_cast<int32_t>(pos->count[c][KNIGHT]);
    s.b = static_cast<int32_t>(pos->count[c][BISHOP]);
    s.r = static_cast<int32_t>(pos->count[c][ROOK]);
    s.q = static_cast<int32_t>(pos->count[c][QUEEN]);
    return s;
}

// Nothing but the given pieces (besides the king).
bool Exactly(const cSide& s, int32_t p, int32_t n, int32_t b, int32_t r, int32_t q) {
    return s.p == p && s.n == n && s.b == b && s.r == r && s.q == q;
}

// Rule 8 and 9: the weak king holds a rook pawn's promotion corner.
// file is the pawns' file (0 or 7).
bool WeakKingHoldsCorner(const cPosition* pos, uint32_t strong, int32_t file) {
    const uint32_t weak = strong ^ 1;
    const int32_t fwd = Forward(strong);
    const int32_t q = MakeSquare(file, strong == WHITE ? 7 : 0);
    const int32_t wk = KingSquareOf(pos, weak);
    const uint32_t pawn = PieceCode(strong, PAWN);
    int32_t p = q - fwd;
    while (OnBoard(p) && pos->board[p] != pawn) p -= fwd;
    if (OnBoard(p)) {
        const int32_t fileGap = FileOf(wk) - file;
        if (RelRank(strong, wk) > RelRank(strong, p) && fileGap >= -1 && fileGap <= 1) return true;
    }
    return Distance(wk, q) <= 1;
}

}  // namespace

bool cEndgame::IsPawnEnding(const cPosition* pos) {
    return pos->material[WHITE] == PAWN_VALUE * static_cast<int32_t>(pos->count[WHITE][PAWN]) &&
           pos->material[BLACK] == PAWN_VALUE * static_cast<int32_t>(pos->count[BLACK][PAWN]);
}

bool ProbeTablebase(const cPosition* pos) {
    int32_t score = 0;
    if (!nalimov.Probe(pos, &score)) return false;
    tbScore = score;
    return true;
}

int32_t cEndgame::RecognizeEndgame(const cPosition* pos, int32_t scale[2], const cPawnEntry* pawns) {
    const uint32_t strong = pos->material[WHITE] < pos->material[BLACK] ? BLACK : WHITE;
    const uint32_t weak = strong ^ 1;
    const cSide S = SideOf(pos, strong);
    const cSide W = SideOf(pos, weak);

    // 1. A side without material cannot win.
    if (pos->material[WHITE] == 0) scale[WHITE] = 0;
    if (pos->material[BLACK] == 0) scale[BLACK] = 0;

    // 2. Pieces against a bare king.
    if (W.m == 0 && S.np >= ROOK_VALUE) {
        if (S.m == 2 * KNIGHT_VALUE && S.n == 2) {
            scale[strong] = 0;
            return ENDGAME_NONE;
        }
        if (S.m == 1680 && S.n == 1 && S.b == 1) return ENDGAME_KBNK;
        return ENDGAME_KXK;
    }
    // 3. A lone knight.
    for (uint32_t c = WHITE; c <= BLACK; ++c) {
        if (pos->count[c][PAWN] == 0 && pos->material[c] == KNIGHT_VALUE) scale[c] = 0;
    }
    // 4 to 7: the material sums alone could be pawns or other pieces, so each
    // rule also asks for the very pieces its evaluator reads.
    if (S.m == QUEEN_VALUE && W.m == ROOK_VALUE && Exactly(S, 0, 0, 0, 0, 1) && Exactly(W, 0, 0, 0, 1, 0))
        return ENDGAME_KQKR;
    if (S.m == ROOK_VALUE && W.m == PAWN_VALUE && Exactly(S, 0, 0, 0, 1, 0) && Exactly(W, 1, 0, 0, 0, 0))
        return ENDGAME_KRKP;
    if (S.m == ROOK_VALUE + PAWN_VALUE && W.m == ROOK_VALUE && Exactly(S, 1, 0, 0, 1, 0) && Exactly(W, 0, 0, 0, 1, 0))
        return ENDGAME_KRPKR;
    if (S.m == ROOK_VALUE && Exactly(S, 0, 0, 0, 1, 0)) {
        if (Exactly(W, 0, 1, 0, 0, 0)) return ENDGAME_KRKN;
        if (Exactly(W, 0, 0, 1, 0, 0)) return ENDGAME_KRKB;
    }
    // 8. Bishop and rook pawns with the wrong bishop.
    const uint32_t strongPawnless = pawns->pawnlessFiles[strong];
    const bool rookPawnsOnly = strongPawnless == 0xFE || strongPawnless == 0x7F;
    if (S.np == BISHOP_VALUE && S.b == 1 && rookPawnsOnly) {
        const int32_t file = strongPawnless == 0xFE ? 0 : 7;
        const int32_t q = MakeSquare(file, strong == WHITE ? 7 : 0);
        const int32_t bishop = static_cast<int32_t>(FirstOf(pos, PieceCode(strong, BISHOP)));
        if (IsDarkSquare(q) != IsDarkSquare(bishop) && WeakKingHoldsCorner(pos, strong, file)) {
            scale[strong] = 0;
            return ENDGAME_NONE;
        }
    }
    // 9. Rook pawns alone.
    if (W.m == 0 && S.p >= 2 && S.np == 0 && rookPawnsOnly) {
        const int32_t file = strongPawnless == 0xFE ? 0 : 7;
        if (WeakKingHoldsCorner(pos, strong, file)) {
            scale[strong] = 0;
            return ENDGAME_NONE;
        }
    }
    // 10. Rook and two pawns against rook and pawn without a passed pawn.
    if (S.m == ROOK_VALUE + 2 * PAWN_VALUE && W.m == ROOK_VALUE + PAWN_VALUE && Exactly(S, 2, 0, 0, 1, 0) && Exactly(W, 1, 0, 0, 1, 0) &&
        pawns->passedSquares[strong][0] == 0) {
        const uint32_t p1 = FirstOf(pos, PieceCode(strong, PAWN));
        const uint32_t p2 = NextOf(pos, p1);
        const int32_t wk = KingSquareOf(pos, weak);
        const int32_t r1 = RelRank(strong, static_cast<int32_t>(p1));
        const int32_t r2 = RelRank(strong, static_cast<int32_t>(p2));
        const int32_t high = r1 > r2 ? r1 : r2;
        auto near = [wk](uint32_t p) {
            const int32_t gap = FileOf(wk) - FileOf(static_cast<int32_t>(p));
            return gap >= -1 && gap <= 1;
        };
        if (near(p1) && near(p2) && RelRank(strong, wk) >= high) {
            switch (high) {
                case 1: case 2: scale[strong] = 30; break;
                case 3: scale[strong] = 40; break;
                case 4: scale[strong] = 70; break;
                case 5: scale[strong] = 128; break;
                default: break;
            }
            return ENDGAME_NONE;
        }
    }
    // 11. Queen against a rook fortress.
    if (S.m == QUEEN_VALUE && S.q == 1 && W.r >= 1 && W.p >= 1) {
        const int32_t wk = KingSquareOf(pos, weak);
        const int32_t sk = KingSquareOf(pos, strong);
        if (RelRank(weak, wk) <= 1 && RelRank(weak, sk) >= 3) {
            const int32_t wfwd = Forward(weak);
            const uint32_t rook = PieceCode(weak, ROOK);
            for (uint32_t ps = FirstOf(pos, PieceCode(weak, PAWN)); IsListSquare(ps); ps = NextOf(pos, ps)) {
                const int32_t p = static_cast<int32_t>(ps);
                if (RelRank(weak, p) != 1 || Distance(p, wk) != 1) continue;
                if (FileOf(p) == 0 || FileOf(p) == 7) continue;
                if (pos->board[p + wfwd - 1] == rook || pos->board[p + wfwd + 1] == rook) {
                    scale[strong] = 0;
                    break;
                }
            }
        }
    }
    // 12. Bishop and pawn with the weak king in front of the pawn.
    if (S.m == BISHOP_VALUE + PAWN_VALUE && W.m >= BISHOP_VALUE && S.b == 1 && S.p == 1) {
        const int32_t b = static_cast<int32_t>(FirstOf(pos, PieceCode(strong, BISHOP)));
        const int32_t p = static_cast<int32_t>(FirstOf(pos, PieceCode(strong, PAWN)));
        const int32_t k = KingSquareOf(pos, weak);
        if (FileOf(k) == FileOf(p) && RelRank(strong, k) > RelRank(strong, p) &&
            (IsDarkSquare(k) != IsDarkSquare(b) || RelRank(strong, k) <= 5)) {
            scale[strong] = 0;
            return ENDGAME_NONE;
        }
    }
    // 13. Opposite bishops with one pawn.
    if (S.m == BISHOP_VALUE + PAWN_VALUE && W.m == BISHOP_VALUE && S.b == 1 && S.p == 1 && W.b == 1) {
        const int32_t sb = static_cast<int32_t>(FirstOf(pos, PieceCode(strong, BISHOP)));
        const int32_t wb = static_cast<int32_t>(FirstOf(pos, PieceCode(weak, BISHOP)));
        if (IsDarkSquare(sb) != IsDarkSquare(wb)) {
            const int32_t p = static_cast<int32_t>(FirstOf(pos, PieceCode(strong, PAWN)));
            if (RelRank(strong, p) < 5) {
                scale[strong] = 0;
                return ENDGAME_NONE;
            }
            const int32_t fwd = Forward(strong);
            const uint32_t weakKing = PieceCode(weak, KING);
            const bool bishopFar = Distance(wb, p) >= 3;
            for (int32_t s = p + fwd; OnBoard(s); s += fwd) {
                if (pos->board[s] == weakKing ||
                    (bishopFar && IsSquareAttackedBy(pos, s, static_cast<int32_t>(weak)))) {
                    scale[strong] = 0;
                    return ENDGAME_NONE;
                }
            }
        }
    }
    // 14. Hand-over to the tablebases.
    if (S.p > 0 || scale[strong] <= 0 || S.m - W.m > BISHOP_VALUE) {
        if (nalimov.maxPieces > 0 && ProbeTablebase(pos)) return ENDGAME_TABLEBASE;
        return ENDGAME_NONE;
    }
    // 15. No pawns and a small lead.
    if (S.m == W.m) {
        scale[strong] = 0;
        if (W.p == 0) scale[weak] = 0;
        return ENDGAME_NONE;
    }
    if ((S.m == 2112 || S.m == 2128) && W.r >= 1) {
        scale[strong] = S.b > 0 ? 32 : 8;
        scale[weak] = 0;
        return ENDGAME_NONE;
    }
    scale[strong] = 64;
    if (W.p == 0) scale[weak] = 0;
    return ENDGAME_NONE;
}
