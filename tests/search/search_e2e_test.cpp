// End-to-end tests of "go" through pipes to the real programs: mates, limits,
// stop/quit/ponder handling, the time budget, the information lines and the
// legality of every answer.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "search_test_util.h"
#include "tests/support/engine_pipe.h"
#include "tests/support/epd.h"

namespace {

#if defined(TOVREK_SANITIZED)
// The sanitizer build runs several times slower: timing bounds get room.
constexpr int SLOW = 6;
#else
constexpr int SLOW = 1;
#endif

// Time-outs for answers that must come (generous; a hang fails the test).
constexpr int ANSWER_MS = 60000;

const std::regex BESTMOVE_RE(R"(^bestmove (0000|[a-h][1-8][a-h][1-8][nbrq]?) (ponder [a-h][1-8][a-h][1-8][nbrq]? )?$)");
const std::regex DEPTH_RE(R"(^info depth \d+$)");
const std::regex PV_RE(
    R"(^info depth (\d+) score (cp|mate) (-?\d+) time \d+ nodes \d+ (nps \d+ )?pv ([a-h][1-8][a-h][1-8][nbrq]? )+$)");
const std::regex CURRMOVE_RE(R"(^info currmove [a-h][1-8][a-h][1-8][nbrq]? currmovenumber \d+$)");
const std::regex NODES_RE(R"(^info nodes \d+ nps \d+ time \d+ hashfull \d+ tbhits \d+$)");

class SearchE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitSearchTestEngine(); }

    static std::unique_ptr<cEnginePipe> Start(const char* program = TOVREK_ENGINE) {
        auto engine = std::make_unique<cEnginePipe>(program);
        engine->Send("uci");
        bool found = false;
        engine->ReadUntil("uciok", ANSWER_MS, &found);
        EXPECT_TRUE(found);
        return engine;
    }

    // Runs one "go" and returns its lines, the bestmove line last.
    static std::vector<std::string> Go(cEnginePipe& engine, const std::string& position, const std::string& go) {
        engine.Send(position);
        engine.Send(go);
        bool found = false;
        auto lines = engine.ReadUntil("bestmove", ANSWER_MS, &found);
        EXPECT_TRUE(found) << position << " / " << go;
        return lines;
    }

    static std::string BestMove(const std::vector<std::string>& lines) {
        if (lines.empty()) return "";
        std::smatch m;
        const std::string& last = lines.back();
        if (!std::regex_match(last, m, BESTMOVE_RE)) {
            ADD_FAILURE() << "bad bestmove line: [" << last << "]";
            return "";
        }
        return m[1];
    }

    // The last principal-variation line.
    static std::string LastPv(const std::vector<std::string>& lines) {
        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            if (std::regex_match(*it, PV_RE)) return *it;
        return "";
    }
};

// ---------------------------------------------------------------------------
// Mates

struct MateCase {
    const char* fen;
    int n;
};

TEST_F(SearchE2E, FindsMatesInOneTwoAndThree) {
    const MateCase cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 1},
        {"7k/8/8/8/8/8/R7/1R4K1 w - - 0 1", 2},
        {"r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1", 3},
    };
    for (const MateCase& c : cases) {
        auto pos = PositionFromFen(c.fen);
        // The fixture really is a mate in exactly n.
        ASSERT_TRUE(MatesWithin(pos.get(), c.n)) << c.fen;
        ASSERT_FALSE(MatesWithin(pos.get(), c.n - 1)) << c.fen;

        auto engine = Start();
        const auto lines = Go(*engine, std::string("position fen ") + c.fen, "go depth 8");
        const std::string pv = LastPv(lines);
        EXPECT_NE(pv.find(" score mate " + std::to_string(c.n) + " "), std::string::npos) << c.fen << "\n" << pv;
        // The move played mates in time against every defence.
        const std::string best = BestMove(lines);
        ASSERT_TRUE(MakeMovesFromText(pos.get(), {best})) << best;
        if (c.n == 1) {
            EXPECT_TRUE(IsCheckmated(pos.get())) << best;
        } else {
            for (cMove reply : LegalMoves(pos.get())) {
                cUndo undo;
                cMoveMaker::MakeMove(pos.get(), reply, &undo);
                EXPECT_TRUE(MatesWithin(pos.get(), c.n - 1)) << best << " " << MoveText(reply);
                cMoveMaker::UnmakeMove(pos.get(), reply, &undo);
            }
        }
    }
}

TEST_F(SearchE2E, MatedAndStalemateAnswerTheNullMove) {
    const char* fens[] = {
        "3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 1 1",  // mated
        "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",         // stalemate
    };
    for (const char* fen : fens) {
        for (const char* go : {"go depth 3", "go wtime 1000 btime 1000", "go nodes 5000", "go movetime 50"}) {
            auto engine = Start();
            const auto lines = Go(*engine, std::string("position fen ") + fen, go);
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back(), "bestmove 0000 ") << fen << " / " << go;
        }
    }
}

// ---------------------------------------------------------------------------
// Determinism and line formats

std::string WithoutTiming(const std::string& line) {
    static const std::regex timing(R"( (time|nps) \d+)");
    return std::regex_replace(line, timing, "");
}

std::vector<std::string> ComparableLines(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines) {
        // These two kinds appear by the clock, not by the search.
        if (l.rfind("info currmove", 0) == 0 || l.rfind("info nodes", 0) == 0) continue;
        out.push_back(WithoutTiming(l));
    }
    return out;
}

TEST_F(SearchE2E, DepthSearchIsDeterministic) {
    const char* positions[] = {
        "position startpos",
        "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "position fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    };
    for (const char* program : {TOVREK_ENGINE, TOVREK_ENGINE_OPTIMIZED}) {
        for (const char* position : positions) {
            std::vector<std::string> runs[2];
            for (auto& run : runs) {
                auto engine = Start(program);
                run = ComparableLines(Go(*engine, position, "go depth 6"));
            }
            EXPECT_EQ(runs[0], runs[1]) << program << " " << position;
            EXPECT_GE(runs[0].size(), 6u);
        }
    }
}

TEST_F(SearchE2E, EveryLineHasItsFormat) {
    auto engine = Start();
    // Long enough for the clock-driven lines (after the first second).
    const auto lines = Go(*engine, "position startpos moves e2e4 e7e5", "go movetime 2300");
    int depthLines = 0, pvLines = 0, currLines = 0, nodeLines = 0;
    int lastDepth = 1;
    // Timing: nps is nodes * 1000 / time; "info nodes" lines come from the
    // first second on and at least a second apart; "info currmove" lines only
    // after the first second, one for each root move in turn.
    const std::regex counts(R"( time (\d+) nodes (\d+) (nps (\d+) )?)");
    const std::regex nodeCounts(R"(^info nodes (\d+) nps (\d+) time (\d+) )");
    const std::regex currNumber(R"(currmovenumber (\d+)$)");
    int64_t lastNodesLineTime = -1;
    int lastCurrNumber = 0;
    bool currSeen = false;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::string& l = lines[i];
        std::smatch m;
        if (std::regex_match(l, DEPTH_RE)) {
            ++depthLines;
            lastCurrNumber = 0;
        } else if (std::regex_match(l, m, PV_RE)) {
            ++pvLines;
            const int depth = std::stoi(m[1]);
            EXPECT_GE(depth, lastDepth);
            lastDepth = depth;
            // At most depth moves in the line.
            const std::string moves = l.substr(l.find(" pv ") + 4);
            EXPECT_LE(std::count(moves.begin(), moves.end(), ' '), depth) << l;
            std::smatch c;
            ASSERT_TRUE(std::regex_search(l, c, counts)) << l;
            const uint64_t time = std::stoull(c[1]), nodes = std::stoull(c[2]);
            EXPECT_EQ(c[3].matched, time > 0) << l;
            if (time > 0) {
                EXPECT_EQ(std::stoull(c[4]), nodes * 1000 / time) << l;
            }
            if (currSeen) {
                EXPECT_GT(time, 1000u) << l;
            }
        } else if (std::regex_match(l, CURRMOVE_RE)) {
            ++currLines;
            std::smatch c;
            ASSERT_TRUE(std::regex_search(l, c, currNumber));
            const int number = std::stoi(c[1]);
            // Numbered from 1 in each iteration, every move after the first second.
            if (lastCurrNumber != 0 || currSeen) {
                EXPECT_EQ(number, lastCurrNumber + 1) << l;
            }
            lastCurrNumber = number;
            currSeen = true;
        } else if (std::regex_match(l, NODES_RE)) {
            ++nodeLines;
            std::smatch c;
            ASSERT_TRUE(std::regex_search(l, c, nodeCounts));
            const uint64_t nodes = std::stoull(c[1]), nps = std::stoull(c[2]);
            const int64_t time = std::stoll(c[3]);
            EXPECT_GE(time, 1000) << l;
            EXPECT_EQ(nps, nodes * 1000 / uint64_t(time)) << l;
            if (lastNodesLineTime >= 0) {
                EXPECT_GE(time - lastNodesLineTime, 1000) << l;
            }
            lastNodesLineTime = time;
        } else {
            ADD_FAILURE() << "unexpected line: [" << l << "]";
        }
    }
    EXPECT_EQ(lines.front(), "info depth 2");
    EXPECT_GT(depthLines, 1);
    EXPECT_GT(pvLines, 1);
    EXPECT_GT(currLines, 0);
    EXPECT_GT(nodeLines, 0);
    BestMove(lines);
}

TEST_F(SearchE2E, DepthOneStillSearchesIterationTwo) {
    auto engine = Start();
    const auto lines = Go(*engine, "position startpos", "go depth 1");
    EXPECT_EQ(lines.front(), "info depth 2");
    for (const std::string& l : lines) EXPECT_NE(l, "info depth 3");
    BestMove(lines);
}

// The iteration of the last "info depth" line.
int LastDepth(const std::vector<std::string>& lines) {
    int last = 0;
    for (const std::string& l : lines) {
        std::smatch m;
        if (std::regex_match(l, m, std::regex(R"(^info depth (\d+)$)"))) last = std::stoi(m[1]);
    }
    return last;
}

TEST_F(SearchE2E, ClockEndsTheSearchAfterItsIterationRules) {
    struct Case {
        const char* what;
        const char* fen;
        int lastDepth;
        const char* best;
    } cases[] = {
        // A single legal move is played after iteration 5, not before.
        {"one legal move", "7k/8/8/8/8/8/6q1/7K w - - 0 1", 5, "h1g2"},
        // Two iterations with a mate score end the search.
        {"mate in one", "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 3, "d1d8"},
        // No legal move: the empty iterations score as mated, twice.
        {"mated", "3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 1 1", 3, "0000"},
        {"stalemate", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 3, "0000"},
    };
    for (const Case& c : cases) {
        auto engine = Start();
        const auto lines = Go(*engine, std::string("position fen ") + c.fen, "go wtime 600000 btime 600000");
        EXPECT_EQ(LastDepth(lines), c.lastDepth) << c.what;
        EXPECT_EQ(BestMove(lines), c.best) << c.what;
    }

    // While pondering the single move goes on past iteration 5 until "stop".
    auto engine = Start();
    engine->Send("position fen 7k/8/8/8/8/8/6q1/7K w - - 0 1");
    engine->Send("go ponder wtime 600000 btime 600000");
    bool found = false;
    engine->ReadUntil("info depth 6", ANSWER_MS, &found);
    EXPECT_TRUE(found);
    engine->Send("stop");
    const auto lines = engine->ReadUntil("bestmove", ANSWER_MS, &found);
    ASSERT_TRUE(found);
    EXPECT_EQ(BestMove(lines), "h1g2");
}

// ---------------------------------------------------------------------------
// Stop, quit, isready, ponder

TEST_F(SearchE2E, StopAnswersAtOnce) {
    // The best of three tries shows the answer time; every try gets room for
    // a loaded machine.
    int64_t fastest = INT64_MAX;
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto engine = Start();
        engine->Send("position startpos");
        engine->Send("go infinite");
        engine->ReadUntil("info depth 4", ANSWER_MS);
        const int64_t sent = NowMs();
        engine->Send("stop");
        bool found = false;
        const auto lines = engine->ReadUntil("bestmove", ANSWER_MS, &found);
        ASSERT_TRUE(found);
        const int64_t took = NowMs() - sent;
        fastest = std::min(fastest, took);
        EXPECT_LT(took, 500 * SLOW);
        EXPECT_NE(BestMove(lines), "0000");
    }
    EXPECT_LT(fastest, 100 * SLOW);
}

TEST_F(SearchE2E, InfiniteSearchWaitsForStop) {
    // Even with nothing left to search (a bare-kings draw, a mate on the board)
    // an infinite search keeps its answer until "stop".
    for (const char* fen : {"8/8/4k3/8/8/3K4/8/8 w - - 0 1", "3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 1 1"}) {
        auto engine = Start();
        engine->Send(std::string("position fen ") + fen);
        engine->Send("go infinite");
        bool found = false;
        engine->ReadUntil("bestmove", 700, &found);
        EXPECT_FALSE(found) << fen;
        engine->Send("isready");
        engine->ReadUntil("readyok", ANSWER_MS, &found);
        EXPECT_TRUE(found);
        engine->Send("stop");
        const auto lines = engine->ReadUntil("bestmove", ANSWER_MS, &found);
        ASSERT_TRUE(found) << fen;
    }
}

TEST_F(SearchE2E, QuitDuringSearchEndsWithoutAnswer) {
    // While searching, and while a finished pondering search waits.
    for (const char* go : {"go infinite", "go ponder depth 3"})
    for (bool endOfInput : {false, true}) {
        auto engine = Start();
        engine->Send("position startpos");
        engine->Send(go);
        engine->ReadUntil("info depth 3", ANSWER_MS);
        engine->Drain(300);  // the pondering search is waiting by now
        if (endOfInput)
            engine->CloseInput();
        else
            engine->Send("quit");
        EXPECT_EQ(engine->WaitExit(5000 * SLOW), 0);
        std::string rest = engine->Pending();
        while (auto l = engine->ReadLine(10)) rest += *l + "\n";
        EXPECT_EQ(rest.find("bestmove"), std::string::npos) << rest;
    }
}

TEST_F(SearchE2E, IsReadyDuringSearch) {
    auto engine = Start();
    engine->Send("position startpos");
    engine->Send("go infinite");
    engine->ReadUntil("info depth 3", ANSWER_MS);
    engine->Send("isready");
    bool found = false;
    const auto lines = engine->ReadUntil("readyok", 2000 * SLOW, &found);
    EXPECT_TRUE(found);
    for (const std::string& l : lines) EXPECT_NE(l.rfind("bestmove", 0), 0u) << l;
    engine->Send("stop");
    engine->ReadUntil("bestmove", ANSWER_MS, &found);
    EXPECT_TRUE(found);
}

TEST_F(SearchE2E, PonderKeepsItsAnswerUntilPonderhitOrStop) {
    struct Case {
        const char* go;
        const char* ender;
    } cases[] = {
        {"go ponder wtime 20000 btime 20000", "ponderhit"},
        {"go ponder wtime 20000 btime 20000", "stop"},
        {"go ponder depth 2", "ponderhit"},  // the depth limit is reached long before
        {"go ponder depth 2", "stop"},
        {"go ponder nodes 1000", "ponderhit"},
        {"go ponder movetime 100", "ponderhit"},
        {"go ponder infinite", "stop"},
        {"go ponder", "ponderhit"},
    };
    for (const Case& c : cases) {
        auto engine = Start();
        engine->Send("position startpos moves e2e4");
        engine->Send(c.go);
        bool found = false;
        engine->ReadUntil("bestmove", 600, &found);
        EXPECT_FALSE(found) << c.go << ": answered while pondering";
        // Lines other than the enders are answered or dropped; the wait goes on.
        engine->Send("isready");
        engine->ReadUntil("readyok", 2000 * SLOW, &found);
        EXPECT_TRUE(found) << c.go;
        engine->Send("ucinewgame");
        engine->ReadUntil("bestmove", 300, &found);
        EXPECT_FALSE(found) << c.go;

        engine->Send(c.ender);
        const int64_t sent = NowMs();
        const auto lines = engine->ReadUntil("bestmove", ANSWER_MS, &found);
        ASSERT_TRUE(found) << c.go << " / " << c.ender;
        // Every case here has used up its budget or limit by the time it ends.
        EXPECT_LT(NowMs() - sent, 1500 * SLOW) << c.go << " / " << c.ender;
        EXPECT_NE(BestMove(lines), "0000");
        // The engine is ready for the next command.
        engine->Send("isready");
        engine->ReadUntil("readyok", ANSWER_MS, &found);
        EXPECT_TRUE(found);
    }
}

TEST_F(SearchE2E, PonderhitThenStop) {
    auto engine = Start();
    engine->Send("position startpos moves e2e4");
    // A budget far from used up: the ponder hit turns the search into a normal one.
    engine->Send("go ponder wtime 600000 btime 600000");
    engine->ReadUntil("info depth 3", ANSWER_MS);
    engine->Send("ponderhit");
    bool found = false;
    engine->ReadUntil("bestmove", 300, &found);
    EXPECT_FALSE(found);
    engine->Send("stop");
    const auto lines = engine->ReadUntil("bestmove", ANSWER_MS, &found);
    ASSERT_TRUE(found);
    EXPECT_NE(BestMove(lines), "0000");
}

TEST_F(SearchE2E, PonderhitContinuesOnTheClock) {
    auto engine = Start();
    engine->Send("position startpos moves e2e4");
    engine->Send("go ponder wtime 60000 btime 60000");
    engine->ReadUntil("info depth 3", ANSWER_MS);
    // Right after the start the budget (1.5 s) is not used up: the search goes on.
    engine->Send("ponderhit");
    const int64_t sent = NowMs();
    bool found = false;
    engine->ReadUntil("bestmove", ANSWER_MS, &found);
    ASSERT_TRUE(found);
    // It ends by the time rules (the last iteration ends past 5/8 of the
    // target), well inside the hard limit of 7.5 s.
    EXPECT_GT(NowMs() - sent, 300);
    EXPECT_LT(NowMs() - sent, 7500 + 500 * SLOW);
}

// ---------------------------------------------------------------------------
// Time

TEST_F(SearchE2E, MovetimeIsKept) {
    int64_t fastest = INT64_MAX;
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto engine = Start();
        engine->Send("position startpos");
        const int64_t sent = NowMs();
        engine->Send("go movetime 500");
        bool found = false;
        engine->ReadUntil("bestmove", ANSWER_MS, &found);
        ASSERT_TRUE(found);
        const int64_t took = NowMs() - sent;
        fastest = std::min(fastest, took);
        EXPECT_GE(took, 500);
        EXPECT_LT(took, SLOW == 1 ? 1000 : 2000);
    }
    EXPECT_LT(fastest, SLOW == 1 ? 750 : 1500);
}

TEST_F(SearchE2E, ClockBudgetIsKept) {
    struct Case {
        const char* position;
        const char* go;
        int64_t limitMs;  // the hard limit of the budget
    } cases[] = {
        {"position startpos", "go wtime 2000 btime 2000 winc 100 binc 100", 500},
        // 300 ms left with a large increment: the hard limit stays in the clock.
        {"position startpos", "go wtime 300 btime 300 winc 2000 binc 2000", 250},
        {"position startpos moves e2e4", "go wtime 5000 btime 800 movestogo 1", 300},
        {"position startpos", "go wtime 120 btime 120", 15},
        {"position startpos", "go wtime 0 btime 0", 1},
        {"position startpos", "go wtime -1000 btime -1000 winc -50", 1},
    };
    // Room for start-up of the search, the last poll and the pipe.
    const int64_t slack = 250 * SLOW;
    for (const Case& c : cases) {
        auto engine = Start();
        engine->Send(c.position);
        engine->Send("isready");
        engine->ReadUntil("readyok", ANSWER_MS);
        const int64_t sent = NowMs();
        engine->Send(c.go);
        bool found = false;
        const auto lines = engine->ReadUntil("bestmove", ANSWER_MS, &found);
        ASSERT_TRUE(found) << c.go;
        EXPECT_LE(NowMs() - sent, c.limitMs + slack) << c.go;
        EXPECT_NE(BestMove(lines), "0000") << c.go;
    }
}

// ---------------------------------------------------------------------------
// Large tables: their work is done between "setoption" and "readyok"

// The "Hash" the test uses: 1024 MB, the option's top, unless the machine has
// too little memory available for it (with room for the table made ready
// beside the one in use); then the largest power of two that fits.
int LargestHashMb() {
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    long long availableKb = -1;
    while (std::getline(meminfo, line))
        if (std::sscanf(line.c_str(), "MemAvailable: %lld kB", &availableKb) == 1) break;
    if (availableKb < 0) return 1024;
    int mb = 1024;
    while (mb > 4 && int64_t(mb) * 3 * 1024 > availableKb) mb /= 2;
    return mb;
}

struct TimedGo {
    int64_t bestmoveMs = -1;  // from "go" to "bestmove"
    int64_t readyokMs = -1;   // from "isready", sent 20 ms into the search, to "readyok"
};

// Sends go, then "isready" 20 ms later, and times both answers, in whichever
// order they come.
TimedGo GoWithIsReady(cEnginePipe& engine, const std::string& go) {
    TimedGo t;
    const int64_t sent = NowMs();
    engine.Send(go);
    usleep(20000);
    const int64_t asked = NowMs();
    engine.Send("isready");
    while (t.bestmoveMs < 0 || t.readyokMs < 0) {
        const auto line = engine.ReadLine(ANSWER_MS);
        if (!line) break;
        if (line->rfind("bestmove ", 0) == 0 && t.bestmoveMs < 0) t.bestmoveMs = NowMs() - sent;
        if (*line == "readyok" && t.readyokMs < 0) t.readyokMs = NowMs() - asked;
    }
    return t;
}

// Milliseconds from a command to the "readyok" of the "isready" after it.
int64_t TimeToReady(cEnginePipe& engine, const std::string& command) {
    const int64_t sent = NowMs();
    engine.Send(command);
    engine.Send("isready");
    bool found = false;
    engine.ReadUntil("readyok", ANSWER_MS, &found);
    EXPECT_TRUE(found) << command;
    return NowMs() - sent;
}

TEST_F(SearchE2E, LargeHashAndClearHashCostTheSearchNoTime) {
    // Fresh programs, as a GUI starts them: the first search after a large
    // "Hash", and the first after "Clear Hash" of that table, keep their
    // limits, and "isready" during them is answered at once. The table's
    // allocation, faulting in and clearing happen before the "readyok" of
    // the "setoption". The best of three tries shows the times; every try
    // gets room for a loaded machine.
    const int hashMb = LargestHashMb();
    struct Case {
        const char* go;
        int64_t limitMs;  // movetime, or the hard limit of the budget (300 / 8)
    } cases[] = {
        {"go movetime 100", 100},
        {"go wtime 300 btime 300", 37},
    };
    for (const char* program : {TOVREK_ENGINE, TOVREK_ENGINE_OPTIMIZED})
    for (const Case& c : cases)
    for (const char* after : {"setoption name Hash", "setoption name Clear Hash"}) {
        int64_t fastestBestmove = INT64_MAX, fastestReadyok = INT64_MAX;
        for (int attempt = 0; attempt < 3; ++attempt) {
            auto engine = Start(program);
            const int64_t hashReady = TimeToReady(*engine, "setoption name Hash value " + std::to_string(hashMb));
            engine->Send("position startpos");
            TimedGo t = GoWithIsReady(*engine, c.go);
            if (std::string(after) == "setoption name Clear Hash") {
                // The table is in use and full of the first search's entries now.
                const int64_t cleared = TimeToReady(*engine, "setoption name Clear Hash");
                std::printf("%s: Clear Hash of %d MB to readyok: %lld ms\n", program, hashMb, (long long)cleared);
                t = GoWithIsReady(*engine, c.go);
            }
            std::printf("%s: Hash %d to readyok: %lld ms; %s after %s: bestmove %lld ms, readyok %lld ms\n",
                        program, hashMb, (long long)hashReady, c.go, after, (long long)t.bestmoveMs,
                        (long long)t.readyokMs);
            ASSERT_GE(t.bestmoveMs, 0) << program << " " << c.go << " after " << after;
            ASSERT_GE(t.readyokMs, 0) << program << " " << c.go << " after " << after;
            EXPECT_LE(t.bestmoveMs, c.limitMs + 250 * SLOW) << program << " " << c.go << " after " << after;
            EXPECT_LE(t.readyokMs, 500 * SLOW) << program << " " << c.go << " after " << after;
            fastestBestmove = std::min(fastestBestmove, t.bestmoveMs);
            fastestReadyok = std::min(fastestReadyok, t.readyokMs);
        }
        EXPECT_LE(fastestBestmove, c.limitMs + 50 * SLOW) << program << " " << c.go << " after " << after;
        EXPECT_LE(fastestReadyok, 50 * SLOW) << program << " " << c.go << " after " << after;
    }
}

// ---------------------------------------------------------------------------
// Search moves and odd limits

TEST_F(SearchE2E, SearchMoves) {
    struct Case {
        const char* position;
        const char* go;
        std::vector<std::string> allowed;
    } cases[] = {
        {"position startpos", "go depth 4 searchmoves a2a3", {"a2a3"}},
        {"position startpos", "go depth 4 searchmoves a2a3 h2h3", {"a2a3", "h2h3"}},
        // An unreadable token ends the list.
        {"position startpos", "go depth 3 searchmoves g1f3 xyz d2d4", {"g1f3"}},
        // In check only the legal moves of the list count: e2e3 does not
        // answer the check, Kf2 does.
        {"position fen 4k3/8/8/8/7q/8/4P3/4K3 w - - 0 1", "go depth 4 searchmoves e2e3 e1f1", {"e1f1"}},
        // No legal move in the list: all moves are searched.
        {"position fen 4k3/8/8/8/7q/8/4P3/4K3 w - - 0 1", "go depth 3 searchmoves e2e3", {"e1d1", "e1f1", "e1d2", "e2e3", "e1e2"}},
    };
    for (const Case& c : cases) {
        auto engine = Start();
        const std::string best = BestMove(Go(*engine, c.position, c.go));
        EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), best), c.allowed.end()) << c.go << " -> " << best;
    }
    // The check case: the answer is legal whatever was listed.
    auto pos = PositionFromFen("4k3/8/8/8/7q/8/4P3/4K3 w - - 0 1");
    auto engine = Start();
    const std::string best =
        BestMove(Go(*engine, "position fen 4k3/8/8/8/7q/8/4P3/4K3 w - - 0 1", "go depth 3 searchmoves e2e3"));
    const auto legal = LegalMoveTexts(pos.get());
    EXPECT_NE(std::find(legal.begin(), legal.end(), best), legal.end()) << best;
}

TEST_F(SearchE2E, LongSearchMoveListIsCut) {
    std::string go = "go depth 2 searchmoves";
    for (int i = 0; i < 700; ++i) go += i % 2 ? " g1f3" : " e2e4";
    auto engine = Start();
    const std::string best = BestMove(Go(*engine, "position startpos", go));
    EXPECT_TRUE(best == "e2e4" || best == "g1f3") << best;
}

// The most nodes any principal-variation line of the search reported.
uint64_t MostPvNodes(const std::vector<std::string>& lines) {
    uint64_t most = 0;
    const std::regex counts(R"(^info depth \d+ score .* nodes (\d+) )");
    for (const std::string& l : lines) {
        std::smatch m;
        if (std::regex_search(l, m, counts)) most = std::max<uint64_t>(most, std::stoull(m[1]));
    }
    return most;
}

TEST_F(SearchE2E, NodeLimitStopsAtThePollThatReachesIt) {
    // Without clocks a node limit is polled every min(nodes, 20000) nodes, so
    // nothing is reported past it; a larger limit lets the same search on.
    auto engine = Start();
    const auto limited = Go(*engine, "position startpos", "go nodes 5000");
    EXPECT_GT(MostPvNodes(limited), 0u);
    EXPECT_LE(MostPvNodes(limited), 5000u);
    const auto longer = Go(*engine, "position startpos", "go nodes 40000");
    EXPECT_GT(MostPvNodes(longer), 5000u);
    EXPECT_LE(MostPvNodes(longer), 40000u);
}

TEST_F(SearchE2E, OddLimitsStillAnswer) {
    const char* gos[] = {"go depth -3", "go nodes -1", "go movetime -20", "go nodes 1", "go depth",
                         "go wtime", "go mate 3 movetime 100", "go movestogo -5 wtime 1000 btime 1000",
                         "go wtime 99999999999 btime 99999999999 movetime 100"};
    auto engine = Start();
    for (const char* go : gos) {
        const int64_t sent = NowMs();
        const std::string best = BestMove(Go(*engine, "position startpos", go));
        EXPECT_NE(best, "0000") << go;
        EXPECT_LT(NowMs() - sent, 5000 * SLOW) << go;
    }
}

TEST_F(SearchE2E, BenchRunsUntilStop) {
    auto engine = Start();
    engine->Send("bench");
    bool found = false;
    engine->ReadUntil("bestmove", 500, &found);
    EXPECT_FALSE(found);
    engine->Send("stop");
    const auto lines = engine->ReadUntil("bestmove", ANSWER_MS, &found);
    ASSERT_TRUE(found);
    const std::string best = BestMove(lines);
    // The search's own answer, then the move once more on a line of its own.
    engine->Drain(300);
    EXPECT_EQ(engine->Pending(), "bestmove " + best + " \n");
}

TEST_F(SearchE2E, DeepAndWideSearchesStayInBounds) {
    struct Case {
        const char* fen;
        const char* go;
    } cases[] = {
        // Iterations past the ply limit: the search reaches ply 60 everywhere.
        {"8/8/8/4k3/8/8/4P3/4K3 w - - 0 1", "go depth 70"},
        // Long move lists at every ply, and capture chains that never end in
        // time: the hard limits hold even while the root moves are scored.
        {"qqqqkqqq/qqqqqqqq/8/8/8/8/QQQQQQQQ/QQQQKQQQ w - - 0 1", "go movetime 300"},
        {"qqqqkqqq/qqqqqqqq/8/8/8/8/QQQQQQQQ/QQQQKQQQ w - - 0 1", "go wtime 1000 btime 1000"},
        {"1k6/8/8/8/3Q4/8/8/1K1Q1Q1Q w - - 0 1", "go nodes 200000"},
    };
    for (const Case& c : cases) {
        auto engine = Start();
        auto pos = PositionFromFen(c.fen);
        const auto legal = LegalMoveTexts(pos.get());
        const std::string best = BestMove(Go(*engine, std::string("position fen ") + c.fen, c.go));
        EXPECT_NE(std::find(legal.begin(), legal.end(), best), legal.end()) << c.fen << " -> " << best;
    }
}

// ---------------------------------------------------------------------------
// Legality of every answer

struct Sweep {
    std::string position;  // the "position" command
    std::vector<std::string> legal;
};

Sweep FromFen(const std::string& fen) {
    auto pos = PositionFromFen(fen);
    return {"position fen " + fen, LegalMoveTexts(pos.get())};
}

// Positions of random games from the start position.
std::vector<Sweep> RandomGames(int count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Sweep> out;
    while (int(out.size()) < count) {
        auto pos = PositionFromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
        std::string command = "position startpos moves";
        const int plies = 1 + rng() % 120;
        bool alive = true;
        for (int p = 0; p < plies && alive; ++p) {
            const auto moves = LegalMoves(pos.get());
            if (moves.empty()) {
                alive = false;
                break;
            }
            const cMove m = moves[rng() % moves.size()];
            command += " " + MoveText(m);
            cUndo undo;
            cMoveMaker::MakeMove(pos.get(), m, &undo);
        }
        if (!alive) continue;
        out.push_back({command, LegalMoveTexts(pos.get())});
    }
    return out;
}

void CheckAnswersLegal(const std::vector<Sweep>& sweeps, const char* go, const char* program) {
    cEnginePipe engine(program);
    for (const Sweep& s : sweeps) {
        engine.Send(s.position);
        engine.Send(go);
        bool found = false;
        const auto lines = engine.ReadUntil("bestmove", ANSWER_MS, &found);
        ASSERT_TRUE(found) << s.position;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines.back(), m, BESTMOVE_RE)) << lines.back();
        const std::string best = m[1];
        if (s.legal.empty()) {
            EXPECT_EQ(best, "0000") << s.position;
        } else {
            EXPECT_NE(std::find(s.legal.begin(), s.legal.end(), best), s.legal.end())
                << s.position << " " << go << " -> " << best;
        }
    }
}

std::vector<Sweep> EpdSweeps() {
    std::vector<Sweep> sweeps;
    for (const char* file : {"perft.epd", "perft960.epd"}) {
        std::vector<std::string> fens;
        std::string error;
        EXPECT_TRUE(ReadEpdFens(file, &fens, &error)) << "missing test data: " << error;
        for (const std::string& fen : fens) sweeps.push_back(FromFen(fen));
    }
    return sweeps;
}

// Sampled under the sanitizers; the whole sweep runs in the release build.
TEST_F(SearchE2E, AnswersAreLegalSample) {
    auto sweeps = EpdSweeps();
    ASSERT_GT(sweeps.size(), 30u);
    std::vector<Sweep> sample;
    for (size_t i = 0; i < sweeps.size(); i += 4) sample.push_back(sweeps[i]);
    const auto games = RandomGames(12, 7);
    sample.insert(sample.end(), games.begin(), games.end());
    CheckAnswersLegal(sample, "go nodes 5000", TOVREK_ENGINE);
    CheckAnswersLegal(sample, "go movetime 50", TOVREK_ENGINE);
}

TEST_F(SearchE2E, AnswersAreLegalFullSweep) {
    auto sweeps = EpdSweeps();
    const auto games = RandomGames(300, 2024);
    sweeps.insert(sweeps.end(), games.begin(), games.end());
    CheckAnswersLegal(sweeps, "go nodes 5000", TOVREK_ENGINE);
    CheckAnswersLegal(sweeps, "go movetime 50", TOVREK_ENGINE);
    CheckAnswersLegal(sweeps, "go nodes 5000", TOVREK_ENGINE_OPTIMIZED);
}

}  // namespace
