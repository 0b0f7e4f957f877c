// End to end through the real programs: with NalimovPath on the fixture
// tables the search scores a tablebase position from the tables and counts
// tablebase hits; without tables it does neither.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>

#include <gtest/gtest.h>

#include "board/board.h"
#include "tests/board/board_test_util.h"
#include "tests/support/engine_pipe.h"
#include "tests/tablebase/test_support.h"
#include "tests/tablebase/uci_search.h"

using namespace tbtest;
using namespace tbuci;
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

// The "info string" lines that one search answers with.
std::vector<std::string> SaidBySearch(cEnginePipe& engine, const std::string& go) {
    return Search(engine, go).said;
}

void StartSession(cEnginePipe& engine, const std::string& path, const char* fen) {
    engine.Send("uci");
    bool found = false;
    engine.ReadUntil("uciok", 5000, &found);
    ASSERT_TRUE(found);
    engine.Send("setoption name NalimovPath value " + path);
    engine.Send(std::string("position fen ") + fen);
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

TEST(TablebaseUci, BadTablesAreNamedOnceAndTheEnginePlaysOn) {
    // A truncated raw table and a corrupt compressed table beside good ones.
    // Neither ends the program (a fatal exit at "go" would lose every game
    // as a crash): both files are named once, left out, and the good tables
    // beside them are still probed, "go" after "go". The folder is named
    // four times in the list (the engine runs in it) and is scanned once: one
    // count line, of 10. (The list is shorter than 128 characters, so a
    // string option cut there would still hold it whole.)
    cTempDir dir("uci-bad");
    for (const std::string& name : tbfixture::FixtureClassNames()) {
        AddFixture(dir, name + ".nbw");
        AddFixture(dir, name + ".nbb");
    }
    const std::vector<uint8_t>& kpk = FixtureBytes("kpk", 0);
    WriteFile(dir.File("kpk.nbw"), std::vector<uint8_t>(kpk.begin(), kpk.end() - 1));
    ASSERT_EQ(unlink(dir.File("kbk.nbw").c_str()), 0);
    std::vector<uint8_t> emd = StoredEmdFile(FixtureBytes("kbk", 0));
    emd[68] ^= 0x55;  // only the header CRC notices
    WriteFile(dir.File("kbk.nbw.emd"), emd);
    LeaveFilesAlone();
    const std::string missing = "missing";
    const std::string list = dir.Path() + ";" + dir.Path() + "/;" + missing + ",.;./;" + missing;
    ASSERT_LT(list.size(), 128u);
    const std::vector<std::string> named = {
        "info string " + dir.File("kpk.nbw") + " corrupto",
        "info string Imposible leer el archivo " + dir.File("kbk.nbw.emd") + " - Archivo corrupto",
        "info string 10 tablebase files in " + dir.Path(),
        "info string tablebase folder " + missing + " not found",
    };
    for (const std::string& program : Programs()) {
        cEnginePipe engine(program, dir.Path());
        StartSession(engine, list, CASES[0].fen);
        std::vector<std::string> said;
        bool mate = false;
        int64_t tbhits = -1;
        for (const char* go : {"go depth 4", "go depth 4", "go movetime 1300", "go depth 2"}) {
            engine.Send(go);
            bool found = false;
            const std::vector<std::string> lines = engine.ReadUntil("bestmove", 20000, &found);
            ASSERT_TRUE(found) << program << " " << go;
            for (const std::string& line : lines) {
                if (line.rfind("info string ", 0) == 0) said.push_back(line);
                if (line.rfind("info depth 4 score mate ", 0) == 0) mate = true;
                const size_t at = line.find(" tbhits ");
                if (line.rfind("info nodes", 0) == 0 && at != std::string::npos)
                    tbhits = std::atoll(line.c_str() + at + 8);
            }
        }
        EXPECT_EQ(said, named) << program;
        EXPECT_TRUE(mate) << program;  // the kpkp table beside the bad files
        EXPECT_GT(tbhits, 0) << program;

        // Mended, the table is counted and nothing else is said again.
        CopyFile(FixtureDir() + "/kpk.nbw", dir.File("kpk.nbw"));
        EXPECT_EQ(SaidBySearch(engine, "go depth 2"),
                  std::vector<std::string>{"info string 11 tablebase files in " + dir.Path()});
        engine.Send("quit");
        EXPECT_EQ(engine.WaitExit(5000), 0) << program;
        // Broken again for the next program.
        WriteFile(dir.File("kpk.nbw"), std::vector<uint8_t>(kpk.begin(), kpk.end() - 1));
        LeaveFilesAlone();
    }
}

namespace {

// The "info string" lines of a session's output.
std::vector<std::string> InfoStrings(const std::string& output) {
    std::vector<std::string> said;
    for (size_t start = 0; start < output.size();) {
        size_t stop = output.find('\n', start);
        if (stop == std::string::npos) stop = output.size();
        const std::string line = output.substr(start, stop - start);
        if (line.rfind("info string ", 0) == 0) said.push_back(line);
        start = stop + 1;
    }
    return said;
}

}  // namespace

// A folder of good tables and one of truncated tables with one good file,
// listed in either order: each folder's line counts its usable files only,
// and each bad file is named once, wherever it stands. Switching the order
// says the folder lines again (another list) but names no file again.
TEST(TablebaseUci, EveryFolderCountsOnlyItsUsableFilesInEitherOrder) {
    cTempDir good("uci-good"), trunc("uci-trunc");
    for (const std::string& name : tbfixture::FixtureClassNames()) {
        AddFixture(good, name + ".nbw");
        AddFixture(good, name + ".nbb");
    }
    // kqk, krk and kbk with both sides to move, knk.nbw: broken; knk.nbb good.
    std::vector<std::string> named;
    for (const char* name : {"knk", "kbk", "krk", "kqk"}) {  // in the order the classes are scanned
        for (uint32_t slot = 0; slot < 2; ++slot) {
            const std::string file = trunc.File(std::string(name) + (slot == 0 ? ".nbw" : ".nbb"));
            const std::vector<uint8_t>& bytes = FixtureBytes(name, slot);
            if (std::string(name) == "knk" && slot == 1) {
                WriteFile(file, bytes);
                continue;
            }
            WriteFile(file, std::vector<uint8_t>(bytes.begin(), bytes.end() - 1));
            named.push_back("info string " + file + " corrupto");
        }
    }
    ASSERT_EQ(named.size(), 7u);
    LeaveFilesAlone();
    const std::string goodLine = "info string 12 tablebase files in " + good.Path();
    const std::string truncLine = "info string 1 tablebase file in " + trunc.Path();
    const std::string goodFirst = good.Path() + ";" + trunc.Path();
    const std::string truncFirst = trunc.Path() + ";" + good.Path();
    const auto Said = [](cEnginePipe& engine, const std::string& list) {
        if (!list.empty()) engine.Send("setoption name NalimovPath value " + list);
        return SaidBySearch(engine, "go depth 2");
    };
    const auto With = [](std::vector<std::string> lines, std::initializer_list<std::string> more) {
        lines.insert(lines.end(), more);
        return lines;
    };
    for (const std::string& program : Programs()) {
        SCOPED_TRACE(program);
        for (const bool goodComesFirst : {true, false}) {
            cEnginePipe engine(program);
            engine.Send("position fen " + std::string(CASES[0].fen));
            const std::string list = goodComesFirst ? goodFirst : truncFirst;
            EXPECT_EQ(Said(engine, list),
                      With(named, {goodComesFirst ? goodLine : truncLine, goodComesFirst ? truncLine : goodLine}));
            EXPECT_EQ(Said(engine, ""), std::vector<std::string>{});
            const std::string other = goodComesFirst ? truncFirst : goodFirst;
            EXPECT_EQ(Said(engine, other), (goodComesFirst ? std::vector<std::string>{truncLine, goodLine}
                                                           : std::vector<std::string>{goodLine, truncLine}));
            engine.Send("quit");
            EXPECT_EQ(engine.WaitExit(5000), 0);
        }
    }
}

// The tables in use change between two searches of the same kpk position:
// another NalimovPath, tables copied into a listed folder, tables dropped from
// the list or deleted. With no "ucinewgame" and no "Clear Hash" in between,
// the second search scores what a fresh engine with the new tables scores:
// nothing evaluated or searched with the old tables is used.
TEST(TablebaseUci, AChangeOfTablesReachesTheNextSearch) {
    const char* fen = "8/8/8/4k3/8/8/3PK3/8 w - - 0 1";
    struct cChange {
        const char* what;
        bool tablesBefore;  // the folder of the first list holds kpk
        bool otherList;     // the second search runs on the other folder
        // Done between the searches, on the first folder.
        std::function<void(const cTempDir&)> files;
    };
    const auto copyIn = [](const cTempDir& d) {
        AddFixture(d, "kpk.nbw");
        AddFixture(d, "kpk.nbb");
    };
    const auto remove = [](const cTempDir& d) {
        for (const char* name : {"kpk.nbw", "kpk.nbb"}) ASSERT_EQ(unlink(d.File(name).c_str()), 0);
    };
    const cChange changes[] = {
        {"NalimovPath set to a folder of tables", false, true, [](const cTempDir&) {}},
        {"tables copied into the listed folder", false, false, copyIn},
        {"NalimovPath set to a folder without tables", true, true, [](const cTempDir&) {}},
        {"tables deleted from the listed folder", true, false, remove},
    };
    const auto Score = [&](cEnginePipe& engine, const std::string& list) {
        if (!list.empty()) engine.Send("setoption name NalimovPath value " + list);
        engine.Send(std::string("position fen ") + fen);
        return LastScore(Search(engine, "go depth 10"));
    };
    for (const std::string& program : Programs()) {
        for (const cChange& c : changes) {
            SCOPED_TRACE(program + ": " + c.what);
            cTempDir first("uci-first"), other("uci-other");
            if (c.tablesBefore)
                copyIn(first);
            else
                copyIn(other);
            cEnginePipe engine(program);
            engine.Send("uci");
            const std::string before = Score(engine, first.Path());
            c.files(first);
            const std::string& after = c.otherList ? other.Path() : first.Path();
            const std::string changed = Score(engine, c.otherList ? after : "");
            engine.Send("quit");
            EXPECT_EQ(engine.WaitExit(5000), 0);

            cEnginePipe fresh(program);
            fresh.Send("uci");
            const std::string expected = Score(fresh, after);
            fresh.Send("quit");
            EXPECT_EQ(fresh.WaitExit(5000), 0);
            // The tables make a difference here: mate with them, a pawn up without.
            EXPECT_NE(before, expected);
            EXPECT_EQ(expected.rfind(c.tablesBefore ? "score cp " : "score mate ", 0), 0u) << expected;
            EXPECT_EQ(changed, expected);
        }
    }
}

// A socket under a table's name exists but cannot be opened, by root either:
// it is named once with the system's reason and left out of the count.
TEST(TablebaseUci, AFileThatCannotBeOpenedIsNamedOnceAndNotCounted) {
    cTempDir dir("uci-socket");
    AddFixture(dir, "kpk.nbw");
    AddFixture(dir, "kpk.nbb");
    MakeSocketFile(dir.File("kqk.nbw"));
    const std::vector<std::string> expected = {
        "info string Imposible leer el archivo " + dir.File("kqk.nbw") + " - " + strerror(ENXIO),
        "info string 2 tablebase files in " + dir.Path(),
    };
    for (const std::string& program : Programs()) {
        cEnginePipe engine(program);
        StartSession(engine, dir.Path(), "8/8/8/4k3/8/8/3PK3/8 w - - 0 1");
        std::vector<std::string> said = SaidBySearch(engine, "go depth 2");
        const std::vector<std::string> again = SaidBySearch(engine, "go depth 2");
        said.insert(said.end(), again.begin(), again.end());
        EXPECT_EQ(said, expected) << program;
        engine.Send("quit");
        EXPECT_EQ(engine.WaitExit(5000), 0) << program;
    }
}

// Compressed kpk tables that cannot serve a search, beside a good kqk table:
// cut short after their header (a download broken off), or whole with blocks
// that cannot be decoded. The cut files are named before the first search and
// never taken; the damaged ones are taken, dropped by the first search that
// reads them, then named once by the next "go" and left out. The tables in
// use change once at most, so the session scores and counts nodes as a
// session with no kpk table does: from the first search for the cut files,
// and for the damaged ones from the second, which starts with the one clear
// as that session's first does. A clear at every move would make every
// search count the nodes of a first one.
TEST(TablebaseUci, ACutOrDamagedTableIsNamedAndCostsOneClearAtMost) {
    const char* fen = "8/8/8/4k3/8/8/3PK3/8 w - - 0 1";
    struct cCase {
        const char* what;
        std::function<std::vector<uint8_t>(uint32_t slot)> bytes;
        int firstLikeReference;  // the search that is the reference session's first
        int namedAt;             // the search whose "info string" lines name the files
        std::string fault;       // after the file's name
    };
    const cCase cases[] = {
        {"cut short after the header",
         [](uint32_t slot) {
             const std::vector<uint8_t> whole = StoredEmdFile(FixtureBytes("kpk", slot));
             return std::vector<uint8_t>(whole.begin(), whole.begin() + 6000);
         },
         0, 0, " - Error de lectura"},
        {"blocks that cannot be decoded", [](uint32_t slot) { return UnreadableEmdFile(FixtureBytes("kpk", slot)); },
         1, 1, " - No se ha podido cargar el bloque "},
    };
    const auto Session = [&](const std::string& program, const std::string& folder) {
        cEnginePipe engine(program);
        StartSession(engine, folder, fen);
        std::vector<cSearchResult> searches;
        for (int i = 0; i < 4; ++i) searches.push_back(Search(engine, "go depth 10"));
        engine.Send("quit");
        EXPECT_EQ(engine.WaitExit(5000), 0) << program;
        return searches;
    };
    cTempDir reference("uci-nokpk");
    AddFixture(reference, "kqk.nbw");
    std::vector<std::unique_ptr<cTempDir>> dirs;
    for (const cCase& c : cases) {
        dirs.push_back(std::make_unique<cTempDir>("uci-broken"));
        AddFixture(*dirs.back(), "kqk.nbw");
        for (uint32_t slot = 0; slot < 2; ++slot)
            WriteFile(dirs.back()->File(slot == 0 ? "kpk.nbw.emd" : "kpk.nbb.emd"), c.bytes(slot));
    }
    // The files are older than the grain of file times (two seconds) when the
    // sessions start, as a user's are: a block that fails in a file changed
    // sooner before its check may be a write its times do not show yet.
    LeaveFilesAlone();
    for (const std::string& program : Programs()) {
        const std::vector<cSearchResult> expected = Session(program, reference.Path());
        for (size_t n = 0; n < std::size(cases); ++n) {
            const cCase& c = cases[n];
            const cTempDir& dir = *dirs[n];
            SCOPED_TRACE(program + ": " + c.what);
            const std::vector<cSearchResult> session = Session(program, dir.Path());
            for (int i = 0; i < 4; ++i) {
                std::vector<std::string> said = session[size_t(i)].said;
                if (i == c.namedAt) {
                    // The block named is the first the search read: any one.
                    ASSERT_EQ(said.size(), 3u) << i;
                    for (size_t f = 0; f < 2; ++f) {
                        const std::string head = "info string Imposible leer el archivo " +
                                                 dir.File(f == 0 ? "kpk.nbw.emd" : "kpk.nbb.emd") + c.fault;
                        EXPECT_EQ(said[f].rfind(head, 0), 0u) << said[f];
                    }
                    EXPECT_EQ(said[2], "info string 1 tablebase file in " + dir.Path());
                } else if (i == 0) {
                    EXPECT_EQ(said, std::vector<std::string>{"info string 3 tablebase files in " + dir.Path()});
                } else {
                    EXPECT_TRUE(said.empty()) << said[0];
                }
                if (i >= c.firstLikeReference) {
                    EXPECT_EQ(ScoreAndNodes(session[size_t(i)]),
                              ScoreAndNodes(expected[size_t(i - c.firstLikeReference)]))
                        << "search " << i + 1;
                }
            }
        }
    }
}

namespace {

// What a user can do to a table file between two searches: the next "go"
// must take the file as it is then, whatever it held before.
struct cFileChange {
    const char* what;
    std::function<void(const std::string& path, size_t size)> change;
};

const cFileChange FILE_CHANGES[] = {
    {"rewritten in place with draws", [](const std::string& p, size_t size) { WriteSparseFile(p, size); }},
    {"replaced by a file of draws",
     [](const std::string& p, size_t size) {
         WriteSparseFile(p + ".new", size);
         ASSERT_EQ(rename((p + ".new").c_str(), p.c_str()), 0);
     }},
    {"touched",
     [](const std::string& p, size_t) {
         const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
         ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
     }},
    {"cut short", [](const std::string& p, size_t size) { ASSERT_EQ(truncate(p.c_str(), off_t(size / 2)), 0); }},
};

}  // namespace

// The kpk tables change after a search read them, or after the list was set
// and before any search: the next search scores and counts nodes as a fresh
// engine given the files as they are then. With draws in place of the
// fixture's wins, a block kept from the old file would score a mate.
TEST(TablebaseUci, AChangedTableFileIsReadAgainAndNoBlockOfTheOldOneIsUsed) {
    const char* fen = "8/8/8/4k3/8/8/3PK3/8 w - - 0 1";
    const auto ChangeKpk = [](const cTempDir& dir, const cFileChange& c) {
        for (uint32_t slot = 0; slot < 2; ++slot)
            c.change(dir.File(slot == 0 ? "kpk.nbw" : "kpk.nbb"), FixtureBytes("kpk", slot).size());
    };
    const auto Ready = [](cEnginePipe& engine) {
        engine.Send("isready");
        bool found = false;
        engine.ReadUntil("readyok", 20000, &found);
        EXPECT_TRUE(found);
    };
    for (const std::string& program : Programs()) {
        for (const cFileChange& c : FILE_CHANGES) {
            for (const bool searchedBefore : {true, false}) {
                SCOPED_TRACE(program + ": " + c.what + (searchedBefore ? " after a search" : " before any search"));
                cTempDir dir("uci-change");
                AddFixture(dir, "kpk.nbw");
                AddFixture(dir, "kpk.nbb");
                cEnginePipe engine(program);
                StartSession(engine, dir.Path(), fen);
                Ready(engine);
                std::string before;
                if (searchedBefore) before = ScoreAndNodes(Search(engine, "go depth 10"));
                ChangeKpk(dir, c);
                const std::string after = ScoreAndNodes(Search(engine, "go depth 10"));
                engine.Send("quit");
                EXPECT_EQ(engine.WaitExit(5000), 0);

                cEnginePipe fresh(program);
                StartSession(fresh, dir.Path(), fen);
                const std::string expected = ScoreAndNodes(Search(fresh, "go depth 10"));
                fresh.Send("quit");
                EXPECT_EQ(fresh.WaitExit(5000), 0);
                EXPECT_EQ(after, expected);
                if (searchedBefore && std::string(c.what) != "touched") {
                    EXPECT_NE(before, expected);
                }
            }
        }
    }
}

// The tables are looked for when NalimovPath is set: the folder lines and the
// bad files come before the "readyok" that follows, once; the searches after
// say nothing of the files that stay as they were, and a list set again to
// the same folders says nothing new either.
TEST(TablebaseUci, TheTablesAreReadWhenTheListIsSetAndSaidOfOnce) {
    cTempDir good("uci-set"), bad("uci-set-bad");
    AddFixture(good, "kpk.nbw");
    AddFixture(good, "kpk.nbb");
    WriteFile(bad.File("kqk.nbw"), {1, 2, 3});
    LeaveFilesAlone();
    const std::string list = good.Path() + ";" + bad.Path();
    const std::vector<std::string> lines = {
        "info string " + bad.File("kqk.nbw") + " corrupto",
        "info string 2 tablebase files in " + good.Path(),
        "info string no tablebase files in " + bad.Path(),
    };
    for (const std::string& program : Programs()) {
        SCOPED_TRACE(program);
        cEnginePipe engine(program);
        StartSession(engine, list, "8/8/8/4k3/8/8/3PK3/8 w - - 0 1");
        engine.Send("isready");
        bool found = false;
        std::vector<std::string> ready = engine.ReadUntil("readyok", 20000, &found);
        ASSERT_TRUE(found);
        ready.pop_back();
        EXPECT_EQ(ready, lines);
        for (int i = 0; i < 2; ++i) {
            const cSearchResult r = Search(engine, "go depth 6");
            EXPECT_TRUE(r.said.empty()) << r.said[0];
            EXPECT_EQ(LastScore(r).rfind("score mate ", 0), 0u) << LastScore(r);
        }
        engine.Send("setoption name NalimovPath value " + list);
        engine.Send("isready");
        ready = engine.ReadUntil("readyok", 20000, &found);
        EXPECT_EQ(ready, std::vector<std::string>{"readyok"});
        engine.Send("quit");
        EXPECT_EQ(engine.WaitExit(5000), 0);
    }
}

// A NalimovCache larger than the engine may have (here under an address-space
// limit) turns the tables off: said once, with the size, while that size is
// set. A size that fits turns them on again, and the next search scores and
// counts nodes as a fresh engine with that size does: nothing searched
// without the tables is kept.
TEST(TablebaseUci, ACacheThatCannotBeHadIsNamedAndASizeThatFitsTakesTheTablesBack) {
#if defined(TOVREK_SANITIZED)
    GTEST_SKIP() << "the address-space limit clashes with the sanitizer's shadow memory";
#else
    const char* fen = "8/8/8/4k3/8/8/3PK3/8 w - - 0 1";
    cTempDir dir("uci-cache");
    AddFixture(dir, "kpk.nbw");
    AddFixture(dir, "kpk.nbb");
    // Some 90 MB of the engine's own, a 64 MB hash among them: 150 MB leaves
    // room for a small cache and none for a large one.
    const auto limited = [] {
        const rlim_t bytes = rlim_t(150) << 20;
        const struct rlimit limit = {bytes, bytes};
        return setrlimit(RLIMIT_AS, &limit) == 0;
    };
    struct cCase {
        int tooBig, fits;
    };
    const cCase cases[] = {{128, 4}, {100, 1}};
    for (const std::string& program : Programs()) {
        for (const cCase& c : cases) {
            SCOPED_TRACE(program + ": " + std::to_string(c.tooBig) + " MB, then " + std::to_string(c.fits));
            cEnginePipe engine(program, "", limited);
            StartSession(engine, dir.Path(), fen);
            engine.Send("setoption name NalimovCache value " + std::to_string(c.tooBig));
            const cSearchResult off = Search(engine, "go depth 10");
            EXPECT_EQ(off.said, (std::vector<std::string>{
                                    "info string 2 tablebase files in " + dir.Path(),
                                    "info string NalimovCache " + std::to_string(c.tooBig) +
                                        " MB cannot be allocated: the tablebases are not used until a smaller "
                                        "NalimovCache is set"}));
            EXPECT_EQ(LastScore(off).rfind("score cp ", 0), 0u) << off.lastPv;
            EXPECT_TRUE(SaidBySearch(engine, "go depth 10").empty());
            engine.Send("setoption name NalimovCache value " + std::to_string(c.fits));
            const cSearchResult on = Search(engine, "go depth 10");
            EXPECT_TRUE(on.said.empty()) << on.said[0];
            engine.Send("quit");
            EXPECT_EQ(engine.WaitExit(5000), 0);

            cEnginePipe fresh(program, "", limited);
            StartSession(fresh, dir.Path(), fen);
            fresh.Send("setoption name NalimovCache value " + std::to_string(c.fits));
            const cSearchResult expected = Search(fresh, "go depth 10");
            fresh.Send("quit");
            EXPECT_EQ(fresh.WaitExit(5000), 0);
            EXPECT_EQ(LastScore(expected).rfind("score mate ", 0), 0u) << expected.lastPv;
            EXPECT_EQ(ScoreAndNodes(on), ScoreAndNodes(expected));
        }
    }
#endif
}

// Folders whose checks fail for another reason than "no such file": one the
// engine's user may not enter, with a folder inside it, and names that lead
// to themselves. Each line names the folder with the system's reason, once;
// once the cause is mended, the tables are counted.
TEST(TablebaseUci, AFolderThatCannotBeSearchedIsNamedWithTheReason) {
    cTempDir dir("uci-reasons");
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);  // open to all but for what a case locks
    const std::string locked = dir.File("locked"), loop = dir.File("loop"), looping = dir.File("looping");
    for (const std::string& folder : {locked, locked + "/sub", looping}) {
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        CopyFile(FixtureDir() + "/kqk.nbw", folder + "/kqk.nbw");
    }
    // Mode 0 keeps out every user but root; root runs the engine as "nobody".
    bool asNobody = false;
    if (geteuid() == 0) {
        const std::string engine = TOVREK_ENGINE;
        const cChildResult can = RunInChild([&] { _exit(LeaveRoot() && access(engine.c_str(), X_OK) == 0 ? 0 : 1); });
        if (can.exitCode != 0) GTEST_SKIP() << "root cannot run the engine here as another user";
        asNobody = true;
    }
    struct cCase {
        const char* what;
        std::string list;
        std::function<void()> make, mend;
        std::vector<std::string> said, mended;
    };
    const std::string denied = std::string(" cannot be searched - ") + strerror(EACCES);
    const std::string loops = strerror(ELOOP);
    const cCase cases[] = {
        {"a folder the engine may not enter, and one inside it", locked + "," + locked + "/sub",
         [&] { ASSERT_EQ(chmod(locked.c_str(), 0), 0); }, [&] { ASSERT_EQ(chmod(locked.c_str(), 0755), 0); },
         {"tablebase folder " + locked + denied, "tablebase folder " + locked + "/sub" + denied},
         {"1 tablebase file in " + locked, "1 tablebase file in " + locked + "/sub"}},
        {"a folder name that leads to itself", loop,
         [&] { ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0); },
         [&] {
             ASSERT_EQ(unlink(loop.c_str()), 0);
             ASSERT_EQ(mkdir(loop.c_str(), 0755), 0);
         },
         {"tablebase folder " + loop + " cannot be searched - " + loops}, {"no tablebase files in " + loop}},
        {"a table name that leads to itself", looping,
         [&] { ASSERT_EQ(symlink((looping + "/krk.nbw").c_str(), (looping + "/krk.nbw").c_str()), 0); },
         [&] { ASSERT_EQ(unlink((looping + "/krk.nbw").c_str()), 0); },
         {"1 tablebase file in " + looping + "; some names in it cannot be checked - " + loops},
         {"1 tablebase file in " + looping}},
    };
    const auto prefixed = [](const std::vector<std::string>& lines) {
        std::vector<std::string> said;
        for (const std::string& line : lines) said.push_back("info string " + line);
        return said;
    };
    for (const std::string& program : Programs()) {
        for (const cCase& c : cases) {
            SCOPED_TRACE(program + ": " + c.what);
            c.make();
            cEnginePipe engine(program, "", [&] { return !asNobody || LeaveRoot(); });
            StartSession(engine, c.list, "8/8/8/4k3/8/8/3PK3/8 w - - 0 1");
            EXPECT_EQ(SaidBySearch(engine, "go depth 1"), prefixed(c.said));
            EXPECT_TRUE(SaidBySearch(engine, "go depth 1").empty());  // said once
            c.mend();
            EXPECT_EQ(SaidBySearch(engine, "go depth 1"), prefixed(c.mended));
            engine.Send("quit");
            EXPECT_EQ(engine.WaitExit(5000), 0);
            if (c.list == loop) {
                ASSERT_EQ(rmdir(loop.c_str()), 0);
            }
        }
    }
}

TEST(TablebaseUci, TheDefaultPathSaysNothingAndASetPathIsSpokenOf) {
    cTempDir work("uci-work");
    for (const std::string& program : Programs()) {
        // The default of the listing is the one the tablebase code keeps quiet about.
        const cEngineRun listing = RunEngine(program, "uci\nquit\n", 10000, work.Path());
        EXPECT_NE(listing.output.find(std::string("option name NalimovPath type string default ") +
                                      TB_DEFAULT_PATH_LIST + " \n"),
                  std::string::npos)
            << listing.output;

        const cEngineRun quiet =
            RunEngine(program, "position startpos\ngo depth 1\ngo depth 1\nquit\n", 20000, work.Path());
        EXPECT_EQ(quiet.exitCode, 0);
        EXPECT_TRUE(InfoStrings(quiet.output).empty()) << quiet.output;

        // 127 empty names: the working directory, scanned once, said once.
        const cEngineRun empty = RunEngine(
            program,
            "setoption name NalimovPath value " + std::string(127, ';') +
                "\nposition startpos\ngo depth 1\ngo movetime 10\nquit\n",
            20000, work.Path());
        EXPECT_EQ(empty.exitCode, 0);
        EXPECT_EQ(InfoStrings(empty.output), std::vector<std::string>{"info string no tablebase files in ."})
            << empty.output;

        const std::string missing = work.Path() + "/no-such-folder";
        const cEngineRun wrong = RunEngine(
            program, "setoption name NalimovPath value " + missing + "\nposition startpos\ngo depth 1\ngo depth 1\nquit\n",
            20000, work.Path());
        EXPECT_EQ(wrong.exitCode, 0);
        EXPECT_EQ(InfoStrings(wrong.output),
                  std::vector<std::string>{"info string tablebase folder " + missing + " not found"})
            << wrong.output;
    }
}
