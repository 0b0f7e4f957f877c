// FEN reading and move text.
#include <gtest/gtest.h>

#include <string>

#include "tests/board/board_test_util.h"
#include "uci/uci.h"

namespace {

// The board uses 16 cells per rank, so the square is rank * 16 + file; for example "e4" gives 3 *
// 16 + 4 = 52 = 0x34, the value SquareFromText returns in its test below.
constexpr uint32_t Sq(const char* t) { return static_cast<uint32_t>((t[1] - '1') * 16 + (t[0] - 'a')); }
const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// A fresh cUci reads each text, and its printed output is captured so a test can compare it with
// "Error FEN\n" or with nothing.
std::string SetFenOutput(cPosition* pos, const char* fen) {
    ::testing::internal::CaptureStdout();
    cUci().SetFen(pos, fen);
    return ::testing::internal::GetCapturedStdout();
}

// name becomes the suffix of each instantiated test, so it must be a valid gtest name.
struct cBadFen {
    const char* name;
    std::string fen;
};

class BadFen : public ::testing::TestWithParam<cBadFen> {};

// Every refused text prints "Error FEN" and leaves the position and the castling files as
// they were.
TEST_P(BadFen, IsRefusedAndKeepsThePreviousPosition) {
    static cPosition pos;
    // Castling rights, an en-passant square and non-zero counters are set here, so a refused text
    // that had already overwritten any of these fields shows up in ComparePositions.
    ASSERT_TRUE(boardtest::SetUp(&pos, "r3k2r/8/8/3pP3/8/8/8/R3K2R w KQkq d6 3 20"));
    static cPosition before;
    cBoard::CopyPosition(&before, &pos);
    // The castling files are globals outside the position, so they are saved separately and
    // checked after the refused read.
    const uint32_t files[3] = {kingStartFile, kingSideRookFile, queenSideRookFile};
    EXPECT_EQ(SetFenOutput(&pos, GetParam().fen.c_str()), "Error FEN\n");
    EXPECT_EQ(boardtest::ComparePositions(&before, &pos), "");
    EXPECT_EQ(boardtest::CheckDerivedFields(&pos), "");
    EXPECT_EQ(kingStartFile, files[0]);
    EXPECT_EQ(kingSideRookFile, files[1]);
    EXPECT_EQ(queenSideRookFile, files[2]);
}

// Cases run from cut-off or malformed text, through ranks of the wrong length, to shapes that
// parse but cannot stand: king counts, too many pieces or pawns, pawns on the first or last rank,
// the side not to move in check, and kings touching. The last two give very long text.
const cBadFen BAD_FENS[] = {
    {"Empty", ""},
    {"EndsInPlacement", "rnbqkbnr/pppppppp/8"},
    {"BadCharacter", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq - 0 1"},
    {"TwoBlanksBeforeSide", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR  w KQkq - 0 1"},
    {"BadSide", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1"},
    {"NoSide", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR "},
    {"NineRanks", "rnbqkbnr/pppppppp/8/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1"},
    {"SevenRanks", "rnbqkbnr/pppppppp/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1"},
    {"RankTooLong", "rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1"},
    {"RankTooShort", "rnbqkbnr/ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1"},
    {"DigitsPastTheRank", "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1"},
    {"PieceAfterFullRank", "rnbqkbnr/pppppppp/44p/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1"},
    {"LastRankRunsOff", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRRRRR w - - 0 1"},
    {"NoWhiteKing", "4k3/8/8/8/8/8/8/8 w - - 0 1"},
    {"NoBlackKing", "8/8/8/8/8/8/8/4K3 w - - 0 1"},
    {"TwoWhiteKings", "4k3/8/8/8/8/8/8/K3K3 w - - 0 1"},
    {"SeventeenPieces", "4k3/8/8/8/NNNNNNNN/NNNNNNNN/8/4K3 w - - 0 1"},
    {"NinePawns", "4k3/8/8/8/P7/PPPPPPPP/8/4K3 w - - 0 1"},
    {"PawnOnFirstRank", "4k3/8/8/8/8/8/8/P3K3 w - - 0 1"},
    {"PawnOnLastRank", "p3k3/8/8/8/8/8/8/4K3 w - - 0 1"},
    {"SideNotToMoveInCheck", "4k3/8/8/8/8/8/8/4RK2 w - - 0 1"},
    {"KingsTouching", "8/8/8/3kK3/8/8/8/8 w - - 0 1"},
    {"VeryLongPlacement", std::string(100000, '1')},
    {"VeryLongRank", "rnbqkbnr/" + std::string(5000, 'p') + " w - - 0 1"},
};

// The lambda names each instance after its case, so a failure reads, for example, as
// "Fen/BadFen.IsRefusedAndKeepsThePreviousPosition/Empty".
INSTANTIATE_TEST_SUITE_P(Fen, BadFen, ::testing::ValuesIn(BAD_FENS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Fen, NullTextIsRefused) {
    static cPosition pos;
    ASSERT_TRUE(boardtest::SetUp(&pos, START));
    // A null text pointer is refused in the same way as bad text.
    EXPECT_EQ(SetFenOutput(&pos, nullptr), "Error FEN\n");
    EXPECT_EQ(boardtest::CheckDerivedFields(&pos), "");
}

TEST(Fen, StartPositionFields) {
    static cPosition pos;
    // The texts are standard letters, Shredder letters with fullmove 0, and an upper-case side
    // with the en-passant and counter fields missing; each must give the same fields.
    for (const char* fen : {START, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w AHah - 0 0",
                            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR W KQkq"}) {
        // The files start from 3, so the checks prove that SetFen writes 4, 7 and 0 rather than
        // leaving old values.
        kingStartFile = kingSideRookFile = queenSideRookFile = 3;
        ASSERT_EQ(SetFenOutput(&pos, fen), "") << fen;
        EXPECT_EQ(kingStartFile, 4u);
        EXPECT_EQ(kingSideRookFile, 7u);
        EXPECT_EQ(queenSideRookFile, 0u);
        EXPECT_EQ(pos.castleLost, 0u) << fen;
        EXPECT_EQ(pos.side, WHITE);
        EXPECT_EQ(pos.xside, BLACK);
        EXPECT_EQ(pos.lastMove, NO_MOVE);
        EXPECT_EQ(pos.plyIndex, 0u);
        EXPECT_EQ(pos.epSquare, 0u);
        EXPECT_EQ(pos.fifty, 0u);
        EXPECT_EQ(pos.checkers, 0u);
        EXPECT_EQ(boardtest::CheckDerivedFields(&pos), "");
    }
}

// The castleLost bits, as the cases bear out, are 1 for white king side, 2 for white queen side, 4
// for black king side and 8 for black queen side. So "Kq" loses 2 + 4 = 6, and "KK" toggles bit 1
// twice and loses all 15.
TEST(Fen, CastlingRights) {
    struct Case { const char* fen; uint32_t lost; };
    const Case cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KK - 0 1", 15},        // given twice: flipped back
        {"r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1", 2 + 4},
        {"r3k2r/8/8/8/8/8/8/R3K3 w KQkq - 0 1", 1},         // no rook on h1
        {"r3k2r/8/8/8/8/8/8/R4K1R w KQkq - 0 1", 1 + 2},    // king not on e1
        {"4k3/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 4 + 8},      // no black king on e8... nor rooks
        {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", 15},
        {"r3k2r/8/8/8/8/8/8/R3K2R w", 15},                  // field missing
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq", 0},
    };
    static cPosition pos;
    for (const Case& c : cases) {
        ASSERT_EQ(SetFenOutput(&pos, c.fen), "") << c.fen;
        EXPECT_EQ(pos.castleLost, c.lost) << c.fen;
        EXPECT_EQ(boardtest::CheckDerivedFields(&pos), "") << c.fen;
    }
    // Shredder letters on a Chess960 set-up.
    ASSERT_EQ(SetFenOutput(&pos, "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9"), "");
    // The king on g1 gives file 6; the letters H and F name the rook files 7 and 5.
    EXPECT_EQ(kingStartFile, 6u);
    EXPECT_EQ(kingSideRookFile, 7u);
    EXPECT_EQ(queenSideRookFile, 5u);
    EXPECT_EQ(pos.castleLost, 0u);
    EXPECT_EQ(pos.fifty, 2u);
}

// A given en-passant square is kept only when it is on the rank the side to move can take on, a
// pawn of the other side stands in front of it, and both the square and the one behind it are
// empty. Whether a pawn can take is not checked.
TEST(Fen, EnPassantSquare) {
    struct Case { const char* fen; const char* ep; };
    const Case cases[] = {
        {"4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1", "e3"},   // kept although no black pawn can take
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "d6"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d3 0 1", nullptr},  // wrong rank for white to move
        {"4k3/8/8/8/4P3/8/8/4K3 w - e3 0 1", nullptr},   // white to move: e3 is black's
        {"4k3/8/8/8/8/8/8/4K3 b - e3 0 1", nullptr},     // no pawn in front
        {"4k3/8/8/8/4P3/4N3/8/4K3 b - e3 0 1", nullptr}, // square itself occupied
        {"4k3/8/8/8/4P3/8/4N3/4K3 b - e3 0 1", nullptr}, // square behind occupied
        {"4k3/8/8/8/4P3/8/8/4K3 b - z9 0 1", nullptr},
        {"4k3/8/8/8/4P3/8/8/4K3 b - - 0 1", nullptr},
        {"4k3/8/8/8/4P3/8/8/4K3 b - e", nullptr},
    };
    static cPosition pos;
    for (const Case& c : cases) {
        ASSERT_EQ(SetFenOutput(&pos, c.fen), "") << c.fen;
        EXPECT_EQ(pos.epSquare, c.ep ? Sq(c.ep) : 0u) << c.fen;
        EXPECT_EQ(boardtest::CheckDerivedFields(&pos), "") << c.fen;
    }
    // The kept e3 goes into the key: it differs from the same position reached by e2-e4.
    ASSERT_TRUE(boardtest::SetUp(&pos, "4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1"));
    const uint64_t withEp = pos.key;
    ASSERT_TRUE(boardtest::SetUp(&pos, "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"));
    cUndo undo;
    cMoveMaker::MakeMove(&pos, cUci().ParseMove(&pos, "e2e4"), &undo);
    EXPECT_NE(pos.key, withEp);
    EXPECT_EQ(pos.key ^ zobristEnPassant[Square64(Sq("e3"))], withEp);
}

TEST(Fen, CountersAndCheckers) {
    static cPosition pos;
    struct Case { const char* fen; uint32_t fifty; };
    // A missing or non-numeric fifty-move field reads as 0, and a huge number is capped at 1000000
    // instead of wrapping.
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - -", 0},
        {"4k3/8/8/8/8/8/8/4K3 w - - 17 80", 17},
        {"4k3/8/8/8/8/8/8/4K3 w - - x", 0},
        {"4k3/8/8/8/8/8/8/4K3 w - - 99999999999999999999999", 1000000},  // capped, no overflow
    };
    for (const Case& c : cases) {
        ASSERT_EQ(SetFenOutput(&pos, c.fen), "") << c.fen;
        EXPECT_EQ(pos.fifty, c.fifty) << c.fen;
    }
    // Double check after set-up: both checkers found.
    ASSERT_TRUE(boardtest::SetUp(&pos, "4k3/8/3N4/8/8/8/8/4R1K1 b - - 0 1"));
    EXPECT_EQ(pos.checkers, 2u);
    EXPECT_EQ(boardtest::CheckDerivedFields(&pos), "");
}

TEST(MoveText, Writing) {
    char buf[8];
    cUci u;
    // NULL_MOVE prints "0000" and NO_MOVE prints "(none)". A promotion adds a lower-case letter,
    // and castling is written as the king's own from and to squares.
    EXPECT_STREQ(u.MoveToText(NULL_MOVE, buf), "0000");
    EXPECT_STREQ(u.MoveToText(NO_MOVE, buf), "(none)");
    EXPECT_STREQ(u.MoveToText(MakeMoveWord(Sq("e7"), Sq("e8"), PAWN, 0, KNIGHT), buf), "e7e8n");
    EXPECT_STREQ(u.MoveToText(MakeMoveWord(Sq("a2"), Sq("h8"), QUEEN), buf), "a2h8");
    EXPECT_STREQ(u.MoveToText(MakeMoveWord(Sq("e1"), Sq("g1"), KING) | MOVE_CASTLING, buf), "e1g1");
}

TEST(MoveText, SquareFromText) {
    cUci u;
    // Only the first two characters are read; the file must be lower-case a to h and the rank 1 to
    // 8, otherwise the result is -1. For example "h8" gives 7 * 16 + 7 = 119.
    const std::pair<const char*, int> cases[] = {
        {"a1", 0}, {"h8", 119}, {"e4", 0x34}, {"e4xyz", 0x34}, {"i1", -1}, {"a9", -1}, {"a0", -1},
        {"E4", -1}, {"", -1}, {"e", -1},
    };
    for (auto [text, square] : cases) EXPECT_EQ(u.SquareFromText(text), square) << text;
}

TEST(MoveText, Parsing) {
    static cPosition pos;
    cUci u;
    ASSERT_TRUE(boardtest::SetUp(&pos, "4k3/4P3/8/8/8/8/4P3/R3K2R w KQ - 0 1"));
    const cMove queen = MakeMoveWord(Sq("e7"), Sq("e8"), PAWN, 0, QUEEN);
    struct Case { const char* text; cMove move; };
    // ParseMove returns 0 unless the text matches a move the position generates. Trailing
    // characters are ignored, and a king move onto its own rook's square maps to the castling move
    // to g1 or c1.
    const Case cases[] = {
        {"e7e8q", 0},  // e8 holds the black king: blocked
        {"e2e4", MakeMoveWord(Sq("e2"), Sq("e4"), PAWN)},
        {"e2e4x", MakeMoveWord(Sq("e2"), Sq("e4"), PAWN)},
        {"E2E4", 0},
        {"e2e", 0},
        {"", 0},
        {"e2e5", 0},
        {"e1g1", MakeMoveWord(Sq("e1"), Sq("g1"), KING) | MOVE_CASTLING},
        {"e1h1", MakeMoveWord(Sq("e1"), Sq("g1"), KING) | MOVE_CASTLING},
        {"e1c1", MakeMoveWord(Sq("e1"), Sq("c1"), KING) | MOVE_CASTLING},
        {"e1a1", MakeMoveWord(Sq("e1"), Sq("c1"), KING) | MOVE_CASTLING},
    };
    for (const Case& c : cases) EXPECT_EQ(u.ParseMove(&pos, c.text), c.move) << c.text;
    EXPECT_EQ(u.ParseMove(&pos, nullptr), 0u);

    ASSERT_TRUE(boardtest::SetUp(&pos, "8/4P3/8/8/8/8/8/k3K3 w - - 0 1"));
    // The promotion letter may be upper or lower case; a missing letter or a king letter matches
    // no generated move and gives 0.
    EXPECT_EQ(u.ParseMove(&pos, "e7e8q"), queen);
    EXPECT_EQ(u.ParseMove(&pos, "e7e8Q"), queen);
    EXPECT_EQ(u.ParseMove(&pos, "e7e8n"), MakeMoveWord(Sq("e7"), Sq("e8"), PAWN, 0, KNIGHT));
    EXPECT_EQ(u.ParseMove(&pos, "e7e8"), 0u);   // only promotions go to e8
    EXPECT_EQ(u.ParseMove(&pos, "e7e8k"), 0u);
}

}  // namespace
