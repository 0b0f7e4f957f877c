/*
 * Converts between FEN text and fixture positions, plays text moves on them, and turns the
 * solver's byte for a position into a distance to mate. Both FEN directions map kinds through one
 * letter table whose index is the kind number. LineDistance plays a move with PlayFixtureMove and
 * reads the reply position's MateDistance back from the mover's view.
 */
#include "tests/tablebase/fixture_fen.h"

#include <algorithm>

namespace tbtest {

using tbfixture::cFixtureMan;
using tbfixture::cFixturePosition;

namespace {

// A letter's index is its kind number (p = 1 up to q = 5); index 0 is never a kind.
constexpr const char* KINDS = " pnbrq";

uint32_t SquareOf(const std::string& text, size_t at) {
    // Square index a1 = 0 to h8 = 63: "e4" gives 3 * 8 + 4 = 28.
    return uint32_t(text[at + 1] - '1') * 8 + uint32_t(text[at] - 'a');
}

}  // namespace

cFixturePosition FixtureFromFen(const std::string& fen) {
    cFixturePosition p{};
    int rank = 7, file = 0;
    size_t i = 0;
    for (; i < fen.size() && fen[i] != ' '; ++i) {
        const char c = fen[i];
        if (c == '/') {
            --rank;
            file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
        } else {
            const uint32_t square = uint32_t(rank * 8 + file++);
            const uint32_t colour = c >= 'a' ? 1 : 0;
            // Setting bit 0x20 lowercases an ASCII letter, so 'N' and 'n' both become 'n'.
            const char kind = char(c | 0x20);
            if (kind == 'k')
                (colour == 0 ? p.whiteKing : p.blackKing) = square;
            else
                p.men.push_back({colour, uint32_t(std::string(KINDS).find(kind)), square});
        }
    }
    // Only " b" after the board field marks black to move; anything else, including no field at
    // all, gives white.
    p.side = fen.compare(i, 2, " b") == 0 ? 1 : 0;
    return p;
}

std::string FenOfFixture(const cFixturePosition& position, int halfMoves) {
    char board[64];
    std::fill(board, board + 64, ' ');
    board[position.whiteKing] = 'K';
    board[position.blackKing] = 'k';
    for (const cFixtureMan& m : position.men) {
        const char c = KINDS[m.kind];
        board[m.square] = m.colour == 0 ? char(c - 'a' + 'A') : c;
    }
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const char c = board[rank * 8 + file];
            if (c == ' ') {
                ++empty;
                continue;
            }
            if (empty > 0) fen += char('0' + empty);
            empty = 0;
            fen += c;
        }
        if (empty > 0) fen += char('0' + empty);
        if (rank > 0) fen += '/';
    }
    fen += position.side == 0 ? " w - - " : " b - - ";
    return fen + std::to_string(halfMoves) + " 1";
}

cFixturePosition PlayFixtureMove(cFixturePosition p, const std::string& move) {
    const uint32_t from = SquareOf(move, 0), to = SquareOf(move, 2);
    p.men.erase(std::remove_if(p.men.begin(), p.men.end(), [&](const cFixtureMan& m) { return m.square == to; }),
                p.men.end());
    if (p.whiteKing == from) p.whiteKing = to;
    if (p.blackKing == from) p.blackKing = to;
    for (cFixtureMan& m : p.men)
        if (m.square == from) {
            m.square = to;
            // A fifth character is a promotion letter: "d7d8q" gives the pawn kind 5.
            if (move.size() > 4) m.kind = uint32_t(std::string(KINDS).find(move[4]));
        }
    p.side ^= 1;
    return p;
}

int32_t MateDistance(const cFixturePosition& position) {
    const uint8_t byte = tbfixture::SolvedByte(position);
    if (byte == tbfixture::NO_VALUE) return NO_DISTANCE;
    if (byte == tbfixture::LossByte(0)) return CHECKMATED;
    const int32_t b = int8_t(byte);
    if (b == 0) return 0;
    // The byte is read as signed. A positive b is a win in 127 - b moves and a negative b is a
    // loss in b + 127 moves: 0x7C (124) gives 3, and 0x83 (-125) gives -2.
    return b > 0 ? 127 - b : -(b + 127);
}

int32_t LineDistance(const cFixturePosition& root, const std::string& move) {
    const int32_t after = MateDistance(PlayFixtureMove(root, move));
    if (after == 0 || after == NO_DISTANCE) return after;
    if (after == CHECKMATED) return 1;
    // For example, after = -3 (the opponent is mated in 3) gives 4, and after = 2 gives -2.
    return after < 0 ? 1 - after : -after;  // we mate one move later; or we are mated
}

}  // namespace tbtest
