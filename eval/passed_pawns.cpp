// Passed pawns: the value of each passed pawn the pawn hash lists, by its
// blockers, supporters, the enemy king, rooks behind it and the race to queen.
#include "eval/eval.h"
#include "eval/eval_internal.h"

namespace {

constexpr int32_t PASSED_PAWN_BONUS[8] = {0, 30, 30, 60, 100, 160, 256, 0};

inline bool IsKingBishopOrKnightOf(uint32_t cell, uint32_t colour) {
    return cell == PieceCode(colour, KING) || cell == PieceCode(colour, BISHOP) ||
           cell == PieceCode(colour, KNIGHT);
}

// Built once for each colour: with the colour known, piece codes, board
// directions and table rows are constants.
template <uint32_t c>
void PassedPawnsOf(const cPosition* pos, const cPawnEntry* pawns, cEvalSums* sums) {
    constexpr uint32_t xc = c ^ 1;
    const int32_t fwd = Forward(c);
    const uint32_t ownPawn = PieceCode(c, PAWN);
    const bool ownMove = pos->side == c;
    const int32_t whiteKing = KingSquareOf(pos, WHITE);
    const int32_t blackKing = KingSquareOf(pos, BLACK);
    const int32_t enemyKing = c == WHITE ? blackKing : whiteKing;

    for (int i = 0; i < 8 && pawns->passedSquares[c][i] != 0; ++i) {
        const int32_t p = pawns->passedSquares[c][i];
        const int32_t rr = RelRank(c, p);
        const int32_t base = PASSED_PAWN_BONUS[rr];
        int32_t v = base;
        const int32_t stop = p + fwd;
        const uint32_t stopCell = pos->board[stop];

        // 1. Blocked, or free to advance safely.
        if (ColourOf(stopCell) == xc) {
            v = base / 2;
        } else if ((rr == 5 || rr == 6) && stopCell == EMPTY && pos->count[xc][QUEEN] == 0 &&
                   StaticExchange(pos, static_cast<uint32_t>(p), static_cast<uint32_t>(stop)) == 0) {
            if (rr == 6) {
                v += ownMove ? 200 : 100;
            } else {
                v += ownMove ? 40 : 16;
            }
        }
        // 2. Support by own pawns beside or diagonally behind.
        if (pos->board[p - 1] == ownPawn || pos->board[p + 1] == ownPawn) {
            v += base;
        } else {
            for (int32_t side = -1; side <= 1; side += 2) {
                const int32_t d = p - fwd + side;
                if (pos->board[d] != ownPawn) continue;
                const bool hindered = IsKingBishopOrKnightOf(stopCell, xc) ||
                                      IsKingBishopOrKnightOf(pos->board[d + fwd], xc);
                v += hindered ? base / 2 : base;
            }
        }
        // 3. Enemy king in front of the pawn.
        const int32_t fileGap = FileOf(enemyKing) - FileOf(p);
        if (fileGap >= -1 && fileGap <= 1 && (RankOf(enemyKing) - RankOf(p)) * fwd >= 0) v -= base / 4;
        // 4. Rook behind the pawn.
        int32_t t = p - fwd;
        while (pos->board[t] == EMPTY) t -= fwd;
        if (pos->board[t] == PieceCode(c, ROOK)) {
            v += base / 4;
        } else if (pos->board[t] == PieceCode(xc, ROOK)) {
            v -= base / 4;
        }
        // 5. A rook pawn against a lone knight.
        if (pos->count[xc][QUEEN] == 0 && pos->count[xc][ROOK] == 0 && pos->count[xc][BISHOP] == 0 &&
            pos->count[xc][KNIGHT] == 1 && (FileOf(p) == 0 || FileOf(p) == 7)) {
            v += v / 2;
        }
        sums->passedScore[c] += v;

        // 7. Unstoppable in a race against the bare enemy king.
        if (sums->nonPawnMaterial[xc] == 0) {
            const int32_t q = c == WHITE ? MakeSquare(FileOf(p), 7) : MakeSquare(FileOf(p), 0);
            int32_t d = static_cast<int32_t>(Distance(p, q)) - static_cast<int32_t>(Distance(enemyKing, q)) +
                        (ownMove ? 0 : 1);
            if (d < 0) {
                int32_t moves = 7 - rr;
                for (int32_t s = stop; OnBoard(s); s += fwd) {
                    if (pos->board[s] != EMPTY) {
                        ++moves;
                        ++d;
                    }
                }
                if (d < 0) {
                    sums->unstoppableCount[c] += 1;
                    if (moves < sums->unstoppableMoves[c]) sums->unstoppableMoves[c] = moves;
                }
            }
        }
        // 8. King proximity for both kings.
        if constexpr (c == WHITE) {
            sums->kingPawnScore[WHITE] += 2 * KingPawnProximity(whiteKing - p);
            sums->kingPawnScore[BLACK] += 2 * KingPawnProximity(blackKing - p);
        } else {
            sums->kingPawnScore[WHITE] += 2 * KingPawnProximity(p - whiteKing);
            sums->kingPawnScore[BLACK] += 2 * KingPawnProximity(p - blackKing);
        }
    }
}

}  // namespace

void EvaluatePassedPawns(const cPosition* pos, uint32_t c, const cPawnEntry* pawns, cEvalSums* sums) {
    if (c == WHITE) {
        PassedPawnsOf<WHITE>(pos, pawns, sums);
    } else {
        PassedPawnsOf<BLACK>(pos, pawns, sums);
    }
}

void ApplyUnstoppableBonus(cEvalSums* sums) {
    const bool white = sums->unstoppableCount[WHITE] > 0;
    const bool black = sums->unstoppableCount[BLACK] > 0;
    if (white && !black) sums->passedScore[WHITE] += 1280 - 64 * sums->unstoppableMoves[WHITE];
    if (black && !white) sums->passedScore[BLACK] += 1280 - 64 * sums->unstoppableMoves[BLACK];
}
