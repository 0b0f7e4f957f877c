// End to end through the real program: every "score mate N" it prints is a
// mate that exists. The oracle is the fixture solver, whose tables hold the
// exact distance to mate of every kqk, krk, kpk and blocked kpkp position.
//
// A line's claim is judged against the true distance of its own first move:
// the root move searched first prints its score before a better one is known,
// and a defence that loses faster is a true claim about that line. A mate
// claimed shorter than the line allows, or for a line that does not mate at
// all, is the fault.
//
// Each group runs in one process, position after position, so all but the
// first search start with a table that another search has filled; a second
// process takes the positions in the other order.
#include <algorithm>
#include <cstdlib>
#include <random>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/engine_pipe.h"
#include "board/board.h"
#include "tests/tablebase/fixture_fen.h"
#include "tests/tablebase/test_support.h"

using namespace tbtest;
using tbfixture::cFixtureMan;
using tbfixture::cFixturePosition;

namespace {

constexpr int ANSWER_MS = 120000;

const cFixturePosition& Checked(const cFixturePosition& position) {
    EXPECT_NE(MateDistance(position), NO_DISTANCE) << "outside the fixture";
    return position;
}

struct cClaim {
    int depth;
    int32_t mate;
    std::string move;  // the line's first move
    std::string text;
};

const std::regex MATE_LINE(R"(^info depth (\d+) score mate (-?\d+) .*pv ([a-h][1-8][a-h][1-8][nbrq]?) )");
const std::regex CP_LINE(R"(^info depth \d+ score cp )");

struct cGroup {
    const char* name;
    bool tables;
    int depth;
    // The last line's claim must equal the root's table distance.
    bool exactAtTheEnd;
    std::vector<const char*> fens;
};

// "uci" answered, then the tables' folder set.
bool OpenSession(cEnginePipe& engine, const std::string& tablePath) {
    engine.Send("uci");
    bool found = false;
    engine.ReadUntil("uciok", ANSWER_MS, &found);
    engine.Send("setoption name NalimovPath value " + tablePath);
    return found;
}

// Searches every position of the group in one process, in the given order,
// and checks every mate claim.
void RunGroup(const cGroup& group, bool reversed, const std::string& tablePath) {
    std::vector<const char*> fens = group.fens;
    if (reversed) std::reverse(fens.begin(), fens.end());
    cEnginePipe engine(TOVREK_ENGINE);
    bool found = false;
    ASSERT_TRUE(OpenSession(engine, tablePath));
    for (const char* fen : fens) {
        SCOPED_TRACE(std::string(group.name) + (reversed ? " reversed: " : ": ") + fen);
        const cFixturePosition root = Checked(FixtureFromFen(fen));
        const int32_t rootDistance = MateDistance(root);
        ASSERT_NE(rootDistance, 0);
        engine.Send(std::string("position fen ") + fen);
        engine.Send("go depth " + std::to_string(group.depth));
        const std::vector<std::string> lines = engine.ReadUntil("bestmove", ANSWER_MS, &found);
        ASSERT_TRUE(found);

        std::vector<cClaim> claims;
        bool lastIsMate = false;
        for (const std::string& line : lines) {
            std::smatch m;
            if (std::regex_search(line, m, MATE_LINE)) {
                claims.push_back({std::stoi(m[1]), std::stoi(m[2]), m[3], line});
                lastIsMate = true;
            } else if (std::regex_search(line, CP_LINE)) {
                lastIsMate = false;
            }
        }
        for (const cClaim& c : claims) {
            const int32_t truth = LineDistance(root, c.move);
            EXPECT_TRUE(truth != 0 && (c.mate > 0) == (truth > 0) && std::abs(c.mate) >= std::abs(truth))
                << "claims mate " << c.mate << " where the line is " << truth << " (position "
                << rootDistance << ")\n" << c.text;
        }
        if (group.exactAtTheEnd) {
            ASSERT_TRUE(lastIsMate && !claims.empty()) << "no final mate claim";
            EXPECT_EQ(claims.back().mate, rootDistance) << claims.back().text;
        }
    }
    engine.Send("quit");
    EXPECT_EQ(engine.WaitExit(10000), 0);
}

const cGroup GROUPS[] = {
    // The search alone: the recogniser scores these with its own evaluators
    // even when tables are present, so no table ever helps.
    {"kqk without tables", false, 14, false,
     {"8/8/8/K7/3k4/8/8/4Q3 b - - 0 1", "k7/8/7K/2Q5/8/8/8/8 b - - 0 1", "6k1/2K5/1Q6/8/8/8/8/8 b - - 0 1",
      "8/8/K7/8/8/8/5k2/3Q4 w - - 0 1", "7K/8/8/2k5/8/8/6q1/8 b - - 0 1"}},
    {"krk without tables", false, 18, false,
     {"5R2/2K5/8/8/8/8/8/4k3 b - - 0 1", "8/8/6K1/8/8/6r1/5k2/8 w - - 0 1", "8/8/8/2r5/8/8/K7/4k3 b - - 0 1"}},
    // Probed from the first ply on: with the promotions beyond the horizon
    // (the search scores king and queen against king itself) the claims end
    // on the table's distance.
    {"kpk and kpkp with tables", true, 10, true,
     {"8/8/8/1k6/8/8/K5P1/8 w - - 0 1", "8/4k3/8/8/1K6/1P6/8/8 b - - 0 1", "8/8/8/8/8/1k6/4P3/5K2 w - - 0 1",
      "8/5k2/8/8/8/1P6/8/1K6 b - - 0 1", "8/8/8/2Kp4/3P4/8/8/k7 w - - 0 1", "K7/8/8/3p4/2kP4/8/8/8 b - - 0 1"}},
};

// Mate claims against the position's own distance: a score stands for the
// position, so a mated score that a longer defence exists for is false even
// when the line it shows is mated that fast. A draw claims no mate at all.
// With exact, the last score of the search must be the true distance.
void CheckClaimsOfPosition(const std::vector<std::string>& lines, const cFixturePosition& root,
                           bool exact = false) {
    const int32_t truth = MateDistance(root);
    if (exact) {
        std::string last;
        for (const std::string& line : lines)
            if (std::regex_search(line, MATE_LINE) || std::regex_search(line, CP_LINE)) last = line;
        std::smatch m;
        EXPECT_TRUE(std::regex_search(last, m, MATE_LINE) && std::stoi(m[2]) == truth)
            << "the search ends on \"" << last << "\", not on mate " << truth;
    }
    for (const std::string& line : lines) {
        std::smatch m;
        if (!std::regex_search(line, m, MATE_LINE)) continue;
        const int32_t claim = std::stoi(m[2]);
        const int32_t lineTruth = LineDistance(root, m[3]);
        EXPECT_TRUE(truth != 0 && (claim > 0) == (truth > 0) && std::abs(claim) >= std::abs(truth))
            << "claims mate " << claim << " in a position of " << (truth == 0 ? "a draw" : "mate ")
            << (truth == 0 ? "" : std::to_string(truth)) << "\n" << line;
        EXPECT_TRUE(lineTruth != 0 && (claim > 0) == (lineTruth > 0) && std::abs(claim) >= std::abs(lineTruth))
            << "claims mate " << claim << " where the line is " << lineTruth << "\n" << line;
    }
}

// Random legal positions of a fixture class that the solver holds, drawn
// with a fixed seed: the kings and one man (or a pawn blocking a pawn of the
// other colour), either colour stronger, either side to move; positions
// already mated are left out.
std::vector<cFixturePosition> SamplePositions(uint32_t kind, bool blockedPawns, size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<cFixturePosition> positions;
    while (positions.size() < count) {
        cFixturePosition p{};
        p.whiteKing = random() % 64;
        p.blackKing = random() % 64;
        p.side = random() % 2;
        const uint32_t strong = random() % 2;
        uint32_t square = random() % 64;
        if (kind == PAWN) square = 8 + square % 48;
        if (blockedPawns) {
            square = 8 + square % 40;
            p.men.push_back({0, PAWN, square});
            p.men.push_back({1, PAWN, square + 8});
        } else {
            p.men.push_back({strong, kind, square});
        }
        const uint8_t byte = tbfixture::SolvedByte(p);
        if (byte == tbfixture::NO_VALUE || byte == tbfixture::LossByte(0)) continue;
        positions.push_back(p);
    }
    return positions;
}

struct cSample {
    const char* name;
    bool tables;
    uint32_t kind;
    bool blockedPawns;
    uint32_t seed;
};

// Searches each position with the go command, all in one process, and checks
// every mate claim of every depth (and, with exact, that the search ends on
// the true distance).
void RunSample(const std::vector<cFixturePosition>& positions, const std::string& tablePath,
               const std::string& go, bool exact = false) {
    cEnginePipe engine(TOVREK_ENGINE);
    bool found = false;
    ASSERT_TRUE(OpenSession(engine, tablePath));
    for (const cFixturePosition& root : positions) {
        const std::string fen = FenOfFixture(root);
        SCOPED_TRACE(fen + " (true distance " + std::to_string(MateDistance(root)) + ")");
        engine.Send("ucinewgame");
        engine.Send("position fen " + fen);
        engine.Send(go);
        const std::vector<std::string> lines = engine.ReadUntil("bestmove", ANSWER_MS, &found);
        ASSERT_TRUE(found);
        CheckClaimsOfPosition(lines, root, exact);
    }
    engine.Send("quit");
    EXPECT_EQ(engine.WaitExit(10000), 0);
}

const cSample SAMPLES[] = {
    {"kqk without tables", false, QUEEN, false, 1},
    {"krk without tables", false, ROOK, false, 2},
    {"kpk with tables", true, PAWN, false, 3},
    {"blocked kpkp with tables", true, PAWN, true, 4},
};

void PrintTo(const cSample& sample, std::ostream* out) { *out << sample.name; }

class MateClaimsE2E : public ::testing::TestWithParam<cSample> {};

void PrintTo(const cGroup& group, std::ostream* out) { *out << group.name; }

// A test's name from its group's or sample's name.
template <typename T>
std::string NameOfParam(const ::testing::TestParamInfo<T>& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

class MateDistanceE2E : public ::testing::TestWithParam<cGroup> {};

}  // namespace

TEST_P(MateDistanceE2E, NoClaimShorterThanTheTrueDistance) {
    cTempDir empty("mate-none");
    const std::string path = GetParam().tables ? FixtureDir() : empty.Path();
    RunGroup(GetParam(), false, path);
    RunGroup(GetParam(), true, path);
}

INSTANTIATE_TEST_SUITE_P(Groups, MateDistanceE2E, ::testing::ValuesIn(GROUPS),
                         NameOfParam<cGroup>);

// Every mate claimed in sampled positions, decisive and drawn, searched one
// after another in one process (the table warm from the others), forwards
// and backwards, is no shorter than the position's true distance, and a
// drawn position claims none.
TEST_P(MateClaimsE2E, NoClaimShorterThanThePositionsDistance) {
    const cSample& sample = GetParam();
    cTempDir empty("mate-none");
    const std::string path = sample.tables ? FixtureDir() : empty.Path();
    std::vector<cFixturePosition> positions = SamplePositions(sample.kind, sample.blockedPawns, 24, sample.seed);
    RunSample(positions, path, "go movetime 150");
    std::reverse(positions.begin(), positions.end());
    RunSample(positions, path, "go movetime 150");
}

INSTANTIATE_TEST_SUITE_P(Samples, MateClaimsE2E, ::testing::ValuesIn(SAMPLES),
                         NameOfParam<cSample>);

// Positions where a shorter mate was claimed, or a mate in a draw: the
// losing side's defences past the horizon of its searched replies, and drawn
// pawn endings whose escapes were pruned. No claim may be false, and a
// decisive one must end on its true distance: an engine that claimed no mate
// at all would pass the first check alone. A decisive case is searched to a
// fixed depth at or past the one where the search first reaches the true
// distance (10, 16, 12 and 7 plies), so that the verdict does not hang on the
// machine's speed.
TEST(MateClaims, FoundFaults) {
    struct cCase {
        const char* fen;
        bool tables;
        const char* go;
    };
    const cCase cases[] = {
        {"2q5/8/1k6/8/8/K7/8/8 w - - 0 1", false, "go depth 14"},   // mated in 6
        {"2Q2K2/8/4k3/8/8/8/8/8 b - - 0 1", false, "go depth 16"},  // mated in 8
        {"4K3/8/8/1k6/8/8/7q/8 w - - 0 1", false, "go depth 14"},   // mated in 7
        {"k7/8/2K2P2/8/8/8/8/8 b - - 0 1", true, "go depth 10"},    // mated in 4
        {"8/1k6/2p5/8/8/8/8/3K4 w - - 0 1", true, "go movetime 1500"},  // a draw
    };
    cTempDir empty("mate-none");
    for (const cCase& c : cases) {
        const cFixturePosition root = Checked(FixtureFromFen(c.fen));
        RunSample({root}, c.tables ? FixtureDir() : empty.Path(), c.go, MateDistance(root) != 0);
    }
}

// A mate given on the move that reaches the fifty-move count ends the game
// before the count does.
TEST(MateClaims, MateOnTheFiftiethMoveIsAMate) {
    cEnginePipe engine(TOVREK_ENGINE);
    engine.Send("uci");
    engine.Send("position fen 7k/8/6K1/8/8/8/8/R7 w - - 100 150");
    engine.Send("go depth 6");
    bool found = false;
    const std::vector<std::string> lines = engine.ReadUntil("bestmove", ANSWER_MS, &found);
    ASSERT_TRUE(found);
    EXPECT_EQ(lines.back().rfind("bestmove a1a8", 0), 0u) << lines.back();
    EXPECT_NE(lines[lines.size() - 2].find(" score mate 1 "), std::string::npos) << lines[lines.size() - 2];
    engine.Send("quit");
    EXPECT_EQ(engine.WaitExit(10000), 0);
}
