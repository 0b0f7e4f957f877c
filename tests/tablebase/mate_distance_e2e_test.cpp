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
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/engine_pipe.h"
#include "tests/tablebase/test_support.h"

using namespace tbtest;
using tbfixture::cFixtureMan;
using tbfixture::cFixturePosition;

namespace {

constexpr int ANSWER_MS = 120000;

// A mate in moves for the side to move: positive when it mates, negative
// when it is mated, 0 for a draw (the form "score mate N" takes).
int32_t MateDistance(const cFixturePosition& position) {
    const int32_t b = int8_t(tbfixture::SolvedByte(position));
    EXPECT_NE(b, int32_t(tbfixture::NO_VALUE)) << "outside the fixture";
    if (b == 0) return 0;
    return b > 0 ? 127 - b : -(b + 127);
}

cFixturePosition FromFen(const std::string& fen) {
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
            const char kind = char(c | 0x20);
            if (kind == 'k')
                (colour == 0 ? p.whiteKing : p.blackKing) = square;
            else
                p.men.push_back({colour, uint32_t(std::string(" pnbrq").find(kind)), square});
        }
    }
    p.side = fen.compare(i, 2, " b") == 0 ? 1 : 0;
    return p;
}

uint32_t SquareOf(const std::string& text, size_t at) {
    return uint32_t(text[at + 1] - '1') * 8 + uint32_t(text[at] - 'a');
}

// Plays a move given as text ("c5d5", "d7d8q").
cFixturePosition Play(cFixturePosition p, const std::string& move) {
    const uint32_t from = SquareOf(move, 0), to = SquareOf(move, 2);
    p.men.erase(std::remove_if(p.men.begin(), p.men.end(), [&](const cFixtureMan& m) { return m.square == to; }),
                p.men.end());
    if (p.whiteKing == from) p.whiteKing = to;
    if (p.blackKing == from) p.blackKing = to;
    for (cFixtureMan& m : p.men)
        if (m.square == from) {
            m.square = to;
            if (move.size() > 4) m.kind = uint32_t(std::string(" pnbrq").find(move[4]));
        }
    p.side ^= 1;
    return p;
}

// The true distance, from the root's view, of the line that starts with move.
int32_t LineDistance(const cFixturePosition& root, const std::string& move) {
    const int32_t after = MateDistance(Play(root, move));
    if (after == 0) return 0;
    return after < 0 ? 1 - after : -after;  // we mate one move later; or we are mated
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

// Searches every position of the group in one process, in the given order,
// and checks every mate claim.
void RunGroup(const cGroup& group, bool reversed, const std::string& tablePath) {
    std::vector<const char*> fens = group.fens;
    if (reversed) std::reverse(fens.begin(), fens.end());
    cEnginePipe engine(TOVREK_ENGINE);
    engine.Send("uci");
    bool found = false;
    engine.ReadUntil("uciok", ANSWER_MS, &found);
    ASSERT_TRUE(found);
    engine.Send("setoption name NalimovPath value " + tablePath);
    for (const char* fen : fens) {
        SCOPED_TRACE(std::string(group.name) + (reversed ? " reversed: " : ": ") + fen);
        const cFixturePosition root = FromFen(fen);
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

void PrintTo(const cGroup& group, std::ostream* out) { *out << group.name; }

class MateDistanceE2E : public ::testing::TestWithParam<cGroup> {};

}  // namespace

TEST_P(MateDistanceE2E, NoClaimShorterThanTheTrueDistance) {
    cTempDir empty("mate-none");
    const std::string path = GetParam().tables ? FixtureDir() : empty.Path();
    RunGroup(GetParam(), false, path);
    RunGroup(GetParam(), true, path);
}

INSTANTIATE_TEST_SUITE_P(Groups, MateDistanceE2E, ::testing::ValuesIn(GROUPS),
                         [](const ::testing::TestParamInfo<cGroup>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });
