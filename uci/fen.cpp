// FEN reader. The text is parsed into a scratch record and checked; the
// target position and the castling files change only when the whole set-up
// is sound, otherwise "Error FEN" is printed and nothing changes.
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "uci/uci.h"

namespace {

bool IsFenSpace(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

int PieceFromLetter(char ch) {
    static const char LETTERS[] = "PNBRQKpnbrqk";
    for (int i = 0; i < 12; ++i)
        if (LETTERS[i] == ch) return i < 6 ? i + 1 : i - 6 + 9;
    return -1;
}

struct cCastleFiles {
    uint32_t king;
    uint32_t kingSideRook;
    uint32_t queenSideRook;
};

// Placement field: exactly eight ranks of exactly eight squares, ended by
// one blank. Returns the position after that blank, or null.
const char* ReadPlacement(cPosition* pos, const char* p) {
    int rank = 7;
    int file = 0;
    for (;; ++p) {
        const char ch = *p;
        if (ch >= '0' && ch <= '9') {
            file += ch - '0';
            if (file > 8) return nullptr;
        } else if (ch == '/') {
            if (file != 8 || rank == 0) return nullptr;
            --rank;
            file = 0;
        } else if (ch == ' ') {
            if (file != 8 || rank != 0) return nullptr;
            return p + 1;
        } else {
            const int code = PieceFromLetter(ch);  // also rejects the end of the text
            if (code < 0 || file >= 8) return nullptr;
            pos->board[MakeSquare(file, rank)] = static_cast<uint8_t>(code);
            ++file;
        }
    }
}

// One king a side, at most 16 pieces and 8 pawns a side, no pawn on the
// first or last rank.
bool MaterialIsSound(const cPosition* pos) {
    int kings[2] = {0, 0};
    int pieces[2] = {0, 0};
    int pawns[2] = {0, 0};
    for (int s = 0; s < 128; ++s) {
        if (!OnBoard(s)) continue;
        const uint8_t cell = pos->board[s];
        if (cell == EMPTY) continue;
        const uint32_t c = ColourOf(cell);
        ++pieces[c];
        if (KindOf(cell) == KING) ++kings[c];
        if (KindOf(cell) == PAWN) {
            ++pawns[c];
            if (RankOf(s) == 0 || RankOf(s) == 7) return false;
        }
    }
    for (int c = 0; c < 2; ++c)
        if (kings[c] != 1 || pieces[c] > 16 || pawns[c] > 8) return false;
    return true;
}

const char* ReadCastling(cPosition* pos, const char* p, cCastleFiles* files) {
    pos->castleLost = 15;
    for (; *p && !IsFenSpace(*p); ++p) {
        const char ch = *p;
        if (ch == 'K' || ch == 'k') {
            pos->castleLost ^= ch == 'K' ? 1u : 4u;
            files->king = 4;
            files->kingSideRook = 7;
        } else if (ch == 'Q' || ch == 'q') {
            pos->castleLost ^= ch == 'Q' ? 2u : 8u;
            files->king = 4;
            files->queenSideRook = 0;
        } else if ((ch >= 'A' && ch <= 'H') || (ch >= 'a' && ch <= 'h')) {
            const uint32_t colour = (ch >= 'a') ? BLACK : WHITE;
            const uint32_t f = static_cast<uint32_t>(ch - (colour == BLACK ? 'a' : 'A'));
            files->king = cBoard::KingSquare(pos, colour) & 15;
            if (f > files->king) {
                pos->castleLost ^= colour == BLACK ? 4u : 1u;
                files->kingSideRook = f;
            } else {
                pos->castleLost ^= colour == BLACK ? 8u : 2u;
                files->queenSideRook = f;
            }
        }
    }
    return p;
}

// A right stays only while its king and rook stand on their squares, the
// rook on its own side of the king.
void DropImpossibleRights(cPosition* pos, const cCastleFiles& files) {
    for (uint32_t c = 0; c < 2; ++c) {
        const uint32_t base = c ? 112 : 0;
        const uint32_t kingSideBit = c ? 4 : 1;
        const uint32_t queenSideBit = c ? 8 : 2;
        const bool kingHome = pos->board[base + files.king] == PieceCode(c, KING);
        const uint8_t rook = static_cast<uint8_t>(PieceCode(c, ROOK));
        if (!kingHome || files.kingSideRook <= files.king || pos->board[base + files.kingSideRook] != rook)
            pos->castleLost |= kingSideBit;
        if (!kingHome || files.queenSideRook >= files.king || pos->board[base + files.queenSideRook] != rook)
            pos->castleLost |= queenSideBit;
    }
}

// The en-passant square stays only where a pawn of the side not to move can
// just have made a double push through it.
uint32_t CheckedEnPassant(const cPosition* pos, int square) {
    if (square < 0) return 0;
    const int behind = pos->side == WHITE ? 16 : -16;  // toward the pawn's start
    const int wantRank = pos->side == WHITE ? 5 : 2;
    if (RankOf(square) != wantRank) return 0;
    const uint8_t* b = pos->board;
    if (b[square] != EMPTY || b[square + behind] != EMPTY) return 0;
    if (b[square - behind] != PieceCode(pos->xside, PAWN)) return 0;
    return static_cast<uint32_t>(square);
}

bool ParseFen(cPosition* pos, const char* fen, cCastleFiles* files) {
    if (!fen) return false;
    std::memset(pos, 0, sizeof(cPosition));
    cBoard::ClearBoard(pos);
    const char* p = ReadPlacement(pos, fen);
    if (!p) return false;
    if (*p == 'w' || *p == 'W') {
        pos->side = WHITE;
    } else if (*p == 'b' || *p == 'B') {
        pos->side = BLACK;
    } else {
        return false;
    }
    pos->xside = pos->side ^ 1;
    ++p;
    while (IsFenSpace(*p)) ++p;
    if (!MaterialIsSound(pos)) return false;
    cBoard::BuildPieceLists(pos);
    cBoard::BuildPawnBits(pos);

    p = ReadCastling(pos, p, files);
    DropImpossibleRights(pos, *files);

    while (IsFenSpace(*p)) ++p;
    pos->epSquare = 0;
    pos->fifty = 0;
    if (*p) {
        if (*p != '-') pos->epSquare = CheckedEnPassant(pos, cUci().SquareFromText(p));
        while (*p && !IsFenSpace(*p)) ++p;
        while (IsFenSpace(*p)) ++p;
        // Any count past a hundred means the same to the engine; cap it so
        // that no digit string can overflow.
        constexpr uint32_t FIFTY_CAP = 1000000;
        uint32_t fifty = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            fifty = fifty * 10 + static_cast<uint32_t>(*p - '0');
            if (fifty > FIFTY_CAP) fifty = FIFTY_CAP;
        }
        pos->fifty = fifty;
    }

    // The side that has just moved cannot be in check.
    if (cBoard::IsSquareAttacked(pos, cBoard::KingSquare(pos, pos->xside), pos->side)) return false;

    pos->lastMove = NO_MOVE;
    for (uint32_t c = 0; c < 2; ++c) {
        pos->material[c] = SumMaterial(pos, c);
        pos->pst[c] = SumPieceSquare(pos, c);
    }
    pos->checkers = cBoard::FindCheckers(pos, pos->checkerSq);
    cBoard::InitPieceCounts(pos);
    pos->key = cZobrist::ComputePositionKey(pos);
    pos->pawnKey = cZobrist::ComputePawnKey(pos);
    pos->plyIndex = 0;
    return true;
}

}  // namespace

void cUci::SetFen(cPosition* pos, const char* fen) {
    static cPosition scratch;  // large: kept off the stack
    cCastleFiles files{kingStartFile, kingSideRookFile, queenSideRookFile};
    if (!ParseFen(&scratch, fen, &files)) {
        std::fputs("Error FEN\n", stdout);
        std::fflush(stdout);
        return;
    }
    kingStartFile = files.king;
    kingSideRookFile = files.kingSideRook;
    queenSideRookFile = files.queenSideRook;
    cBoard::CopyPosition(pos, &scratch);
}
