// Generation order and the generators' own cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/board/board_test_util.h"

namespace {

// Turns the half-open range [begin, end) into move texts, keeping list order, so each test
// compares a whole ordered list at once. An empty range gives an empty vector.
std::vector<std::string> Texts(const cMoveEntry* begin, const cMoveEntry* end) {
    std::vector<std::string> v;
    for (const cMoveEntry* e = begin; e < end; ++e) v.push_back(boardtest::MoveText(e->move));
    return v;
}

using Generator = cMoveEntry* (*)(cPosition*, cMoveEntry*);
// These thin wrappers give the four generators one shared function-pointer type, so each table row
// can name which generator it runs.
cMoveEntry* All(cPosition* p, cMoveEntry* l) { return cMoveGen::GenerateMoves(p, l); }
cMoveEntry* Captures(cPosition* p, cMoveEntry* l) { return cMoveGen::GenerateCaptures(p, l); }
cMoveEntry* Evasions(cPosition* p, cMoveEntry* l) { return cMoveGen::GenerateEvasions(p, l); }
cMoveEntry* QuietChecks(cPosition* p, cMoveEntry* l) { return cMoveGen::GenerateQuietChecks(p, l); }

// One table row: a name that becomes the test's suffix, the FEN, the generator to run, and the
// full expected list. The comparison is exact, so an extra, missing or reordered move fails the
// case.
struct cOrderCase {
    const char* name;
    const char* fen;
    Generator generate;
    std::vector<std::string> expected;  // the whole list, in order
};

class GenerationOrder : public ::testing::TestWithParam<cOrderCase> {};

TEST_P(GenerationOrder, ListsMovesInTheirExactOrder) {
    const cOrderCase& c = GetParam();
    // The position is in static storage and is reused by every parameter run; each run sets it up
    // again from its own FEN before generating.
    static cPosition pos;
    // A rejected FEN ends the case here, so the generator never runs on a position that was only
    // partly set up.
    ASSERT_TRUE(boardtest::SetUp(&pos, c.fen));
    cMoveEntry list[MAX_MOVES];
    // Each slot is preset to a sentinel score of 12345, so the check after generation can show
    // that the generators write moves without touching the score field.
    for (cMoveEntry& e : list) e.score = 12345;
    // The generator returns a pointer one past the last entry it wrote. So end - list is the move
    // count, and an empty result leaves end == list.
    cMoveEntry* end = c.generate(&pos, list);
    EXPECT_EQ(Texts(list, end), c.expected);
    for (const cMoveEntry* e = list; e < end; ++e) EXPECT_EQ(e->score, 12345);  // scores untouched
}

// The expected lists fix the order. In StartPosition the knights come before the pawns, higher
// files before lower ones, and each pawn's single push before its double push. Other rows list
// king steps first and castling last, king side before queen side. Promotions go q, r, b, n.
// Captures go pawn, knight, queen (c4d5, b4d5, f3d5). The capture generator also emits the
// non-capturing a7a8q but no under-promotions.
const cOrderCase ORDER_CASES[] = {
    {"StartPosition", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", All,
     {"g1h3", "g1f3", "b1c3", "b1a3", "h2h3", "h2h4", "g2g3", "g2g4", "f2f3", "f2f4", "e2e3", "e2e4",
      "d2d3", "d2d4", "c2c3", "c2c4", "b2b3", "b2b4", "a2a3", "a2a4"}},
    {"PromotionsByPushThenCapture", "1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1", All,
     {"e1f2", "e1e2", "e1d2", "e1f1", "e1d1", "a7a8q", "a7a8r", "a7a8b", "a7a8n", "a7b8q", "a7b8r", "a7b8b",
      "a7b8n"}},
    {"BlackPawnCapturesInStepOrder", "4k3/8/8/8/8/3p4/2P1P3/4K3 b - - 0 1", All,
     {"e8d7", "e8e7", "e8f7", "e8d8", "e8f8", "d3d2", "d3e2", "d3c2"}},
    {"CapturesLeftSquareFirstForBothColours", "4k3/8/8/8/8/3p4/2P1P3/4K3 b - - 0 1", Captures,
     {"d3c2", "d3e2"}},
    {"CapturesKindByKind", "4k3/8/8/3p4/1NP5/5Q2/8/4K2R w - - 0 1", Captures, {"c4d5", "b4d5", "f3d5"}},
    {"CapturesOnlyQueenPromotions", "1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1", Captures, {"a7a8q", "a7b8q"}},
    {"EnPassantRightPawnFirst", "4k3/8/8/3PpP2/8/8/8/4K3 w - e6 0 1", All,
     {"e1f2", "e1e2", "e1d2", "e1f1", "e1d1", "f5f6", "d5d6", "f5e6", "d5e6"}},
    {"BlackEnPassantOrder", "4k3/8/8/8/3pPp2/8/8/4K3 b - e3 0 1", All,
     {"e8d7", "e8e7", "e8f7", "e8d8", "e8f8", "f4f3", "d4d3", "d4e3", "f4e3"}},
    {"CastlingLastKingSideFirst", "4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", All,
     {"e1f2", "e1e2", "e1d2", "e1f1", "e1d1", "h1h2", "h1h3", "h1h4", "h1h5", "h1h6", "h1h7", "h1h8", "h1g1",
      "h1f1", "a1a2", "a1a3", "a1a4", "a1a5", "a1a6", "a1a7", "a1a8", "a1b1", "a1c1", "a1d1", "e1g1",
      "e1c1"}},
    {"NoCastlingInCheck", "4k3/8/8/8/8/8/4r3/R3K2R w KQ - 0 1", All,
     {"e1f2", "e1e2", "e1d2", "e1f1", "e1d1", "h1h2", "h1h3", "h1h4", "h1h5", "h1h6", "h1h7", "h1h8", "h1g1",
      "h1f1", "a1a2", "a1a3", "a1a4", "a1a5", "a1a6", "a1a7", "a1a8", "a1b1", "a1c1", "a1d1"}},
    {"CheckByAdjacentRookEvasions", "4k3/8/8/8/8/8/4r3/R3K2R w KQ - 0 1", Evasions, {"e1e2", "e1f1", "e1d1"}},
    {"AttackOnB1DoesNotBarQueenSide", "1r2k3/8/8/8/8/8/8/R3K3 w Q - 0 1", All,
     {"e1f2", "e1e2", "e1d2", "e1f1", "e1d1", "a1a2", "a1a3", "a1a4", "a1a5", "a1a6", "a1a7", "a1a8", "a1b1",
      "a1c1", "a1d1", "e1c1"}},
    {"AttackOnD1BarsQueenSide", "4k3/8/8/8/8/4n3/8/R3K3 w Q - 0 1", All,
     {"e1f2", "e1e2", "e1d2", "e1f1", "e1d1", "a1a2", "a1a3", "a1a4", "a1a5", "a1a6", "a1a7", "a1a8", "a1b1",
      "a1c1", "a1d1"}},
    {"RookOnBFileCastlingBarredByRookOnA1", "4k3/8/8/8/8/8/8/rR2K3 w B - 0 1", All,
     {"e1f2", "e1e2", "e1d2", "e1f1", "e1d1", "b1b2", "b1b3", "b1b4", "b1b5", "b1b6", "b1b7", "b1b8", "b1c1",
      "b1d1", "b1a1"}},
    {"RookOnBFileCastlingBarredByQueenOnA1", "4k3/8/8/8/8/8/8/qR2K3 w B - 0 1", All,
     {"e1f2", "e1e2", "e1d2", "e1f1", "e1d1", "b1b2", "b1b3", "b1b4", "b1b5", "b1b6", "b1b7", "b1b8", "b1c1",
      "b1d1", "b1a1"}},
    {"RookOnBFileCastlingNotBarredByKnightOnA1", "4k3/8/8/8/8/8/8/nR2K3 w B - 0 1", All,
     {"e1f2", "e1e2", "e1d2", "e1f1", "e1d1", "b1b2", "b1b3", "b1b4", "b1b5", "b1b6", "b1b7", "b1b8", "b1c1",
      "b1d1", "b1a1", "e1c1"}},
    {"DoubleCheckOnlyKingMoves", "4k3/8/8/8/8/5n2/8/R3K2r w - - 0 1", Evasions, {"e1f2", "e1e2"}},
    {"KnightCheckNoInterpositionPinnedPieceCannotCapture", "4k3/4r3/8/8/8/3n3R/4B3/R3K3 w - - 0 1", Evasions,
     {"e1d2", "e1f1", "e1d1", "h3d3"}},
    {"SliderCheckBlocksAndCaptures", "4k3/8/8/8/r6K/8/1P4N1/8 w - - 0 1", Evasions,
     {"h4h5", "h4g5", "h4h3", "h4g3", "g2f4", "b2b4"}},
    {"EnPassantCapturesCheckingPawn", "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1", Evasions,
     {"c5d6", "c5c6", "c5b6", "c5d5", "c5b5", "c5d4", "c5c4", "c5b4", "e4d3"}},
    {"EvasionsInterposeAndCaptureByPromotion", "3r3K/4P3/8/8/8/8/8/k7 w - - 0 1", Evasions,
     {"h8h7", "h8g7", "e7e8q", "e7e8r", "e7e8b", "e7e8n", "e7d8q", "e7d8r", "e7d8b", "e7d8n"}},
    {"QuietChecksByPawnAttackAndUncoveredDiagonal", "8/8/8/8/4k3/8/2PP4/1Q2K3 w - - 0 1", QuietChecks,
     {"b1b4", "b1b7", "d2d3", "c2c3", "c2c4"}},
    {"QuietChecksKnightUncoversRook", "4k3/8/8/8/8/8/4N3/4R1K1 w - - 0 1", QuietChecks,
     {"e2f4", "e2d4", "e2g3", "e2c3", "e2c1"}},
};

// The name lambda turns each row's name into the test-name suffix, so names must stay unique and
// use only letters, digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Board, GenerationOrder, ::testing::ValuesIn(ORDER_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Generation, QuietChecksUncoverBishopAndKnightAttacks) {
    static cPosition pos;
    // The rook on e4 shields the black king on h7 from the bishop b1: every rook move leaves
    // the diagonal and checks. The knight on h3 checks only from g5.
    ASSERT_TRUE(boardtest::SetUp(&pos, "8/7k/8/8/4R3/7N/8/KB6 w - - 0 1"));
    cMoveEntry list[MAX_MOVES];
    // The list is not preset here, because only the moves and their order are checked. Here the
    // fourteen rook moves come before the knight's h3g5.
    const std::vector<std::string> got = Texts(list, cMoveGen::GenerateQuietChecks(&pos, list));
    const std::vector<std::string> expected = {"e4e5", "e4e6", "e4e7", "e4e8", "e4f4", "e4g4", "e4h4",
                                               "e4d4", "e4c4", "e4b4", "e4a4", "e4e3", "e4e2", "e4e1",
                                               "h3g5"};
    EXPECT_EQ(got, expected);
}

TEST(Generation, MaximalPositionsFitTheMoveList) {
    // The FEN reader accepts up to 16 pieces a side: fifteen queens give the longest lists.
    const char* fens[] = {
        "knQQQQQQ/nnQQQQQQ/QQQ5/8/8/8/8/7K w - - 0 1",
        "kn1Q1Q1Q/nn6/Q1Q1Q1Q1/8/1Q1Q1Q1Q/8/Q1Q1Q1Q1/7K w - - 0 1",
    };
    // The same static position is reused for both FENs, and SetUp runs again for each one.
    static cPosition pos;
    for (const char* fen : fens) {
        ASSERT_TRUE(boardtest::SetUp(&pos, fen)) << fen;
        cMoveEntry list[MAX_MOVES];
        const cMoveEntry* end = cMoveGen::GenerateMoves(&pos, list);
        // The count must stay within MAX_MOVES. It must also exceed 100, so the case does produce
        // a long list.
        EXPECT_LE(end - list, static_cast<long>(MAX_MOVES)) << fen;
        EXPECT_GT(end - list, 100) << fen;
    }
}

}  // namespace
