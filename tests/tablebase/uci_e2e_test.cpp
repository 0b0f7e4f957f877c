// End to end through the real programs: with NalimovPath on the fixture
// tables the search scores a tablebase position from the tables and counts
// tablebase hits; without tables it does neither.
#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

#include "board/board.h"
#include "tests/board/board_test_util.h"
#include "tests/support/engine_pipe.h"
#include "tests/tablebase/test_support.h"

using namespace tbtest;
using tbfixture::cFixturePosition;

namespace {

struct cCase {
    const char* fen;
    cFixturePosition position;  // the same position for the in-process probe
};

// Pawns that block each other; the side to move wins the enemy pawn.
const cCase CASES[] = {
    {"8/8/8/2Kp4/3P4/8/8/k7 w - - 0 1", {34, 0, {{0, 1, 27}, {1, 1, 35}}, 0}},
    {"K7/8/8/3p4/2kP4/8/8/8 b - - 0 1", {56, 26, {{0, 1, 27}, {1, 1, 35}}, 1}},
};

// "score mate N" as the engine prints it for a score from the root's view.
int32_t MateNumber(int32_t score) {
    return score > 0 ? (30000 - score + 1) / 2 : -(30000 + score) / 2;
}

struct cSearchResult {
    std::string lastPv;      // the last "info depth ... pv" line
    int64_t tbhits = -1;     // from the last "info nodes ... tbhits" line
};

cSearchResult Search(cEnginePipe& engine, const std::string& go) {
    engine.Send(go);
    bool found = false;
    const std::vector<std::string> lines = engine.ReadUntil("bestmove", 20000, &found);
    EXPECT_TRUE(found) << go;
    cSearchResult r;
    for (const std::string& line : lines) {
        if (line.rfind("info depth", 0) == 0 && line.find(" pv ") != std::string::npos)
            r.lastPv = line;
        const size_t at = line.find(" tbhits ");
        if (line.rfind("info nodes", 0) == 0 && at != std::string::npos)
            r.tbhits = std::atoll(line.c_str() + at + 8);
    }
    return r;
}

void StartSession(cEnginePipe& engine, const std::string& path, const char* fen) {
    engine.Send("uci");
    bool found = false;
    engine.ReadUntil("uciok", 5000, &found);
    ASSERT_TRUE(found);
    engine.Send("setoption name NalimovPath value " + path);
    engine.Send(std::string("position fen ") + fen);
}

std::vector<std::string> Programs() {
    return {TOVREK_ENGINE, TOVREK_ENGINE_OPTIMIZED};
}

}  // namespace

TEST(TablebaseUci, ScoresFromTheTablesAndCountsHits) {
    ASSERT_EQ(InitOn(FixtureDir(), 4), 4);  // the in-process probe reads the same tables
    for (const std::string& program : Programs()) {
        for (const cCase& c : CASES) {
            cEnginePipe engine(program);
            StartSession(engine, FixtureDir(), c.fen);
            const cSearchResult r = Search(engine, "go depth 4");
            ASSERT_NE(r.lastPv.find("info depth 4 score mate "), std::string::npos)
                << program << " " << c.fen << "\n" << r.lastPv;

            // Scores probed below the root count from the root, so the number
            // is the table's own mate distance of the root position.
            const cProbeInput in = ProbeInputOf(c.position);
            int32_t rootScore = 0;
            ASSERT_TRUE(nalimov.ProbeSquares(in.counts, in.white, in.black, in.side, &rootScore));
            EXPECT_GT(rootScore, 0) << r.lastPv;  // the side to move wins
            const std::string expected = "score mate " + std::to_string(MateNumber(rootScore)) + " ";
            EXPECT_NE(r.lastPv.find(expected), std::string::npos)
                << program << " " << c.fen << "\n" << r.lastPv << "\nexpected " << expected;

            // The hit count shows in the periodic line, printed after a second.
            const cSearchResult timed = Search(engine, "go movetime 1300");
            EXPECT_GT(timed.tbhits, 0) << program << " " << c.fen;
            engine.Send("quit");
            EXPECT_EQ(engine.WaitExit(5000), 0);
        }
    }
}

TEST(TablebaseUci, FiveAndSixPieceTablesScoreTheMovesIntoTheirWrittenEntries) {
    // A table of exactly its class's size, sparse, with a few entries written:
    // those of the positions after the chosen move and each reply to it, a
    // win for the side then to move. Every other entry reads as a draw, so the
    // search plays the chosen move with the written score. (The evaluation
    // hands a position over to the tables only when little material is left
    // and one side leads by more than a minor piece, hence these classes.)
    struct cBig {
        const char* fen;
        const char* move;
        const char* table;
        uint32_t id, men;
        uint32_t winIn;
    };
    const cBig cases[] = {
        {"1n2k3/R7/8/8/8/8/7P/6K1 w - - 0 1", "g1f1", "krpkn.nbw", 67, 5, 9},
        {"2b4k/8/6n1/8/8/4K3/R7/1R6 w - - 0 1", "b1c1", "krrkbn.nbw", 156, 6, 7},
    };
    for (const cBig& c : cases) {
        cTempDir dir("uci-big");
        const std::string file = dir.File(c.table);
        WriteSparseFile(file, tbClasses[c.id].positions[0]);
        ASSERT_EQ(InitOn(dir.Path()), int32_t(c.men));

        // The entries of the positions two plies on, along the chosen move.
        static cPosition pos;
        ASSERT_TRUE(boardtest::SetUp(&pos, c.fen));
        cMove chosen = NULL_MOVE;
        for (cMove m : boardtest::LegalMoves(&pos))
            if (boardtest::MoveText(m) == c.move) chosen = m;
        ASSERT_NE(chosen, NULL_MOVE) << c.move;
        cUndo undo;
        cMoveMaker::MakeMove(&pos, chosen, &undo);
        std::vector<uint32_t> written;
        uint32_t highest = 0;
        for (cMove reply : boardtest::LegalMoves(&pos)) {
            cUndo back;
            cMoveMaker::MakeMove(&pos, reply, &back);
            cTbEntry entry;
            ASSERT_TRUE(cNalimov::LocatePosition(&pos, &entry)) << boardtest::MoveText(reply);
            ASSERT_EQ(entry.id, c.id);
            ASSERT_EQ(entry.tableSlot, 0u);
            PokeFile(file, entry.index, {tbfixture::WinByte(c.winIn)});
            written.push_back(entry.index);
            highest = std::max(highest, entry.index);
            cMoveMaker::UnmakeMove(&pos, reply, &back);
        }
        ASSERT_FALSE(written.empty());
        if (c.men == 6) {
            EXPECT_GT(highest, 0x80000000u);  // file offsets past 2^31
        }

        // Read back in process: the written value, and a draw beside it.
        InitOn(dir.Path());
        const int32_t leafScore = [&] {
            cMove reply = boardtest::LegalMoves(&pos)[0];
            cUndo back;
            cMoveMaker::MakeMove(&pos, reply, &back);
            int32_t score = 0;
            EXPECT_TRUE(nalimov.Probe(&pos, &score));
            cMoveMaker::UnmakeMove(&pos, reply, &back);
            return score;
        }();
        EXPECT_GT(leafScore, 0);
        // The written entries lie one move below the root: the root's mate is one move longer.
        EXPECT_EQ(MateNumber(leafScore), int32_t(c.winIn));
        const std::string expected = "score mate " + std::to_string(c.winIn + 1) + " ";

        for (const std::string& program : Programs()) {
            cEnginePipe engine(program);
            StartSession(engine, dir.Path(), c.fen);
            const cSearchResult r = Search(engine, "go depth 1");
            EXPECT_NE(r.lastPv.find(expected), std::string::npos) << program << " " << c.fen << "\n" << r.lastPv;
            EXPECT_NE(r.lastPv.find(std::string(" pv ") + c.move), std::string::npos) << r.lastPv;
            // The hit count shows in the periodic line, printed after a second.
            const cSearchResult timed = Search(engine, "go movetime 1300");
            EXPECT_GT(timed.tbhits, 0) << program << " " << c.fen;
            engine.Send("quit");
            EXPECT_EQ(engine.WaitExit(5000), 0);
        }
    }
}

TEST(TablebaseUci, WithoutTablesNoMateAndNoHits) {
    cTempDir empty("uci-none");
    for (const cCase& c : CASES) {
        cEnginePipe engine(TOVREK_ENGINE);
        StartSession(engine, empty.Path(), c.fen);
        const cSearchResult r = Search(engine, "go depth 4");
        EXPECT_EQ(r.lastPv.find("score mate"), std::string::npos) << r.lastPv;
        EXPECT_NE(r.lastPv.find("info depth 4 score cp "), std::string::npos) << r.lastPv;
        const cSearchResult timed = Search(engine, "go movetime 1300");
        EXPECT_EQ(timed.tbhits, 0) << c.fen;
        engine.Send("quit");
        EXPECT_EQ(engine.WaitExit(5000), 0);
    }
}

TEST(TablebaseUci, AMalformedTableEndsTheProgramAtGoWithItsMessage) {
    // The registration runs at "go": the message comes on standard output
    // byte for byte, no search starts and the process ends with code 1.
    cTempDir dir("uci-fatal");
    const std::vector<uint8_t>& kpk = FixtureBytes("kpk", 0);
    WriteFile(dir.File("kpk.nbw"), std::vector<uint8_t>(kpk.begin(), kpk.end() - 1));
    for (const std::string& program : Programs()) {
        cEnginePipe engine(program);
        StartSession(engine, dir.Path(), CASES[0].fen);
        engine.Send("isready");
        bool ready = false;
        engine.ReadUntil("readyok", 5000, &ready);
        ASSERT_TRUE(ready) << program;
        engine.Send("go depth 4");
        EXPECT_EQ(engine.WaitExit(10000), 1) << program;
        engine.Drain(200);
        std::string rest;
        while (const std::optional<std::string> line = engine.ReadLine(200)) rest += *line + "\n";
        rest += engine.Pending();
        EXPECT_EQ(rest, dir.File("kpk.nbw") + " corrupto\n") << program;
    }
}
