// The specialised endgame evaluators the recogniser hands positions to. Each
// returns a score from the side to move's view.
#include "eval/eval.h"
#include "eval/eval_internal.h"

namespace {

// By 0x88 square; the same for both colours.
struct cSquareTable {
    int32_t v[128];
};
constexpr cSquareTable BuildCornerTable() {
    cSquareTable t{};
    constexpr int32_t ROWS[4][8] = {
        {100, 90, 80, 70, 70, 80, 90, 100},
        {90, 70, 60, 50, 50, 60, 70, 90},
        {80, 60, 40, 30, 30, 40, 60, 80},
        {70, 50, 30, 20, 20, 30, 50, 70},
    };
    for (int r = 0; r < 8; ++r) {
        const int row = r < 4 ? r : 7 - r;
        for (int f = 0; f < 8; ++f) t.v[r * 16 + f] = ROWS[row][f];
    }
    return t;
}
constexpr cSquareTable BuildKbnkTable() {
    cSquareTable t{};
    constexpr int32_t ROWS[8][8] = {  // rank 1 to rank 8
        {200, 190, 180, 170, 160, 150, 140, 130},
        {190, 180, 170, 160, 150, 140, 130, 140},
        {180, 170, 155, 140, 140, 125, 140, 150},
        {170, 160, 140, 120, 110, 140, 150, 160},
        {160, 150, 140, 110, 120, 140, 160, 170},
        {150, 140, 125, 140, 140, 155, 170, 180},
        {140, 130, 140, 150, 160, 170, 180, 190},
        {130, 140, 150, 160, 170, 180, 190, 200},
    };
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f) t.v[r * 16 + f] = ROWS[r][f];
    return t;
}
constexpr cSquareTable CORNER_TABLE = BuildCornerTable();
constexpr cSquareTable KBNK_TABLE = BuildKbnkTable();

constexpr int32_t KING_PROXIMITY[8] = {0, 0, 100, 80, 60, 40, 20, 10};
constexpr int32_t KNIGHT_DISTANCE[8] = {0, 0, 4, 10, 20, 32, 48, 70};
constexpr int32_t KRPKR_KING_FILE[11] = {-168, -144, -120, -96, -72, 0, 48, 128, 96, 24, -17};  // -7 to 3

inline int32_t Dist(int32_t a, int32_t b) { return static_cast<int32_t>(Distance(a, b)); }
inline int32_t Sign(const cPosition* pos, uint32_t strong) { return pos->side == strong ? 1 : -1; }
inline int32_t ToMove(const cPosition* pos, uint32_t strong) { return pos->side == strong ? 1 : 0; }
inline int32_t FirstPiece(const cPosition* pos, uint32_t colour, uint32_t kind) {
    return static_cast<int32_t>(FirstOf(pos, PieceCode(colour, kind)));
}

}  // namespace

int32_t EvalKXK(const cPosition* pos) {
    const uint32_t strong = pos->material[WHITE] == 0 ? BLACK : WHITE;
    const uint32_t weak = strong ^ 1;
    const int32_t sk = KingSquareOf(pos, strong), wk = KingSquareOf(pos, weak);
    int32_t v = pos->material[strong] + CORNER_TABLE.v[wk] + KING_PROXIMITY[Dist(sk, wk)];
    if (pos->count[strong][QUEEN] > 0 || pos->count[strong][ROOK] > 0 || pos->material[strong] >= 2048) v += 5120;
    return Sign(pos, strong) * v;
}

int32_t EvalKRKB(const cPosition* pos) {
    const uint32_t weak = pos->material[WHITE] == ROOK_VALUE ? BLACK : WHITE;
    return Sign(pos, weak ^ 1) * CORNER_TABLE.v[KingSquareOf(pos, weak)];
}

int32_t EvalKRKN(const cPosition* pos) {
    const uint32_t weak = pos->material[WHITE] == ROOK_VALUE ? BLACK : WHITE;
    const int32_t wk = KingSquareOf(pos, weak);
    const int32_t knight = FirstPiece(pos, weak, KNIGHT);
    return Sign(pos, weak ^ 1) * (CORNER_TABLE.v[wk] + KNIGHT_DISTANCE[Dist(wk, knight)] + 10);
}

int32_t EvalKBNK(const cPosition* pos) {
    const uint32_t strong = pos->material[WHITE] == 0 ? BLACK : WHITE;
    int32_t sk = KingSquareOf(pos, strong), wk = KingSquareOf(pos, strong ^ 1);
    // Drive the king toward a corner of the bishop's colour: a light-square
    // bishop sees the board mirrored by file.
    if (!IsDarkSquare(FirstPiece(pos, strong, BISHOP))) {
        sk ^= 7;
        wk ^= 7;
    }
    return Sign(pos, strong) * (KING_PROXIMITY[Dist(sk, wk)] + 5120 + KBNK_TABLE.v[wk]);
}

int32_t EvalKQKR(const cPosition* pos) {
    const uint32_t strong = pos->count[WHITE][QUEEN] == 0 ? BLACK : WHITE;
    const int32_t sk = KingSquareOf(pos, strong), wk = KingSquareOf(pos, strong ^ 1);
    return Sign(pos, strong) * (CORNER_TABLE.v[wk] + 1280 + KING_PROXIMITY[Dist(sk, wk)]);
}

int32_t EvalKRKP(const cPosition* pos) {
    const uint32_t strong = pos->count[WHITE][ROOK] == 0 ? BLACK : WHITE;
    const uint32_t weak = strong ^ 1;
    // Seen with the rook side as white: the pawn runs toward rank 1.
    const int32_t m = strong == BLACK ? 112 : 0;
    const int32_t sk = KingSquareOf(pos, strong) ^ m;
    const int32_t r = FirstPiece(pos, strong, ROOK) ^ m;
    const int32_t wk = KingSquareOf(pos, weak) ^ m;
    const int32_t p = FirstPiece(pos, weak, PAWN) ^ m;
    const int32_t q = FileOf(p);
    const int32_t t = ToMove(pos, strong);
    const int32_t sign = Sign(pos, strong);

    if (FileOf(sk) == FileOf(p) && RankOf(sk) < RankOf(p)) return sign * (1280 - Dist(sk, p));
    if (Dist(sk, q) + 1 - t < Dist(wk, q)) return sign * (1280 - Dist(sk, p));
    if (Dist(wk, p) - (1 - t) < 3 || Dist(wk, r) < 3) {
        if (RankOf(p) <= 2 && Dist(wk, p) == 1 && RankOf(sk) >= 3 && Dist(sk, p) - t > 2)
            return sign * (80 - 8 * Dist(sk, p));
        return sign * (KingPawnProximity(p - sk) + 200 - KingPawnProximity(p - wk) + 8 * Dist(p, q));
    }
    return sign * (1280 - Dist(sk, p));
}

int32_t EvalKRPKR(const cPosition* pos) {
    const uint32_t strong = pos->count[WHITE][PAWN] == 0 ? BLACK : WHITE;
    const uint32_t weak = strong ^ 1;
    // Seen with the pawn running toward rank 8 on files a to d.
    int32_t m = strong == BLACK ? 112 : 0;
    if (FileOf(FirstPiece(pos, strong, PAWN)) >= 4) m |= 7;
    const int32_t sk = KingSquareOf(pos, strong) ^ m;
    const int32_t r = FirstPiece(pos, strong, ROOK) ^ m;
    const int32_t p = FirstPiece(pos, strong, PAWN) ^ m;
    const int32_t wk = KingSquareOf(pos, weak) ^ m;
    const int32_t wr = FirstPiece(pos, weak, ROOK) ^ m;
    const int32_t t = ToMove(pos, strong);
    const int32_t sign = Sign(pos, strong);
    const int32_t f = FileOf(p), rk = RankOf(p);
    const int32_t q = MakeSquare(f, 7);
    const int32_t front = p + 16;

    // 1. Defending king on the queening square, rook on the third rank from its side.
    if (rk <= 4 && Dist(wk, q) <= 1 && RankOf(sk) <= 4) {
        if (RankOf(wr) == 5) return 0;
        if (rk <= 2 && RankOf(r) != 5) return 0;
    }
    // 2. Pawn on the sixth rank, defending rook behind.
    if (rk == 5 && Dist(wk, q) <= 1 && RankOf(sk) + t < 6) {
        if (RankOf(wr) == 0) return 0;
        const int32_t gap = FileOf(wr) - f;
        if (t == 0 && (gap > 2 || gap < -2)) return 0;
    }
    // 3. Defending king on the queening square, rook on the first rank.
    if (rk >= 5 && wk == q && RankOf(wr) == 0) {
        if (t == 0 || Dist(sk, p) >= 2) return 0;
    }
    // 4. a7 pawn with the rook in front of it.
    constexpr int32_t A1 = 0x00, A2 = 0x10, A3 = 0x20, A7 = 0x60, A8 = 0x70, G7 = 0x66, H7 = 0x67;
    if (p == A7 && r == A8 && (wk == G7 || wk == H7)) {
        if (wr == A1 || wr == A2 || wr == A3) return 0;
        if (FileOf(wr) == 0 && (FileOf(sk) >= 3 || RankOf(sk) <= 4)) return 0;
    }
    // 5. Pawn on the seventh rank, rook behind it, the strong king first.
    if (rk == 6 && f != 0 && FileOf(r) == f && r != front && Dist(sk, q) < Dist(wk, q) - 2 + t &&
        Dist(sk, q) < Dist(wk, r) + t) {
        return sign * (1280 - Dist(sk, q) + t);
    }
    // 6. Rook behind the pawn, the strong king ahead of the defending one.
    if (f != 0 && FileOf(r) == f && RankOf(r) < rk && Dist(sk, q) < Dist(wk, q) - 1 + t &&
        Dist(sk, front) < Dist(wk, front) - 1 + t &&
        (Dist(wk, r) + t >= 3 || (Dist(sk, q) < Dist(wk, r) + t && Dist(sk, front) < Dist(wk, r) + t))) {
        return sign * (256 - 4 * Dist(sk, q) + 64 * rk);
    }
    // 7. Defending king blocks the pawn.
    if (rk <= 4 && wk == front && Dist(sk, p) - t >= 2 && Dist(sk, wr) - t >= 2) return 0;
    // 8. The general formula.
    const int32_t rookFileGap = FileOf(wr) > f ? FileOf(wr) - f : f - FileOf(wr);
    int32_t v = 16 * rk + 256 - (f == 0 ? 60 : 0) - (6 * rookFileGap + 4 * Dist(p, wr));
    if (RankOf(wk) < rk) {
        v += 40 * (rk - RankOf(wk));
    } else {
        v -= KRPKR_KING_FILE[f - FileOf(wk) + 7];
    }
    if (RankOf(sk) < rk) v -= 16 * (rk - RankOf(sk));
    if (FileOf(wr) == f && RankOf(wr) < rk) v -= 40;
    if (v > 256) v = 5 * v - 1024;
    return sign * v;
}

const EndgameEvaluator ENDGAME_EVALUATORS[8] = {
    nullptr, EvalKXK, EvalKRKB, EvalKRKN, EvalKRKP, EvalKBNK, EvalKRPKR, EvalKQKR,
};
