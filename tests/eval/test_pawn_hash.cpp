// The pawn hash: structure scores, passed pawns, pawnless files, storms and
// the centre class, with the pawn tests they are built from.
#include <gtest/gtest.h>

#include <vector>

#include "eval/eval.h"
#include "tests/eval/eval_test_support.h"
#include "uci/uci.h"

namespace {

using namespace evaltest;

class PawnHashTest : public ::testing::Test {
protected:
    void SetUp() override { InitEngineOnce(); }
    const cPawnEntry& Entry(const std::string& fen) {
        EXPECT_TRUE(evaltest::SetUp(&pos, fen)) << fen;
        return *cPawnHash::EvaluatePawns(&pos);
    }
    int Square(const char* text) { return uci.SquareFromText(text); }
    std::vector<int> Passed(const cPawnEntry& e, uint32_t colour) {
        std::vector<int> v;
        for (int i = 0; i < 8 && e.passedSquares[colour][i] != 0; ++i) v.push_back(e.passedSquares[colour][i]);
        return v;
    }
    cPosition pos{};
};

TEST_F(PawnHashTest, StructureWithoutPawns) {
    const cPawnEntry& e = Entry("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    for (uint32_t c = WHITE; c <= BLACK; ++c) {
        EXPECT_EQ(e.pawnlessFiles[c], 0xFF);
        EXPECT_EQ(e.passedSquares[c][0], 0);
        EXPECT_EQ(e.stormKingside[c], 20 + 30 + 30);
        EXPECT_EQ(e.stormQueenside[c], 20 + 30 + 20);
        EXPECT_EQ(e.structureMg[c], 0);
        EXPECT_EQ(e.structureEg[c], 0);
    }
    EXPECT_EQ(e.centreClass, 1);
}

TEST_F(PawnHashTest, StartPosition) {
    const cPawnEntry& e = Entry("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    for (uint32_t c = WHITE; c <= BLACK; ++c) {
        EXPECT_EQ(e.structureMg[c], 80);  // eight supported pawns
        EXPECT_EQ(e.structureEg[c], 80);
        EXPECT_EQ(e.passedSquares[c][0], 0);
        EXPECT_EQ(e.pawnlessFiles[c], 0);
        EXPECT_EQ(e.stormKingside[c], -88);
        EXPECT_EQ(e.stormQueenside[c], -77);
    }
    EXPECT_EQ(e.centreClass, 6);
}

TEST_F(PawnHashTest, BackwardSupportedAndIsolatedPawns) {
    // e3 is backward (f5 guards e4), d4 is supported by it and passed; f5 is isolated.
    const cPawnEntry& e = Entry("4k3/8/8/5p2/3P4/4P3/8/4K3 w - - 0 1");
    EXPECT_EQ(e.structureMg[WHITE], -20 + 10);
    EXPECT_EQ(e.structureEg[WHITE], -20 + 10);
    EXPECT_EQ(e.structureMg[BLACK], -14);
    EXPECT_EQ(Passed(e, WHITE), std::vector<int>{Square("d4")});
    EXPECT_TRUE(Passed(e, BLACK).empty());
    EXPECT_EQ(e.pawnlessFiles[WHITE], 0xFF & ~0x18);
    EXPECT_EQ(e.centreClass, 2);
}

TEST_F(PawnHashTest, OnlyTheFrontPawnOfADoubledPairIsDoubled) {
    ASSERT_TRUE(evaltest::SetUp(&pos, "4k3/8/8/8/8/4P3/4P3/4K3 w - - 0 1"));
    EXPECT_TRUE(HasPawnBehind(&pos, Square("e3"), WHITE));
    EXPECT_FALSE(HasPawnBehind(&pos, Square("e2"), WHITE));
    ASSERT_TRUE(evaltest::SetUp(&pos, "4k3/4p3/4p3/8/8/8/8/4K3 w - - 0 1"));
    EXPECT_TRUE(HasPawnBehind(&pos, Square("e6"), BLACK));
    EXPECT_FALSE(HasPawnBehind(&pos, Square("e7"), BLACK));
}

TEST_F(PawnHashTest, PassedIsolatedAndCandidateTests) {
    struct Case {
        const char* fen;
        const char* square;
        uint32_t colour;
        bool passed, isolated, candidate;
    };
    const Case cases[] = {
        // c4 with b5 ahead on one side: one enemy pawn, d3 beside and behind.
        {"4k3/8/8/1p6/2P5/3P4/8/4K3 w - - 0 1", "c4", WHITE, false, false, true},
        // two enemy pawns ahead on one adjacent file and none on the other: no candidate.
        {"4k3/8/1p6/1p6/2P5/3P4/8/4K3 w - - 0 1", "c4", WHITE, false, false, false},
        // a pawn ahead on its own file stops a candidate.
        {"4k3/2p5/8/1p6/2P5/3P4/8/4K3 w - - 0 1", "c4", WHITE, false, false, false},
        // the helper must stand level or behind.
        {"4k3/8/8/1p1P4/2P5/8/8/4K3 w - - 0 1", "c4", WHITE, false, false, false},
        // edge files read the zero guard byte beside them.
        {"4k3/8/8/8/P7/8/8/4K3 w - - 0 1", "a4", WHITE, true, true, false},
        {"4k3/7p/8/8/8/8/8/4K3 w - - 0 1", "h7", BLACK, true, true, false},
        // black mirrored: b4 ahead of c5 from black's side.
        {"4k3/8/3p4/2p5/1P6/8/8/4K3 b - - 0 1", "c5", BLACK, false, false, true},
        // an enemy pawn behind does not stop a passed pawn.
        {"4k3/8/8/3P4/4p3/8/8/4K3 w - - 0 1", "d5", WHITE, true, true, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(evaltest::SetUp(&pos, c.fen)) << c.fen;
        const int sq = Square(c.square);
        const int32_t colour = static_cast<int32_t>(c.colour);
        EXPECT_EQ(cPawnHash::IsPassedPawn(&pos, sq, colour), c.passed) << c.fen;
        EXPECT_EQ(cPawnHash::IsIsolatedPawn(&pos, sq, colour), c.isolated) << c.fen;
        EXPECT_EQ(cPawnHash::IsCandidatePawn(&pos, sq, colour), c.candidate) << c.fen;
    }
}

TEST_F(PawnHashTest, CentreClasses) {
    struct Case {
        const char* fen;
        int centreClass;
    };
    const Case cases[] = {
        {"4k3/8/8/8/3P4/8/8/4K3 w - - 0 1", 1},                       // one pawn
        {"4k3/8/8/4p3/3P4/8/8/4K3 w - - 0 1", 5},                     // d4 against e5
        {"4k3/3p4/8/4p3/3P4/8/4P3/4K3 w - - 0 1", 5},                 // whatever else stands there
        {"4k3/8/8/3p4/3P4/8/8/4K3 w - - 0 1", 4},                     // two pawns, one blocked pair
        {"4k3/8/8/8/3P4/8/4p3/4K3 w - - 0 1", 2},                     // two pawns, none blocked
        {"4k3/8/8/3p4/3Pp3/4P3/8/4K3 w - - 0 1", 3},                  // both files blocked
        {"4k3/8/4p3/3p4/3P4/4P3/8/4K3 w - - 0 1", 4},                 // only d blocked
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6},
    };
    for (const Case& c : cases) EXPECT_EQ(Entry(c.fen).centreClass, c.centreClass) << c.fen;
}

TEST_F(PawnHashTest, StormSumsKeepTheirFullValue) {
    // 6 + 18 + 27 + 24 on the sixth rank and 6 + 12 + 18 + 18 on the fifth:
    // 129, which an 8-bit field would read back as -127.
    const cPawnEntry& e = Entry("4k3/8/4PPPP/4PPPP/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(e.stormKingside[WHITE], 129);
    // Storm values grow by the enemy pawn they run against and its neighbour.
    const cPawnEntry& f = Entry("4k3/6pp/8/6PP/8/8/8/4K3 w - - 0 1");
    // g5: v 18, h7 found, g7 beside it: v + v/4 + v/2 = 18 + 4 + 9 = 31.
    // h5: v 18, g7 found, h7 beside it: v + v/2 = 27. No f pawn: +20.
    EXPECT_EQ(f.stormKingside[WHITE], 31 + 27 + 20);
}

TEST_F(PawnHashTest, WeakPawnMarksBeyondTheTableReadItsLastEntry) {
    // Seven isolated pawns, four of them doubled: 11 weak marks.
    const cPawnEntry& e = Entry("4k3/8/8/8/P1P5/P1P5/P1P1P3/4K3 w - - 0 1");
    const int isolated = 3 * 7 + 3 * 14 + 1 * 20;
    const int doubled = 2 * 7 + 2 * 14;
    EXPECT_EQ(e.structureMg[WHITE], -isolated - doubled - 60);
    EXPECT_EQ(e.structureEg[WHITE], -isolated - doubled - 60);
}

TEST_F(PawnHashTest, OneEntryServesEveryPositionWithTheSamePawns) {
    const cPawnEntry* a = &Entry("4k3/pp6/8/8/8/8/PP6/4K3 w - - 0 1");
    const uint64_t key = pos.pawnKey;
    const cPawnEntry* b = &Entry("r3k3/pp6/8/8/8/8/PP6/1N2K2R b - - 0 1");
    EXPECT_EQ(pos.pawnKey, key);
    EXPECT_EQ(a, b);
    EXPECT_EQ(b->structureKey, key);
}

TEST_F(PawnHashTest, WorksWithoutATable) {
    const std::string fen = "4k3/8/8/5p2/3P4/4P3/8/4K3 w - - 0 1";
    const cPawnEntry withTable = Entry(fen);
    EXPECT_FALSE(cPawnHash::AllocPawnHash(0));
    const cPawnEntry& without = Entry(fen);
    EXPECT_EQ(without.structureMg[WHITE], withTable.structureMg[WHITE]);
    EXPECT_EQ(without.passedSquares[WHITE][0], withTable.passedSquares[WHITE][0]);
    EXPECT_EQ(without.centreClass, withTable.centreClass);
    EXPECT_TRUE(cPawnHash::AllocPawnHash(1));
    // A freshly cleared table computes even the structure whose key is 0.
    const cPawnEntry& none = Entry("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(pos.pawnKey, 0u);
    EXPECT_EQ(none.centreClass, 1);
    EXPECT_EQ(none.stormKingside[WHITE], 80);
}

}  // namespace
