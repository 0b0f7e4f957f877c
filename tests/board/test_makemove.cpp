// Making and unmaking moves, legality, check prediction, null moves, keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/board/board_test_util.h"
#include "uci/uci.h"

namespace {

constexpr uint32_t Sq(const char* t) { return static_cast<uint32_t>((t[1] - '1') * 16 + (t[0] - 'a')); }
const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The generated move with this text (the parser's own match).
cMove Move(cPosition* pos, const char* text) {
    const cMove m = cUci().ParseMove(pos, text);
    EXPECT_NE(m, 0u) << text;
    return m;
}

std::vector<uint32_t> List(const cPosition* pos, uint32_t code) {
    std::vector<uint32_t> v;
    for (uint32_t s = pos->node[LIST_HEADER + code].next; s < 120; s = pos->node[s].next) v.push_back(s);
    return v;
}

TEST(MakeMove, EnPassantSquareOnlyWhenAPawnCanTake) {
    static cPosition pos;
    ASSERT_TRUE(boardtest::SetUp(&pos, START));
    cUndo undo;
    cMoveMaker::MakeMove(&pos, Move(&pos, "e2e4"), &undo);
    EXPECT_EQ(pos.epSquare, 0u);
    EXPECT_EQ(pos.key, cZobrist::ComputePositionKey(&pos));
    EXPECT_EQ(pos.fifty, 0u);

    ASSERT_TRUE(boardtest::SetUp(&pos, "4k3/8/8/8/3p4/8/4P3/4K3 w - - 7 1"));
    const uint64_t before = pos.key;
    const cMove e4 = Move(&pos, "e2e4");
    cMoveMaker::MakeMove(&pos, e4, &undo);
    EXPECT_EQ(pos.epSquare, Sq("e3"));
    EXPECT_EQ(pos.key, cZobrist::ComputePositionKey(&pos));
    EXPECT_NE(pos.key ^ zobristEnPassant[Square64(Sq("e3"))], cZobrist::ComputePositionKey(&pos));
    cMoveMaker::UnmakeMove(&pos, e4, &undo);
    EXPECT_EQ(pos.key, before);
    EXPECT_EQ(pos.fifty, 7u);
}

TEST(MakeMove, RookCapturedOnItsSquareLosesTheRight) {
    // Bishop or knight, whoever takes on h8 removes black's king-side right.
    for (const char* fen : {"r3k2r/8/8/8/8/8/1B6/4K3 w kq - 0 1", "r3k2r/8/6N1/8/8/8/8/4K3 w kq - 0 1"}) {
        static cPosition pos;
        ASSERT_TRUE(boardtest::SetUp(&pos, fen));
        cMoveEntry list[MAX_MOVES];
        cMoveEntry* end = cMoveGen::GenerateMoves(&pos, list);
        bool found = false;
        for (cMoveEntry* e = list; e < end; ++e) {
            if (MoveTo(e->move) != Sq("h8")) continue;
            cUndo undo;
            cMoveMaker::MakeMove(&pos, e->move, &undo);
            EXPECT_EQ(pos.castleLost, 15u - 8u) << fen;  // white had none, black keeps queen side
            EXPECT_EQ(boardtest::CheckDerivedFields(&pos), "");
            cMoveMaker::UnmakeMove(&pos, e->move, &undo);
            found = true;
        }
        EXPECT_TRUE(found) << fen;
    }
}

TEST(MakeMove, CastlingMovesTheRookAndRebuildsTheLists) {
    static cPosition pos;
    ASSERT_TRUE(boardtest::SetUp(&pos, "r3k2r/8/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1"));
    static cPosition before;
    cBoard::CopyPosition(&before, &pos);
    const cMove castle = Move(&pos, "e1g1");
    ASSERT_TRUE(castle & MOVE_CASTLING);
    EXPECT_EQ(Move(&pos, "e1h1"), castle);  // king takes own rook
    cUndo undo;
    cMoveMaker::MakeMove(&pos, castle, &undo);
    EXPECT_EQ(pos.board[Sq("f1")], PieceCode(WHITE, ROOK));
    EXPECT_EQ(pos.board[Sq("g1")], PieceCode(WHITE, KING));
    EXPECT_EQ(pos.board[Sq("h1")], EMPTY);
    EXPECT_EQ(pos.castleLost, 3u);
    EXPECT_EQ(List(&pos, PieceCode(WHITE, ROOK)), (std::vector<uint32_t>{Sq("f1"), Sq("a1")}));
    EXPECT_EQ(boardtest::CheckDerivedFields(&pos), "");
    cMoveMaker::UnmakeMove(&pos, castle, &undo);
    EXPECT_EQ(boardtest::ComparePositions(&before, &pos), "");
    EXPECT_EQ(List(&pos, PieceCode(WHITE, ROOK)), (std::vector<uint32_t>{Sq("h1"), Sq("a1")}));
}

TEST(MakeMove, CapturedPieceComesBackFirstInItsList) {
    static cPosition pos;
    // Black knights on g8 and b4 (list order g8, b4); the white bishop takes b4.
    ASSERT_TRUE(boardtest::SetUp(&pos, "4k1n1/8/8/8/1n6/8/3B4/4K3 w - - 0 1"));
    EXPECT_EQ(List(&pos, PieceCode(BLACK, KNIGHT)), (std::vector<uint32_t>{Sq("g8"), Sq("b4")}));
    const cMove take = Move(&pos, "d2b4");
    cUndo undo;
    cMoveMaker::MakeMove(&pos, take, &undo);
    cMoveMaker::UnmakeMove(&pos, take, &undo);
    EXPECT_EQ(List(&pos, PieceCode(BLACK, KNIGHT)), (std::vector<uint32_t>{Sq("b4"), Sq("g8")}));
    // Black to move now lists b4's moves before g8's.
    cMoveMaker::MakeNullMove(&pos, &undo);
    cMoveEntry list[MAX_MOVES];
    cMoveEntry* end = cMoveGen::GenerateMoves(&pos, list);
    std::vector<uint32_t> knightFroms;
    for (cMoveEntry* e = list; e < end; ++e)
        if (MoveMover(e->move) == KNIGHT) knightFroms.push_back(MoveFrom(e->move));
    ASSERT_FALSE(knightFroms.empty());
    EXPECT_EQ(knightFroms.front(), Sq("b4"));
    EXPECT_EQ(knightFroms.back(), Sq("g8"));
}

TEST(MakeMove, PromotionPutsTheNewPieceFirst) {
    static cPosition pos;
    ASSERT_TRUE(boardtest::SetUp(&pos, "4k3/P7/8/8/8/8/7P/Q3K3 w - - 0 1"));
    static cPosition before;
    cBoard::CopyPosition(&before, &pos);
    const cMove promote = Move(&pos, "a7a8q");
    cUndo undo;
    cMoveMaker::MakeMove(&pos, promote, &undo);
    EXPECT_EQ(List(&pos, PieceCode(WHITE, QUEEN)), (std::vector<uint32_t>{Sq("a8"), Sq("a1")}));
    EXPECT_EQ(pos.count[WHITE][QUEEN], 2u);
    EXPECT_EQ(pos.count[WHITE][PAWN], 1u);
    EXPECT_EQ(boardtest::CheckDerivedFields(&pos), "");
    cMoveMaker::UnmakeMove(&pos, promote, &undo);
    EXPECT_EQ(List(&pos, PieceCode(WHITE, PAWN)), (std::vector<uint32_t>{Sq("a7"), Sq("h2")}));
    EXPECT_EQ(boardtest::ComparePositions(&before, &pos), "");
}

struct cLegalCase {
    const char* name;
    const char* fen;
    const char* move;
    bool legal;
};

class Legality : public ::testing::TestWithParam<cLegalCase> {};

TEST_P(Legality, IsLegalMatchesTheBoardAfterTheMove) {
    const cLegalCase& c = GetParam();
    static cPosition pos;
    ASSERT_TRUE(boardtest::SetUp(&pos, c.fen));
    const cMove m = Move(&pos, c.move);
    EXPECT_EQ(cMoveMaker::IsLegal(&pos, m), c.legal);
    EXPECT_EQ(IsLegalByMake(&pos, m), c.legal);
    EXPECT_EQ(boardtest::CheckDerivedFields(&pos), "");
}

const cLegalCase LEGAL_CASES[] = {
    {"BishopPinnedOnFile", "4r2k/8/8/8/8/8/4B3/4K3 w - - 0 1", "e2d3", false},
    {"BishopPinnedOnDiagonalStays", "7k/8/8/8/q7/8/2B5/3K4 w - - 0 1", "c2b3", true},
    {"BishopPinnedTakesPinner", "7k/8/8/8/q7/8/2B5/3K4 w - - 0 1", "c2a4", true},
    {"BishopPinnedLeavesDiagonal", "7k/8/8/8/q7/8/2B5/3K4 w - - 0 1", "c2d3", false},
    {"EnPassantEmptiesKingRank", "7k/8/8/K1pP3r/8/8/8/8 w - c6 0 1", "d5c6", false},
    {"EnPassantExposesDiagonalThroughTakenPawn", "8/5bk1/8/2Pp4/8/1K6/8/8 w - d6 0 1", "c5d6", false},
    {"EnPassantSafe", "7k/8/8/K1pP4/8/8/8/8 w - c6 0 1", "d5c6", true},
    {"KingStepsIntoAttack", "4k3/8/8/8/8/8/r7/4K3 w - - 0 1", "e1e2", false},
    {"KingStepsAside", "4k3/8/8/8/8/8/r7/4K3 w - - 0 1", "e1f1", true},
    {"ShieldedByAnotherPiece", "4r2k/8/8/4N3/8/8/4B3/4K3 w - - 0 1", "e2d3", true},
};

INSTANTIATE_TEST_SUITE_P(Board, Legality, ::testing::ValuesIn(LEGAL_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Judging an en-passant capture must not disturb the piece lists, whose order
// is the generation order, except where the line through the king runs along
// its rank: there the capture is made and unmade, and unmaking puts the
// captured pawn first in its list.
TEST(MakeMove, EnPassantLegalityKeepsThePawnListOrder) {
    struct Case { const char* fen; const char* move; bool legal; std::vector<const char*> takenPawns; };
    const Case cases[] = {
        // Judged off the king's rank, for either colour, legal or not: order kept.
        {"4k3/p7/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", true, {"a7", "d5"}},
        {"8/p4bk1/8/2Pp4/8/1K6/8/8 w - d6 0 1", "c5d6", false, {"a7", "d5"}},
        {"4k3/p7/8/3pP3/8/8/8/1K6 w - d6 0 1", "e5d6", true, {"a7", "d5"}},
        {"4k3/8/8/7P/3Pp3/8/8/4K3 b - d3 0 1", "e4d3", true, {"h5", "d4"}},
        {"4k3/8/8/7P/3Pp3/8/8/4R1K1 b - d3 0 1", "e4d3", false, {"h5", "d4"}},
        // Along the king's rank the capture is made: the taken pawn comes back first.
        {"7k/p7/8/K1pP3r/8/8/8/8 w - c6 0 1", "d5c6", false, {"c5", "a7"}},
    };
    static cPosition pos;
    for (const Case& c : cases) {
        ASSERT_TRUE(boardtest::SetUp(&pos, c.fen)) << c.fen;
        const cMove m = Move(&pos, c.move);
        EXPECT_EQ(cMoveMaker::IsLegal(&pos, m), c.legal) << c.fen;
        std::vector<uint32_t> expected;
        for (const char* s : c.takenPawns) expected.push_back(Sq(s));
        EXPECT_EQ(List(&pos, PieceCode(pos.xside, PAWN)), expected) << c.fen;
        EXPECT_EQ(boardtest::CheckDerivedFields(&pos), "") << c.fen;
    }
}

TEST(MakeMove, IsLegalAnswersTrueInCheck) {
    static cPosition pos;
    ASSERT_TRUE(boardtest::SetUp(&pos, "4k3/8/8/8/8/8/4r3/R3K3 w - - 0 1"));
    ASSERT_NE(pos.checkers, 0u);
    cMoveEntry list[MAX_MOVES];
    cMoveEntry* end = cMoveGen::GenerateMoves(&pos, list);
    for (cMoveEntry* e = list; e < end; ++e) EXPECT_TRUE(cMoveMaker::IsLegal(&pos, e->move));
}

TEST(MakeMove, GivesCheckCases) {
    struct Case { const char* fen; const char* move; bool check; };
    const Case cases[] = {
        {"4k3/1r6/8/8/2N5/8/8/4K3 w - - 0 1", "c4d6", true},    // knight fork of king and rook
        {"4k3/1r6/8/8/2N5/8/8/4K3 w - - 0 1", "c4b6", false},
        {"4k3/8/8/8/8/8/4B3/4RK2 w - - 0 1", "e2d3", true},     // the bishop uncovers the rook
        {"4k3/8/8/8/8/8/4B3/4RK2 w - - 0 1", "e2f3", true},
        {"4k3/8/8/8/8/8/8/1R3K2 w - - 0 1", "b1b8", true},      // direct, along the rank
        {"4k3/8/8/8/8/8/8/1R3K2 w - - 0 1", "b1b7", false},
        {"8/3P4/8/8/8/8/8/3k1K2 w - - 0 1", "d7d8q", false},    // only the new queen would check
    };
    static cPosition pos;
    for (const Case& c : cases) {
        ASSERT_TRUE(boardtest::SetUp(&pos, c.fen)) << c.fen;
        EXPECT_EQ(cMoveMaker::GivesCheck(&pos, Move(&pos, c.move)), c.check) << c.fen << " " << c.move;
    }
}

TEST(MakeMove, NullMoveRoundTrip) {
    static cPosition pos;
    ASSERT_TRUE(boardtest::SetUp(&pos, "4k3/8/8/8/3pP3/8/8/4K3 b - e3 5 1"));
    static cPosition before;
    cBoard::CopyPosition(&before, &pos);
    cUndo undo;
    cMoveMaker::MakeNullMove(&pos, &undo);
    EXPECT_EQ(pos.lastMove, NULL_MOVE);
    EXPECT_EQ(pos.epSquare, 0u);
    EXPECT_EQ(pos.fifty, 6u);
    EXPECT_EQ(pos.plyIndex, 1u);
    EXPECT_EQ(pos.side, WHITE);
    EXPECT_EQ(pos.key, cZobrist::ComputePositionKey(&pos));
    EXPECT_EQ(HistoryKey(&pos, 0), before.key);
    cMoveMaker::UnmakeNullMove(&pos, &undo);
    EXPECT_EQ(boardtest::ComparePositions(&before, &pos), "");
}

TEST(MakeMove, KnightShuffleRestoresTheKeys) {
    static cPosition pos;
    ASSERT_TRUE(boardtest::SetUp(&pos, START));
    const uint64_t key = pos.key;
    const uint64_t pawnKey = pos.pawnKey;
    cUndo undo;
    for (const char* text : {"g1f3", "g8f6", "f3g1", "f6g8"}) cMoveMaker::MakeMove(&pos, Move(&pos, text), &undo);
    EXPECT_EQ(pos.key, key);
    EXPECT_EQ(pos.pawnKey, pawnKey);
    EXPECT_EQ(pos.plyIndex, 4u);
    EXPECT_EQ(HistoryKey(&pos, 0), key);
    EXPECT_EQ(pos.fifty, 4u);
}

TEST(MakeMove, KeyHistoryNeverOverflowsInALongGame) {
    // Thousands of game moves, as a long "position ... moves" list would make: the history
    // is a ring, so it is never written past its end and still holds the recent keys.
    static cPosition pos;
    ASSERT_TRUE(boardtest::SetUp(&pos, START));
    const char* cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    cUndo undo;
    for (int i = 0; i < 3 * static_cast<int>(KEY_HISTORY_SIZE) + 4; ++i)
        cMoveMaker::MakeMove(&pos, Move(&pos, cycle[i % 4]), &undo);
    EXPECT_EQ(pos.plyIndex, 3 * KEY_HISTORY_SIZE + 4);
    // Four plies back the same position stood; two plies back another one.
    EXPECT_EQ(HistoryKey(&pos, pos.plyIndex - 4), pos.key);
    EXPECT_NE(HistoryKey(&pos, pos.plyIndex - 2), pos.key);
    EXPECT_EQ(boardtest::CheckDerivedFields(&pos), "");
    // And a search on top of it still makes and unmakes cleanly.
    EXPECT_EQ(boardtest::Perft(&pos, 3), 8902u);
}

}  // namespace
