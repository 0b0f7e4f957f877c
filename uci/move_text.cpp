// Square and move text in coordinate notation, both ways.
#include "board/board.h"
#include "uci/uci.h"

// Converts between coordinate text and squares or moves, where a square's index is rank times 16
// plus file. MoveToText writes "0000" for NULL_MOVE, "(none)" for NO_MOVE, and otherwise the from
// square, the to square and a promotion letter. ParseMove returns a move only when it matches one
// that cMoveGen::GenerateMoves yields for pos; any other text gives 0.
int cUci::SquareFromText(const char* text) {
    if (!text || text[0] < 'a' || text[0] > 'h') return -1;
    if (text[1] < '1' || text[1] > '8') return -1;
    return (text[1] - '1') * 16 + (text[0] - 'a');
}

char* cUci::MoveToText(cMove move, char* buf) {
    static const char PROMOTION_LETTERS[] = " pnbrqk";
    if (move == NULL_MOVE) {
        buf[0] = '0'; buf[1] = '0'; buf[2] = '0'; buf[3] = '0'; buf[4] = '\0';
        return buf;
    }
    if (move == NO_MOVE) {
        const char none[] = "(none)";
        for (int i = 0; i < 7; ++i) buf[i] = none[i];
        return buf;
    }
    const uint32_t from = MoveFrom(move);
    const uint32_t to = MoveTo(move);
    int n = 0;
    buf[n++] = static_cast<char>('a' + (from & 15));
    // This reverses SquareFromText: 20 gives file 20 & 15 = 4 ('e') and rank 20 >> 4 = 1 ('2').
    buf[n++] = static_cast<char>('1' + (from >> 4));
    buf[n++] = static_cast<char>('a' + (to & 15));
    buf[n++] = static_cast<char>('1' + (to >> 4));
    // The promotion value indexes " pnbrqk", so the letter is always lowercase, and 0 adds no
    // letter.
    if (const uint32_t promotion = MovePromotion(move)) buf[n++] = PROMOTION_LETTERS[promotion];
    buf[n] = '\0';
    return buf;
}

cMove cUci::ParseMove(cPosition* pos, const char* text) {
    if (!text) return 0;
    for (int i = 0; i < 4; ++i)
        if (text[i] == '\0') return 0;
    const int from = SquareFromText(text);
    const int to = SquareFromText(text + 2);
    if (from < 0 || to < 0) return 0;
    uint32_t promotion = 0;
    switch (text[4]) {
        case 'q': case 'Q': promotion = QUEEN; break;
        case 'r': case 'R': promotion = ROOK; break;
        case 'b': case 'B': promotion = BISHOP; break;
        case 'n': case 'N': promotion = KNIGHT; break;
        default: break;
    }
    cMoveEntry list[MAX_MOVES];
    const cMoveEntry* end = cMoveGen::GenerateMoves(pos, list);
    // 112 is 7 * 16, the index of the first square of the eighth rank.
    const uint32_t backRank = pos->side == WHITE ? 0 : 112;
    for (const cMoveEntry* e = list; e < end; ++e) {
        const cMove m = e->move;
        if (MoveFrom(m) != static_cast<uint32_t>(from)) continue;
        if (MoveTo(m) == static_cast<uint32_t>(to) && MovePromotion(m) == promotion) return m;
        if (!(m & MOVE_CASTLING)) continue;
        const uint32_t kingToFile = MoveTo(m) & 15;
        // A castling move is also found when its text moves the king onto its own rook's square. A
        // king landing on file 6 matches the king-side rook's square, and a king landing on file 2
        // matches the queen-side rook's square.
        if (kingToFile == 6 && static_cast<uint32_t>(to) == backRank + kingSideRookFile) return m;
        if (kingToFile == 2 && static_cast<uint32_t>(to) == backRank + queenSideRookFile) return m;
    }
    return 0;
}
