// Board utilities: piece lists, attack and check tests, pins, copies.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/board/board_test_util.h"
#include "tests/support/epd.h"

namespace {

constexpr uint32_t Sq(const char* t) { return static_cast<uint32_t>((t[1] - '1') * 16 + (t[0] - 'a')); }
const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

std::vector<uint32_t> Chain(const cPosition* pos, uint32_t colour) {
    std::vector<uint32_t> squares;
    for (uint32_t s = pos->node[LIST_HEADER + PieceCode(colour, KING)].next; s != LIST_END; s = pos->node[s].next)
        if (s < 120) squares.push_back(s);
    return squares;
}

std::vector<uint32_t> Squares(std::initializer_list<const char*> names) {
    std::vector<uint32_t> v;
    for (const char* n : names) v.push_back(Sq(n));
    return v;
}

TEST(Board, StartPositionChainOrder) {
    cPosition pos;
    ASSERT_TRUE(boardtest::SetUp(&pos, START));
    EXPECT_EQ(Chain(&pos, WHITE), Squares({"e1", "d1", "h1", "a1", "f1", "c1", "g1", "b1", "h2", "g2", "f2",
                                           "e2", "d2", "c2", "b2", "a2"}));
    EXPECT_EQ(Chain(&pos, BLACK), Squares({"e8", "d8", "h8", "a8", "f8", "c8", "g8", "b8", "h7", "g7", "f7",
                                           "e7", "d7", "c7", "b7", "a7"}));
    EXPECT_EQ(cBoard::KingSquare(&pos, WHITE), Sq("e1"));
    EXPECT_EQ(boardtest::CheckDerivedFields(&pos), "");
    EXPECT_EQ(pos.material[WHITE], 8 * 256 + 2 * 832 + 2 * 848 + 2 * 1280 + 2560);
    EXPECT_EQ(pos.material[WHITE], pos.material[BLACK]);
    EXPECT_EQ(pos.pst[WHITE], pos.pst[BLACK]);
    EXPECT_EQ(cBoard::CountPieces(&pos, WHITE, PAWN), 8u);
    EXPECT_EQ(cBoard::CountPieces(&pos, BLACK, KING), 1u);
    // Start key from the key tables directly.
    uint64_t key = zobristCastling[0];
    for (uint32_t s = 0; s < 128; ++s)
        if (OnBoard(static_cast<int32_t>(s)) && pos.board[s] < 16) key ^= zobristPiece[pos.board[s] - 1][Square64(s)];
    EXPECT_EQ(pos.key, key);
    // The same keys drawn by an independent MT19937 seeded with the same key
    // array: any change in the drawing order moves these.
    EXPECT_EQ(pos.key, 0x81E5C0B68BE0C6DEull);
    EXPECT_EQ(pos.pawnKey, 0x1E933EAB5AC72DEEull);
}

TEST(Board, IsSquareAttacked) {
    cPosition pos;
    // White: king d4, rook a1, bishop h1, pawn e5, knight b5. Black: king h8, pawn c3 (blocks nothing).
    ASSERT_TRUE(boardtest::SetUp(&pos, "7k/8/8/1N2P3/3K4/2p5/8/R6B w - - 0 1"));
    struct Case { const char* square; uint32_t colour; bool attacked; };
    const Case cases[] = {
        {"e3", WHITE, true},   // king next to it
        {"c5", WHITE, true},   // king next to it
        {"a8", WHITE, true},   // rook up the open a-file
        {"f1", WHITE, true},   // rook along the first rank
        {"h1", WHITE, true},   // rook reaches the bishop's own square (occupied target)
        {"g2", WHITE, true},   // bishop
        {"a8", BLACK, false},
        {"b2", BLACK, true},   // black pawn c3 attacks b2 and d2
        {"d2", BLACK, true},
        {"c2", BLACK, false},  // not straight ahead
        {"d6", WHITE, true},   // pawn e5 and knight b5
        {"f6", WHITE, true},   // pawn e5
        {"e6", WHITE, false},  // not straight ahead
        {"d8", WHITE, false},  // nothing reaches d8
    };
    for (const Case& c : cases)
        EXPECT_EQ(cBoard::IsSquareAttacked(&pos, Sq(c.square), c.colour), c.attacked) << c.square;
    // A piece between blocks the ray; the blocker's own square is still attacked.
    ASSERT_TRUE(boardtest::SetUp(&pos, "7k/8/8/8/N2K4/8/8/R7 w - - 0 1"));
    EXPECT_TRUE(cBoard::IsSquareAttacked(&pos, Sq("a4"), WHITE));
    EXPECT_FALSE(cBoard::IsSquareAttacked(&pos, Sq("a5"), WHITE));
}

TEST(Board, CheckersAfterSetUpAndMoves) {
    cPosition pos;
    // Knight check plus rook check uncovered by the knight move: knight first, rook second.
    ASSERT_TRUE(boardtest::SetUp(&pos, "4k3/8/8/8/4N3/8/8/4RK2 w - - 0 1"));
    const cMove nd6 = MakeMoveWord(Sq("e4"), Sq("d6"), KNIGHT);
    cUndo undo;
    cMoveMaker::MakeMove(&pos, nd6, &undo);
    EXPECT_EQ(pos.checkers, 2u);
    EXPECT_EQ(pos.checkerSq[0], Sq("d6"));
    EXPECT_EQ(pos.checkerSq[1], Sq("e1"));
    EXPECT_TRUE(cBoard::IsInCheck(&pos));
    cMoveMaker::UnmakeMove(&pos, nd6, &undo);

    // After a null move no check is reported and the squares are left alone.
    cMoveMaker::MakeNullMove(&pos, &undo);
    uint32_t squares[2] = {77, 88};
    EXPECT_EQ(cBoard::FindCheckers(&pos, squares), 0u);
    EXPECT_EQ(squares[0], 77u);
    EXPECT_FALSE(cBoard::IsInCheck(&pos));
    cMoveMaker::UnmakeNullMove(&pos, &undo);

    // A promotion that checks: found by the full scan and by the promoted piece.
    ASSERT_TRUE(boardtest::SetUp(&pos, "7k/1P6/8/8/8/8/8/K7 w - - 0 1"));
    const cMove promote = MakeMoveWord(Sq("b7"), Sq("b8"), PAWN, 0, QUEEN);
    cMoveMaker::MakeMove(&pos, promote, &undo);
    EXPECT_EQ(pos.checkers, 1u);
    EXPECT_EQ(pos.checkerSq[0], Sq("b8"));
    EXPECT_TRUE(cBoard::IsInCheck(&pos));
    cMoveMaker::UnmakeMove(&pos, promote, &undo);
    const cMove underPromote = MakeMoveWord(Sq("b7"), Sq("b8"), PAWN, 0, KNIGHT);
    cMoveMaker::MakeMove(&pos, underPromote, &undo);
    EXPECT_EQ(pos.checkers, 0u);
    EXPECT_FALSE(cBoard::IsInCheck(&pos));
}

TEST(Board, PinAndDiscoveryDirections) {
    cPosition pos;
    ASSERT_TRUE(boardtest::SetUp(&pos, "4r2k/8/8/8/4N3/8/8/4K3 w - - 0 1"));
    EXPECT_EQ(cBoard::PinDirection(&pos, Sq("e4")), -16);
    ASSERT_TRUE(boardtest::SetUp(&pos, "4b2k/8/8/8/4N3/8/8/4K3 w - - 0 1"));
    EXPECT_EQ(cBoard::PinDirection(&pos, Sq("e4")), 0);
    ASSERT_TRUE(boardtest::SetUp(&pos, "7k/8/8/8/q7/8/2B5/3K4 w - - 0 1"));
    EXPECT_EQ(cBoard::PinDirection(&pos, Sq("c2")), -15);  // pinned on a4-d1, step toward d1
    // Discovery: the white knight shields the black king from the white rook.
    ASSERT_TRUE(boardtest::SetUp(&pos, "4k3/8/8/8/4N3/8/8/K3R3 w - - 0 1"));
    EXPECT_EQ(cBoard::DiscoveryDirection(&pos, Sq("e4")), 16);
    EXPECT_EQ(cBoard::PinDirection(&pos, Sq("e4")), 0);
}

TEST(Board, PawnBytesAndCopies) {
    cPosition pos;
    ASSERT_TRUE(boardtest::SetUp(&pos, "4k3/p7/8/8/8/8/7P/4K3 w - - 0 1"));
    EXPECT_EQ(pos.pawnFiles[BLACK][0], 1 << 6);
    EXPECT_EQ(pos.pawnFiles[BLACK][-1], 0);  // the file left of a
    EXPECT_EQ(pos.pawnFiles[WHITE][7], 1 << 1);
    EXPECT_EQ(pos.pawnFiles[WHITE][8], 0);   // the file right of h
    static cPosition copy;
    cBoard::CopyPosition(&copy, &pos);
    EXPECT_EQ(copy.board, &copy.mailbox[64]);
    EXPECT_EQ(copy.pawnFiles[WHITE], &copy.pawnFileBuf[4]);
    cUndo undo;
    const cMove h4 = MakeMoveWord(Sq("h2"), Sq("h4"), PAWN);
    cMoveMaker::MakeMove(&copy, h4, &undo);
    EXPECT_EQ(boardtest::CheckDerivedFields(&copy), "");
    EXPECT_EQ(pos.board[Sq("h2")], PieceCode(WHITE, PAWN));
    EXPECT_EQ(pos.pawnFiles[WHITE][7], 1 << 1);
    EXPECT_EQ(boardtest::CheckDerivedFields(&pos), "");
}

// The occupied and piece bits against the cells, and what is read from them
// against a walk over the cells: the first piece on a line and the empty
// line between two squares (every square, every step and every square along
// it) and the attack test (every square, both colours), in each position of
// perft.epd and after each of its legal moves.
std::string CheckLines(const cPosition* pos) {
    for (int32_t s = 0; s < 120; ++s) {
        if (!OnBoard(s)) continue;
        for (const int8_t* d = KING_STEPS; *d; ++d) {
            int32_t walk = s + *d;
            while (pos->board[walk] == EMPTY) walk += *d;
            const int32_t first = OnBoard(walk) ? walk : OFF_LINE;
            if (FirstOnLine(pos->occupied, s, *d) != first)
                return "first piece from " + std::to_string(s) + " along " + std::to_string(*d);
            bool clear = true;
            for (int32_t t = s + *d; OnBoard(t); t += *d) {
                if (LineClear(pos->occupied, s, t) != clear || LineClear(pos->occupied, t, s) != clear)
                    return "line from " + std::to_string(s) + " to " + std::to_string(t);
                if (pos->board[t] != EMPTY) clear = false;
            }
        }
    }
    return "";
}

// Whether a piece of colour attacks square, by the attack table and a walk
// over the cells from every piece of that colour on the board.
bool AttackedByWalk(const cPosition* pos, int32_t square, uint32_t colour) {
    for (int32_t p = 0; p < 120; ++p) {
        const uint8_t code = pos->board[p];
        if (!OnBoard(p) || code == EMPTY || ColourOf(code) != colour) continue;
        const cAttackEntry& e = AttackEntry(p - square);
        if (!(e.mask & TYPE_MASK[code])) continue;
        if (!SLIDER[code]) return true;
        int32_t s = p + e.step;
        while (s != square && pos->board[s] == EMPTY) s += e.step;
        if (s == square) return true;
    }
    return false;
}

std::string CheckAttacks(const cPosition* pos) {
    for (int32_t s = 0; s < 120; ++s) {
        if (!OnBoard(s)) continue;
        for (uint32_t colour : {WHITE, BLACK})
            if (cBoard::IsSquareAttacked(pos, static_cast<uint32_t>(s), colour) != AttackedByWalk(pos, s, colour))
                return "attack on " + std::to_string(s) + " by colour " + std::to_string(colour);
    }
    return "";
}

TEST(Board, BitsLinesAndAttacksMatchTheCells) {
    std::vector<std::string> fens;
    std::string error;
    ASSERT_TRUE(ReadEpdFens("perft.epd", &fens, &error)) << error;
    static cPosition pos;
    int children = 0;
    for (const std::string& fen : fens) {
        ASSERT_TRUE(boardtest::SetUp(&pos, fen.c_str())) << fen;
        ASSERT_EQ(boardtest::CheckDerivedFields(&pos), "") << fen;
        ASSERT_EQ(CheckLines(&pos), "") << fen;
        ASSERT_EQ(CheckAttacks(&pos), "") << fen;
        for (cMove m : boardtest::LegalMoves(&pos)) {
            cUndo undo;
            cMoveMaker::MakeMove(&pos, m, &undo);
            ASSERT_EQ(boardtest::CheckDerivedFields(&pos), "") << fen << " after " << boardtest::MoveText(m);
            ASSERT_EQ(CheckLines(&pos), "") << fen << " after " << boardtest::MoveText(m);
            ASSERT_EQ(CheckAttacks(&pos), "") << fen << " after " << boardtest::MoveText(m);
            cMoveMaker::UnmakeMove(&pos, m, &undo);
            ASSERT_EQ(boardtest::CheckDerivedFields(&pos), "") << fen << " unmaking " << boardtest::MoveText(m);
            ++children;
        }
    }
    EXPECT_GT(children, 100);
}

}  // namespace
