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

// What every rule of the recogniser reads: the side ahead in material
// (white when equal), the other side, both sides' material and the scales
// the rules may lower.
struct cRecognition {
    const cPosition* pos;
    int32_t* scale;
    const cPawnEntry* pawns;
    uint32_t strong;
    uint32_t weak;
    cSide S;
    cSide W;
};

// A rule's answer when the recogniser goes on to the next rule.
constexpr int32_t GO_ON = -1;

// 1. A side without material cannot win.
inline void ScaleSidesWithoutMaterial(const cRecognition& r) {
    if (r.pos->material[WHITE] == 0) r.scale[WHITE] = 0;
    if (r.pos->material[BLACK] == 0) r.scale[BLACK] = 0;
}

// 2. Pieces against a bare king.
inline int32_t PiecesAgainstBareKing(const cRecognition& r) {
    const cSide& S = r.S;
    if (r.W.m != 0 || S.np < ROOK_VALUE) return GO_ON;
    if (S.m == 2 * KNIGHT_VALUE && S.n == 2) {
        r.scale[r.strong] = 0;
        return ENDGAME_NONE;
    }
    if (S.m == KNIGHT_VALUE + BISHOP_VALUE && S.n == 1 && S.b == 1) return ENDGAME_KBNK;
    return ENDGAME_KXK;
}

// 3. A lone knight.
inline void ScaleLoneKnight(const cRecognition& r) {
    for (uint32_t c = WHITE; c <= BLACK; ++c) {
        if (r.pos->count[c][PAWN] == 0 && r.pos->material[c] == KNIGHT_VALUE) r.scale[c] = 0;
    }
}

// 4 to 7: the material sums alone could be pawns or other pieces, so each
// rule also asks for the very pieces its evaluator reads.
inline int32_t SpecialisedEvaluator(const cRecognition& r) {
    const cSide& S = r.S;
    const cSide& W = r.W;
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
    return GO_ON;
}

// The strong side's pawns stand on one rook file only.
inline bool RookPawnsOnly(const cRecognition& r) {
    const uint32_t pawnless = r.pawns->pawnlessFiles[r.strong];
    return pawnless == 0xFE || pawnless == 0x7F;
}

// File of the strong side's rook pawns (with RookPawnsOnly).
inline int32_t RookPawnFile(const cRecognition& r) { return r.pawns->pawnlessFiles[r.strong] == 0xFE ? 0 : 7; }

// 8. Bishop and rook pawns with the wrong bishop.
inline int32_t WrongBishop(const cRecognition& r) {
    if (!(r.S.np == BISHOP_VALUE && r.S.b == 1 && RookPawnsOnly(r))) return GO_ON;
    const uint32_t strong = r.strong;
    const int32_t file = RookPawnFile(r);
    const int32_t q = MakeSquare(file, strong == WHITE ? 7 : 0);
    const int32_t bishop = static_cast<int32_t>(FirstOf(r.pos, PieceCode(strong, BISHOP)));
    if (IsDarkSquare(q) != IsDarkSquare(bishop) && WeakKingHoldsCorner(r.pos, strong, file)) {
        r.scale[strong] = 0;
        return ENDGAME_NONE;
    }
    return GO_ON;
}

// 9. Rook pawns alone.
inline int32_t RookPawnsAlone(const cRecognition& r) {
    if (!(r.W.m == 0 && r.S.p >= 2 && r.S.np == 0 && RookPawnsOnly(r))) return GO_ON;
    if (WeakKingHoldsCorner(r.pos, r.strong, RookPawnFile(r))) {
        r.scale[r.strong] = 0;
        return ENDGAME_NONE;
    }
    return GO_ON;
}

// 10. Rook and two pawns against rook and pawn without a passed pawn.
inline int32_t RookTwoPawnsAgainstRookPawn(const cRecognition& r) {
    const cPosition* pos = r.pos;
    const uint32_t strong = r.strong;
    if (!(r.S.m == ROOK_VALUE + 2 * PAWN_VALUE && r.W.m == ROOK_VALUE + PAWN_VALUE && Exactly(r.S, 2, 0, 0, 1, 0) &&
          Exactly(r.W, 1, 0, 0, 1, 0) && r.pawns->passedSquares[strong][0] == 0))
        return GO_ON;
    const uint32_t p1 = FirstOf(pos, PieceCode(strong, PAWN));
    const uint32_t p2 = NextOf(pos, p1);
    const int32_t wk = KingSquareOf(pos, r.weak);
    const int32_t r1 = RelRank(strong, static_cast<int32_t>(p1));
    const int32_t r2 = RelRank(strong, static_cast<int32_t>(p2));
    const int32_t high = r1 > r2 ? r1 : r2;
    auto near = [wk](uint32_t p) {
        const int32_t gap = FileOf(wk) - FileOf(static_cast<int32_t>(p));
        return gap >= -1 && gap <= 1;
    };
    if (!(near(p1) && near(p2) && RelRank(strong, wk) >= high)) return GO_ON;
    switch (high) {
        case 1: case 2: r.scale[strong] = 30; break;
        case 3: r.scale[strong] = 40; break;
        case 4: r.scale[strong] = 70; break;
        case 5: r.scale[strong] = 128; break;
        default: break;
    }
    return ENDGAME_NONE;
}

// 11. Queen against a rook fortress.
inline void ScaleRookFortress(const cRecognition& r) {
    const cPosition* pos = r.pos;
    const uint32_t weak = r.weak;
    if (!(r.S.m == QUEEN_VALUE && r.S.q == 1 && r.W.r >= 1 && r.W.p >= 1)) return;
    const int32_t wk = KingSquareOf(pos, weak);
    const int32_t sk = KingSquareOf(pos, r.strong);
    if (RelRank(weak, wk) > 1 || RelRank(weak, sk) < 3) return;
    const int32_t wfwd = Forward(weak);
    const uint32_t rook = PieceCode(weak, ROOK);
    for (uint32_t ps = FirstOf(pos, PieceCode(weak, PAWN)); IsListSquare(ps); ps = NextOf(pos, ps)) {
        const int32_t p = static_cast<int32_t>(ps);
        if (RelRank(weak, p) != 1 || Distance(p, wk) != 1) continue;
        if (FileOf(p) == 0 || FileOf(p) == 7) continue;
        if (pos->board[p + wfwd - 1] == rook || pos->board[p + wfwd + 1] == rook) {
            r.scale[r.strong] = 0;
            return;
        }
    }
}

// 12. Bishop and pawn with the weak king in front of the pawn.
inline int32_t KingBeforeBishopPawn(const cRecognition& r) {
    const cPosition* pos = r.pos;
    const uint32_t strong = r.strong;
    if (!(r.S.m == BISHOP_VALUE + PAWN_VALUE && r.W.m >= BISHOP_VALUE && r.S.b == 1 && r.S.p == 1)) return GO_ON;
    const int32_t b = static_cast<int32_t>(FirstOf(pos, PieceCode(strong, BISHOP)));
    const int32_t p = static_cast<int32_t>(FirstOf(pos, PieceCode(strong, PAWN)));
    const int32_t k = KingSquareOf(pos, r.weak);
    if (FileOf(k) == FileOf(p) && RelRank(strong, k) > RelRank(strong, p) &&
        (IsDarkSquare(k) != IsDarkSquare(b) || RelRank(strong, k) <= 5)) {
        r.scale[strong] = 0;
        return ENDGAME_NONE;
    }
    return GO_ON;
}

// 13. Opposite bishops with one pawn.
inline int32_t OppositeBishopsOnePawn(const cRecognition& r) {
    const cPosition* pos = r.pos;
    const uint32_t strong = r.strong;
    const uint32_t weak = r.weak;
    if (!(r.S.m == BISHOP_VALUE + PAWN_VALUE && r.W.m == BISHOP_VALUE && r.S.b == 1 && r.S.p == 1 && r.W.b == 1))
        return GO_ON;
    const int32_t sb = static_cast<int32_t>(FirstOf(pos, PieceCode(strong, BISHOP)));
    const int32_t wb = static_cast<int32_t>(FirstOf(pos, PieceCode(weak, BISHOP)));
    if (IsDarkSquare(sb) == IsDarkSquare(wb)) return GO_ON;
    const int32_t p = static_cast<int32_t>(FirstOf(pos, PieceCode(strong, PAWN)));
    if (RelRank(strong, p) < 5) {
        r.scale[strong] = 0;
        return ENDGAME_NONE;
    }
    const int32_t fwd = Forward(strong);
    const uint32_t weakKing = PieceCode(weak, KING);
    const bool bishopFar = Distance(wb, p) >= 3;
    for (int32_t s = p + fwd; OnBoard(s); s += fwd) {
        if (pos->board[s] == weakKing || (bishopFar && IsSquareAttackedBy(pos, s, static_cast<int32_t>(weak)))) {
            r.scale[strong] = 0;
            return ENDGAME_NONE;
        }
    }
    return GO_ON;
}

// 14. Hand-over to the tablebases.
inline int32_t TablebaseHandOver(const cRecognition& r) {
    if (!(r.S.p > 0 || r.scale[r.strong] <= 0 || r.S.m - r.W.m > BISHOP_VALUE)) return GO_ON;
    if (nalimov.maxPieces > 0 && ProbeTablebase(r.pos)) return ENDGAME_TABLEBASE;
    return ENDGAME_NONE;
}

// 15. No pawns and a small lead: the last rule, it always answers.
inline int32_t PawnlessSmallLead(const cRecognition& r) {
    int32_t* scale = r.scale;
    if (r.S.m == r.W.m) {
        scale[r.strong] = 0;
        if (r.W.p == 0) scale[r.weak] = 0;
        return ENDGAME_NONE;
    }
    if ((r.S.m == ROOK_VALUE + KNIGHT_VALUE || r.S.m == ROOK_VALUE + BISHOP_VALUE) && r.W.r >= 1) {
        scale[r.strong] = r.S.b > 0 ? 32 : 8;
        scale[r.weak] = 0;
        return ENDGAME_NONE;
    }
    scale[r.strong] = 64;
    if (r.W.p == 0) scale[r.weak] = 0;
    return ENDGAME_NONE;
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
    const cRecognition r = {pos, scale, pawns, strong, weak, SideOf(pos, strong), SideOf(pos, weak)};

    // The rules in order; the first that answers ends the recognition.
    ScaleSidesWithoutMaterial(r);
    int32_t answer = PiecesAgainstBareKing(r);
    if (answer != GO_ON) return answer;
    ScaleLoneKnight(r);
    if ((answer = SpecialisedEvaluator(r)) != GO_ON) return answer;
    if ((answer = WrongBishop(r)) != GO_ON) return answer;
    if ((answer = RookPawnsAlone(r)) != GO_ON) return answer;
    if ((answer = RookTwoPawnsAgainstRookPawn(r)) != GO_ON) return answer;
    ScaleRookFortress(r);
    if ((answer = KingBeforeBishopPawn(r)) != GO_ON) return answer;
    if ((answer = OppositeBishopsOnePawn(r)) != GO_ON) return answer;
    if ((answer = TablebaseHandOver(r)) != GO_ON) return answer;
    return PawnlessSmallLead(r);
}
