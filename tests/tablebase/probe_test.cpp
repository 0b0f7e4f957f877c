// The probe: material lookup with either colour, orientation, slot choice,
// legality filtering and score conversion, checked against the solver that
// wrote the fixture tables.
#include <algorithm>

#include <gtest/gtest.h>

#include "board/board.h"
#include "tests/tablebase/fixture_fen.h"
#include "tests/tablebase/test_support.h"

using namespace tbtest;
using tbfixture::cFixtureMan;
using tbfixture::cFixturePosition;

namespace {

constexpr uint32_t P = 1, N = 2, B = 3, R = 4, Q = 5;

int32_t ExpectedScore(uint8_t byte) { return TbValueToScore(TbByteToValue(int8_t(byte))); }

bool ProbeFixture(const cFixturePosition& position, int32_t* score) {
    const cProbeInput in = ProbeInputOf(position);
    return nalimov.ProbeSquares(in.counts, in.white, in.black, in.side, score);
}

// Men of a fixture class, white first.
std::vector<std::pair<uint32_t, uint32_t>> MenOf(const std::string& name) {
    std::vector<std::pair<uint32_t, uint32_t>> men;
    uint32_t colour = 0;
    for (size_t i = 1; i < name.size(); ++i) {
        if (name[i] == 'k') {
            colour = 1;
            continue;
        }
        const uint32_t kind = std::string(" pnbrq").find(name[i]);
        men.push_back({colour, kind});
    }
    return men;
}

struct cRandom {
    uint64_t state;
    uint32_t Next(uint32_t bound) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t((state >> 33) % bound);
    }
};

}  // namespace

TEST(FixtureSolver, KnownLongestMatesAndDrawnMinorPieces) {
    // Longest wins in moves, known from endgame theory, with the loser to
    // move taking exactly as long.
    const struct {
        const char* name;
        uint32_t longest;
    } cases[] = {{"kqk", 10}, {"krk", 16}, {"kpk", 28}};
    for (const auto& c : cases) {
        uint32_t longestWin = 0, longestLoss = 0;
        for (uint8_t b : FixtureBytes(c.name, 0))
            if (b >= 1 && b <= 126) longestWin = std::max<uint32_t>(longestWin, 127u - b);
        for (uint8_t b : FixtureBytes(c.name, 1))
            if (b >= 129) longestLoss = std::max<uint32_t>(longestLoss, uint32_t(int8_t(b) + 127));
        EXPECT_EQ(longestWin, c.longest) << c.name;
        EXPECT_EQ(longestLoss, c.longest) << c.name;
    }
    // A lone minor piece never wins.
    for (const char* name : {"knk", "kbk"})
        for (uint32_t slot = 0; slot < 2; ++slot)
            for (uint8_t b : FixtureBytes(name, slot)) ASSERT_TRUE(b == 0 || b == 127) << name;
}

// The distances the mate tests judge claims by: a checkmate is not a draw,
// and a move that checkmates is a mate in 1.
TEST(FixtureSolver, MateDistanceTellsACheckmateFromADrawAndAMateInOne) {
    const struct {
        const char* fen;
        int32_t distance;
    } cases[] = {
        {"k7/1Q6/1K6/8/8/8/8/8 b - - 0 1", CHECKMATED},  // queen mates
        {"k7/8/1QK5/8/8/8/8/8 b - - 0 1", 0},             // stalemate
        {"8/1k6/2p5/8/8/8/8/3K4 w - - 0 1", 0},          // a drawn pawn ending
        {"k7/7Q/1K6/8/8/8/8/8 w - - 0 1", 1},            // mates in 1
        {"2q5/8/1k6/8/8/K7/8/8 w - - 0 1", -6},
        {"k7/8/8/8/8/8/8/KBNR3r w - - 0 1", NO_DISTANCE},  // not a fixture class
    };
    for (const auto& c : cases) EXPECT_EQ(MateDistance(FixtureFromFen(c.fen)), c.distance) << c.fen;

    const struct {
        const char* fen;
        const char* move;
        int32_t distance;
    } lines[] = {
        {"k7/7Q/1K6/8/8/8/8/8 w - - 0 1", "h7b7", 1},   // checkmate
        {"k7/7Q/1K6/8/8/8/8/8 w - - 0 1", "h7c7", 0},   // stalemate
        {"k7/7Q/1K6/8/8/8/8/8 w - - 0 1", "h7h8", 1},   // mate along the back rank too
        {"k7/8/1K6/8/8/8/8/7Q b - - 0 1", "a8b8", -1},  // the only move, into a mate in 1
    };
    for (const auto& c : lines)
        EXPECT_EQ(LineDistance(FixtureFromFen(c.fen), c.move), c.distance) << c.fen << " " << c.move;
}

TEST(Probe, AgreesWithTheSolverForEitherColour) {
    ASSERT_EQ(InitOn(FixtureDir(), 4), 4);
    cRandom rng{20261214};
#if defined(TOVREK_SANITIZED)
    // The solver is slow under the sanitizers: the classes it solves quickly.
    const std::vector<std::string> classes = {"kqk", "krk"};
    const int samples = 4000;
#else
    const std::vector<std::string>& classes = tbfixture::FixtureClassNames();
    const int samples = 20000;
#endif
    for (const std::string& name : classes) {
        const auto men = MenOf(name);
        uint32_t hits = 0, misses = 0;
        for (int i = 0; i < samples; ++i) {
            cFixturePosition pos{rng.Next(64), rng.Next(64), {}, rng.Next(2)};
            for (const auto& [colour, kind] : men) pos.men.push_back({colour, kind, rng.Next(64)});
            if (name == "kpkp" && (i & 1)) {  // pawns that block each other
                pos.men[0].square = 8 + rng.Next(40);
                pos.men[1].square = pos.men[0].square + 8;
            }
            const uint8_t byte = tbfixture::SolvedByte(pos);
            for (const cFixturePosition& probe : {pos, ColourMirror(pos)}) {
                int32_t score = 123456;
                const bool hit = ProbeFixture(probe, &score);
                if (byte == tbfixture::NO_VALUE) {
                    ASSERT_FALSE(hit) << name << " #" << i;
                    ASSERT_EQ(score, 123456);
                    ++misses;
                } else {
                    ASSERT_TRUE(hit) << name << " #" << i;
                    ASSERT_EQ(score, ExpectedScore(byte)) << name << " #" << i;
                    ++hits;
                }
            }
        }
        EXPECT_GT(hits, uint32_t(samples / 20)) << name;
        EXPECT_GT(misses, uint32_t(samples / 200)) << name;
    }
}

TEST(Probe, CountsHitsOnlyAndClearStatsResets) {
    ASSERT_EQ(InitOn(FixtureDir(), 4), 4);
    nalimov.ClearStats();
    EXPECT_EQ(nalimov.hits, 0u);
    int32_t score = 0;
    // King and bishop against king: a draw is a hit with score 0.
    const cFixturePosition draw{4, 60, {{0, B, 2}}, 0};
    EXPECT_TRUE(ProbeFixture(draw, &score));
    EXPECT_EQ(score, 0);
    EXPECT_EQ(nalimov.hits, 1u);
    // Pawns that do not block each other: the table holds 127 there.
    const cFixturePosition open{4, 60, {{0, P, 12}, {1, P, 49}}, 0};
    score = 77;
    EXPECT_FALSE(ProbeFixture(open, &score));
    EXPECT_EQ(score, 77);
    EXPECT_EQ(nalimov.hits, 1u);
    nalimov.ClearStats();
    EXPECT_EQ(nalimov.hits, 0u);
}

TEST(Probe, IllegalPositionsMissWithoutReadingTheTable) {
    ASSERT_EQ(InitOn(FixtureDir(), 4), 4);
    const struct {
        const char* what;
        cFixturePosition pos;
    } cases[] = {
        {"kings on one square", {4, 4, {{0, Q, 20}}, 0}},
        {"kings adjacent", {4, 12, {{0, Q, 40}}, 0}},
        {"man on a king", {4, 60, {{0, Q, 60}}, 0}},
        {"men on one square", {4, 60, {{0, P, 20}, {1, P, 20}}, 0}},
        {"pawn on rank 1", {4, 60, {{0, P, 3}}, 0}},
        {"pawn on rank 8", {4, 40, {{0, P, 59}}, 1}},
        {"black pawn on rank 1", {4, 60, {{0, P, 20}, {1, P, 2}}, 1}},
        {"side not to move in check", {4, 60, {{0, Q, 57}}, 0}},
        {"in check by a pawn", {4, 60, {{0, P, 51}}, 0}},
        {"in check by a rook through the file", {0, 63, {{0, R, 7}}, 0}},
        {"square past the board", {4, 60, {{0, Q, 64}}, 0}},
        {"king past the board", {4, 200, {{0, Q, 20}}, 0}},
    };
    nalimov.ClearStats();
    const uint64_t reads = tbCacheStats.blockReads + tbCacheStats.hits;
    for (const auto& c : cases) {
        int32_t score = 99;
        EXPECT_FALSE(ProbeFixture(c.pos, &score)) << c.what;
        EXPECT_EQ(score, 99) << c.what;
        EXPECT_FALSE(ProbeFixture(ColourMirror(c.pos), &score)) << c.what;
    }
    EXPECT_EQ(tbCacheStats.blockReads + tbCacheStats.hits, reads);
    EXPECT_EQ(nalimov.hits, 0u);
    // A rook behind its own king's line is blocked: that one is legal.
    int32_t score = 0;
    EXPECT_TRUE(ProbeFixture({0, 63, {{0, R, 6}}, 0}, &score));
    EXPECT_TRUE(ProbeFixture({0, 63, {{0, R, 7}}, 1}, &score));  // in check, to move
    EXPECT_LT(score, 0);
}

TEST(Probe, MissesWithoutTablesOrWithTooManyMen) {
    cNalimov fresh;
    int32_t score = 5;
    const cProbeInput kqk = ProbeInputOf({4, 60, {{0, Q, 18}}, 0});
    EXPECT_FALSE(fresh.ProbeSquares(kqk.counts, kqk.white, kqk.black, kqk.side, &score));

    cTempDir empty("none");
    EXPECT_EQ(InitOn(empty.Path()), 0);
    EXPECT_FALSE(nalimov.ProbeSquares(kqk.counts, kqk.white, kqk.black, kqk.side, &score));

    // Only the first-side-to-move table: the other slot misses.
    cTempDir half("half");
    AddFixture(half, "kqk.nbw");
    ASSERT_EQ(InitOn(half.Path()), 3);
    EXPECT_TRUE(nalimov.ProbeSquares(kqk.counts, kqk.white, kqk.black, 0, &score));
    EXPECT_FALSE(nalimov.ProbeSquares(kqk.counts, kqk.white, kqk.black, 1, &score));
    // Queen on black's side with white to move: slot 1, also missing here.
    const cFixturePosition blackQueen = ColourMirror({4, 60, {{0, Q, 18}}, 1});
    EXPECT_FALSE(ProbeFixture(blackQueen, &score));
    EXPECT_TRUE(ProbeFixture(ColourMirror({4, 60, {{0, Q, 18}}, 0}), &score));

    // Four pawns of one side find no class, whatever maxPieces says.
    cTempDir six("six");
    AddFixture(six, "kpk.nbw");
    WriteSparseFile(six.File("kbnknn.nbw"), tbClasses[147].positions[0]);
    ASSERT_EQ(InitOn(six.Path()), 6);
    const cProbeInput four = ProbeInputOf({4, 60, {{0, P, 8}, {0, P, 9}, {0, P, 10}, {0, P, 11}}, 0});
    EXPECT_FALSE(nalimov.ProbeSquares(four.counts, four.white, four.black, four.side, &score));
    // A six-piece class probes: its sparse table reads back zero, a draw.
    const cProbeInput bnnn =
        ProbeInputOf({4, 60, {{0, B, 0}, {0, N, 1}, {1, N, 62}, {1, N, 63}}, 0});
    EXPECT_TRUE(nalimov.ProbeSquares(bnnn.counts, bnnn.white, bnnn.black, 0, &score));
    EXPECT_EQ(score, 0);
    // Its other slot has no table.
    EXPECT_FALSE(nalimov.ProbeSquares(bnnn.counts, bnnn.white, bnnn.black, 1, &score));
}

TEST(Probe, SymmetricClassReadsTheFirstSlotTableWithEitherSideToMove) {
    cTempDir dir("knkn");
    const std::string path = dir.File("knkn.nbw");
    WriteSparseFile(path, tbClasses[8].positions[0]);
    const cFixturePosition pos{4, 60, {{0, N, 1}, {1, N, 62}}, 0};
    const cProbeInput in = ProbeInputOf(pos);
    BuildEnumerationTables();
    const uint32_t w = CalcIndexKnknW(&in.white, &in.black, TB_NO_EP_SQUARE, 0);
    const uint32_t b = CalcIndexKnknB(&in.white, &in.black, TB_NO_EP_SQUARE, 0);
    ASSERT_LT(w, tbClasses[8].positions[0]);
    ASSERT_LT(b, tbClasses[8].positions[0]);
    ASSERT_NE(w, b);
    PokeFile(path, w, {100});
    PokeFile(path, b, {uint8_t(-20)});
    ASSERT_EQ(InitOn(dir.Path()), 4);
    int32_t score = 0;
    ASSERT_TRUE(nalimov.ProbeSquares(in.counts, in.white, in.black, 0, &score));
    EXPECT_EQ(score, ExpectedScore(100));
    ASSERT_TRUE(nalimov.ProbeSquares(in.counts, in.white, in.black, 1, &score));
    EXPECT_EQ(score, ExpectedScore(uint8_t(-20)));
}

// ---------------------------------------------------------------------------
// From the engine's position record
// ---------------------------------------------------------------------------

namespace {

// Sets up a position from (piece code, 0x88 square) pairs.
void PlacePieces(cPosition* pos, std::initializer_list<std::pair<uint32_t, uint32_t>> pieces,
           uint32_t side) {
    *pos = cPosition{};
    cBoard::ClearBoard(pos);
    for (const auto& [code, square] : pieces) pos->board[square] = uint8_t(code);
    cBoard::BuildPieceLists(pos);
    cBoard::BuildPawnBits(pos);
    cBoard::InitPieceCounts(pos);
    pos->side = side;
    pos->xside = side ^ 1;
}

constexpr uint32_t Sq(uint32_t file, uint32_t rank) { return rank * 16 + file; }

}  // namespace

TEST(ProbePosition, CollectsSquaresAndProbesLikeTheSquareLists) {
    ASSERT_EQ(InitOn(FixtureDir(), 4), 4);
    static cPosition pos;
    // White Kb6 Pc5, black Ka8 Pc6: the pawns block each other.
    PlacePieces(&pos, {{PieceCode(WHITE, KING), Sq(1, 5)}, {PieceCode(WHITE, PAWN), Sq(2, 4)},
                 {PieceCode(BLACK, KING), Sq(0, 7)}, {PieceCode(BLACK, PAWN), Sq(2, 5)}},
          WHITE);
    EXPECT_EQ(cNalimov::CountPieces(&pos), 4u);
    for (uint32_t side : {WHITE, BLACK}) {
        pos.side = side;
        pos.xside = side ^ 1;
        const cFixturePosition same{41, 56, {{0, P, 34}, {1, P, 42}}, side};
        int32_t fromBoard = 1, fromLists = 2;
        ASSERT_TRUE(nalimov.Probe(&pos, &fromBoard)) << side;
        ASSERT_TRUE(ProbeFixture(same, &fromLists)) << side;
        EXPECT_EQ(fromBoard, fromLists) << side;
    }
}

TEST(ProbePosition, TooManyMenMissAndSquareListsStayInBounds) {
    cTempDir dir("four");
    AddFixture(dir, "kqk.nbw");
    AddFixture(dir, "kqk.nbb");
    ASSERT_EQ(InitOn(dir.Path()), 3);
    static cPosition pos;
    PlacePieces(&pos, {{PieceCode(WHITE, KING), Sq(4, 0)}, {PieceCode(WHITE, QUEEN), Sq(3, 0)},
                 {PieceCode(WHITE, ROOK), Sq(0, 0)}, {PieceCode(BLACK, KING), Sq(4, 7)}},
          WHITE);
    int32_t score = 3;
    EXPECT_FALSE(nalimov.Probe(&pos, &score));  // four men, tables of three
    EXPECT_EQ(score, 3);

    PlacePieces(&pos, {{PieceCode(WHITE, KING), Sq(4, 0)}, {PieceCode(WHITE, PAWN), Sq(0, 1)},
                 {PieceCode(WHITE, PAWN), Sq(1, 1)}, {PieceCode(WHITE, PAWN), Sq(2, 1)},
                 {PieceCode(WHITE, PAWN), Sq(3, 1)}, {PieceCode(BLACK, KING), Sq(4, 7)}},
          WHITE);
    cTbPieceSquares squares;
    for (uint32_t& s : squares.square) s = 99;
    EXPECT_EQ(cNalimov::CollectSquares(&pos, PAWN, WHITE, &squares, 0), 4u);
    // Lists run in descending square order: d2 c2 b2 a2.
    EXPECT_EQ(squares.square[0], 11u);
    EXPECT_EQ(squares.square[3], 8u);
    EXPECT_EQ(squares.square[4], 99u);
    EXPECT_EQ(cNalimov::CollectSquares(&pos, PAWN, WHITE, &squares, 4), 4u);  // slots 12-15
    EXPECT_EQ(squares.square[15], 8u);
    EXPECT_EQ(cNalimov::CollectSquares(&pos, QUEEN, BLACK, &squares, 4), 0u);
}
