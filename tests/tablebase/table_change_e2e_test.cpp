// End to end through the real programs: compressed table files that change
// while a search reads them, and tables left out for want of memory that come
// back once memory is there again. The address-space limits stand for a GUI
// or a shell that caps the engine's memory.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tablebase/tablebase.h"
#include "tests/support/engine_pipe.h"
#include "tests/tablebase/test_support.h"
#include "tests/tablebase/uci_search.h"
#include "tests/tbcompress/emd_writer.h"

using namespace tbtest;
using namespace tbuci;

namespace {

void Start(cEnginePipe& engine) {
    engine.Send("uci");
    bool found = false;
    engine.ReadUntil("uciok", 10000, &found);
    ASSERT_TRUE(found);
}

// The lines the engine says before the "readyok" of an "isready" sent now.
std::vector<std::string> UntilReady(cEnginePipe& engine) {
    engine.Send("isready");
    bool found = false;
    std::vector<std::string> lines = engine.ReadUntil("readyok", 60000, &found);
    EXPECT_TRUE(found) << (lines.empty() ? std::string("no output") : lines.back());
    if (found) lines.pop_back();
    return lines;
}

std::string CountLine(size_t files, const std::string& dir) {
    return "info string " + std::to_string(files) + (files == 1 ? " tablebase file in " : " tablebase files in ") +
           dir;
}

}  // namespace

// ---------------------------------------------------------------------------
// Table files changed while a search reads them
// ---------------------------------------------------------------------------

namespace {

const char* const CHANGED_TABLES[] = {"kpk.nbw.emd", "kpk.nbb.emd", "kpkp.nbw.emd", "kpkp.nbb.emd"};

// A fixture table compressed, or the same with every solved entry made a
// draw: two good files of one class, whose blocks lie at other places.
std::vector<uint8_t> CompressedTable(const std::string& file, bool draws) {
    const std::string name = file.substr(0, file.find('.'));
    std::vector<uint8_t> bytes = FixtureBytes(name, file.find(".nbw") != std::string::npos ? 0 : 1);
    if (draws)
        for (uint8_t& b : bytes)
            if (b != tbfixture::NO_VALUE) b = 0;
    return emdtest::CompressToBytes(bytes);
}

// What a user can do to the tables while the engine searches, and what the
// next search must then say of them.
struct cLiveChange {
    const char* what;
    std::function<void(const std::string& path)> change;
    std::vector<std::string> changed;  // the files it changes
    // The lines the next "go" says, with the folder.
    std::function<std::vector<std::string>(const cTempDir& dir)> said;
};

const cLiveChange LIVE_CHANGES[] = {
    {"overwritten in place, as cp does",
     [](const std::string& p) { WriteFile(p, CompressedTable(p.substr(p.rfind('/') + 1), true)); },
     {"kpk.nbw.emd", "kpk.nbb.emd", "kpkp.nbw.emd", "kpkp.nbb.emd"},
     [](const cTempDir&) { return std::vector<std::string>{}; }},
    {"replaced by a new file renamed over it, as mv does",
     [](const std::string& p) {
         WriteFile(p + ".new", CompressedTable(p.substr(p.rfind('/') + 1), true));
         ASSERT_EQ(rename((p + ".new").c_str(), p.c_str()), 0);
     },
     {"kpk.nbw.emd", "kpk.nbb.emd", "kpkp.nbw.emd", "kpkp.nbb.emd"},
     [](const cTempDir&) { return std::vector<std::string>{}; }},
    {"cut short in place",
     [](const std::string& p) {
         std::ifstream in(p, std::ios::binary | std::ios::ate);
         const off_t size = off_t(in.tellg());
         ASSERT_EQ(truncate(p.c_str(), size / 2), 0);
     },
     {"kpkp.nbw.emd", "kpkp.nbb.emd"},
     [](const cTempDir& dir) {
         return std::vector<std::string>{
             "info string Imposible leer el archivo " + dir.File("kpkp.nbw.emd") + " - Error de lectura",
             "info string Imposible leer el archivo " + dir.File("kpkp.nbb.emd") + " - Error de lectura",
             CountLine(2, dir.Path())};
     }},
};

// The engine's answer to "go depth 12" on the position searched while the
// files changed, then, after "ucinewgame", on one whose blocked pawns have
// values in the solved kpkp tables (draws in the others): its node count
// tells whether a kpkp table was left out.
std::vector<cSearchResult> TwoGames(cEnginePipe& engine, const std::string& fen) {
    std::vector<cSearchResult> games;
    engine.Send("position fen " + fen);
    games.push_back(Search(engine, "go depth 12"));
    engine.Send("ucinewgame");
    engine.Send("position fen 8/8/8/2Kp4/3P4/8/8/k7 w - - 0 1");
    games.push_back(Search(engine, "go depth 12"));
    return games;
}

}  // namespace

// Compressed kpk and kpkp tables are changed on disk while "go infinite" reads
// them through a small block cache, so that blocks keep being read after the
// change: blocks read from the new bytes through the old file's block index
// cannot be read or decoded, and must not make the new (good) file count as
// damaged. After "stop" (and two seconds with the files left alone), the
// next searches take the files as they are then: they score and count nodes
// as a fresh engine started on those files does, and say only what that
// engine says of them (nothing for good files, the cut files named once). The pawns stand apart, so the search probes many kpkp entries (the
// fixture holds values for blocked pawns only; the other entries are still
// read from the file).
TEST(TablebaseTableChange, ATableChangedDuringASearchIsTakenAsItIsThen) {
    const std::string fen = "8/p5P1/6K1/8/8/2k5/8/8 w - - 0 1";
    for (const std::string& program : Programs()) {
        for (const cLiveChange& c : LIVE_CHANGES) {
            SCOPED_TRACE(program + ": " + c.what);
            cTempDir dir("tb-live");
            for (const char* file : CHANGED_TABLES) WriteFile(dir.File(file), CompressedTable(file, false));

            cEnginePipe engine(program);
            Start(engine);
            engine.Send("setoption name NalimovCache value 1");
            engine.Send("setoption name NalimovPath value " + dir.Path());
            ASSERT_EQ(UntilReady(engine), std::vector<std::string>{CountLine(4, dir.Path())});
            engine.Send("position fen " + fen);
            engine.Send("go infinite");
            // The files change as soon as the search runs, while it still
            // reads blocks it has not read before (or files it has not opened
            // yet), and the search goes on up to its periodic line, a second
            // in.
            bool found = false;
            std::vector<std::string> lines = engine.ReadUntil("info depth", 20000, &found);
            ASSERT_TRUE(found);
            for (const std::string& file : c.changed) c.change(dir.File(file));
            const std::vector<std::string> searched = engine.ReadUntil("info nodes", 20000, &found);
            ASSERT_TRUE(found);
            lines.insert(lines.end(), searched.begin(), searched.end());
            engine.Send("stop");
            bool stopped = false;
            const std::vector<std::string> rest = engine.ReadUntil("bestmove", 20000, &stopped);
            ASSERT_TRUE(stopped);
            lines.insert(lines.end(), rest.begin(), rest.end());
            // The next searches come once the files have been left alone for
            // the grain of their times, when what is wrong with a cut file is
            // said, as a fresh engine says it.
            LeaveFilesAlone();
            const std::vector<cSearchResult> after = TwoGames(engine, fen);
            engine.Send("quit");
            EXPECT_EQ(engine.WaitExit(5000), 0);

            for (const cSearchResult& r : after) lines.insert(lines.end(), r.said.begin(), r.said.end());
            for (const std::string& line : lines)
                EXPECT_EQ(line.find("No se ha podido cargar el bloque"), std::string::npos) << line;
            EXPECT_EQ(after[0].said, c.said(dir));
            EXPECT_EQ(after[1].said, std::vector<std::string>{});

            cEnginePipe fresh(program);
            Start(fresh);
            fresh.Send("setoption name NalimovCache value 1");
            fresh.Send("setoption name NalimovPath value " + dir.Path());
            const std::vector<std::string> freshSaid = UntilReady(fresh);
            const std::vector<cSearchResult> expected = TwoGames(fresh, fen);
            fresh.Send("quit");
            EXPECT_EQ(fresh.WaitExit(5000), 0);
            // The fresh engine counts every good file (and names the cut ones).
            if (c.said(dir).empty()) {
                EXPECT_EQ(freshSaid, std::vector<std::string>{CountLine(4, dir.Path())});
            } else {
                EXPECT_EQ(freshSaid, c.said(dir));
            }
            for (size_t i = 0; i < 2; ++i)
                EXPECT_EQ(ScoreAndNodes(after[i]), ScoreAndNodes(expected[i])) << "search " << i + 1;
        }
    }
}

// ---------------------------------------------------------------------------
// Tables refused for want of memory
// ---------------------------------------------------------------------------

namespace {

// A folder of the draw tables, both sides, of the largest five-man classes:
// files with big headers, not all of which fit a tight memory limit. The
// kpk position searched below never reads them.
struct cBigFolder {
    cTempDir dir{"tb-big"};
    std::vector<std::string> files;  // paths, in the order the engine scans them

    explicit cBigFolder(size_t classCount) {
        std::vector<uint32_t> ids;
        for (uint32_t id = 1; id <= TB_CLASS_COUNT; ++id)
            if (std::string(tbClasses[id].name).size() == 5 && (tbClasses[id].flags & TB_FLAG_SYMMETRIC) == 0)
                ids.push_back(id);
        std::stable_sort(ids.begin(), ids.end(), [](uint32_t a, uint32_t b) {
            return tbClasses[a].positions[0] > tbClasses[b].positions[0];
        });
        ids.resize(std::min(ids.size(), classCount));
        std::sort(ids.begin(), ids.end());
        for (uint32_t id : ids) {
            const cTbClassDesc& record = tbClasses[id];
            const uint64_t entryBytes = (record.flags & TB_FLAG_16BIT) ? 2 : 1;
            for (uint32_t slot = 0; slot < 2; ++slot) {
                files.push_back(dir.File(std::string(record.name) + (slot == 0 ? ".nbw.emd" : ".nbb.emd")));
                // Draw tables of exact size: headers of some hundreds of KB,
                // which the engine reads, and a block index (one offset per
                // block) that it keeps.
                WriteFile(files.back(), emdtest::DrawTableBytes(
                                            emdtest::PlanDrawTable(uint64_t(record.positions[slot]) * entryBytes)));
            }
        }
    }
};

// A figure of /proc/PID/status in bytes ("VmSize", "VmPeak"), 0 when it cannot be read.
uint64_t StatusBytes(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field + ":", 0) == 0) return uint64_t(std::atoll(line.c_str() + field.size() + 1)) << 10;
    return 0;
}

// Sets the soft address-space limit of a running process (its hard limit stays).
bool LimitAddressSpace(pid_t pid, rlim_t bytes) {
    struct rlimit now;
    if (prlimit(pid, RLIMIT_AS, nullptr, &now) != 0) return false;
    const struct rlimit limit = {std::min(bytes, now.rlim_max), now.rlim_max};
    return prlimit(pid, RLIMIT_AS, &limit, nullptr) == 0;
}

const char* const KPK_FEN = "8/8/8/4k3/8/8/3PK3/8 w - - 0 1";

// The sanitizers' shadow memory takes more address space than any limit here allows.
#if defined(TOVREK_SANITIZED)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

}  // namespace

// With a large hash table, the big-header folder is set under an address-space
// limit put halfway between what the engine uses before and after it takes
// every table of the folder (as measured on a reference engine that runs the
// same commands): some tables are refused, each named once with "Memoria
// insuficiente", and the others counted. A search that changes nothing (the
// large table already in use) names none of them again. Memory given back
// then brings every refused table back by the "readyok" that follows: a
// smaller Hash (the large table only made ready for the next search, or in
// use by then), or the limit raised and the same NalimovPath set again. The
// folder's line counts every file again, and the next search says nothing
// more of them.
TEST(TablebaseTableChange, TablesRefusedForMemoryComeBackWhenMemoryIsGivenBack) {
    if (SANITIZED) GTEST_SKIP() << "the address-space limit clashes with the sanitizer's shadow memory";
    const cBigFolder big(6);
    const std::string& bigPath = big.dir.Path();
    cTempDir small("tb-small");
    AddFixture(small, "kpk.nbw");
    AddFixture(small, "kpk.nbb");
    struct cCase {
        const char* what;
        bool searchFirst;  // the large hash table is in use, not only made ready
        bool pathAgain;    // the limit is raised and the same NalimovPath set again
    };
    const cCase cases[] = {
        {"a smaller Hash, the large table made ready", false, false},
        {"a smaller Hash, the large table in use", true, false},
        {"the limit raised and the same NalimovPath set", true, true},
    };
    // The tablebase block cache is made before the big folder is set (with
    // the small one), so that only the big folder's tables want memory then.
    const auto ToBase = [&](cEnginePipe& engine, bool searchFirst) {
        Start(engine);
        engine.Send("setoption name NalimovCache value 1");
        engine.Send("setoption name Hash value 256");
        engine.Send("setoption name NalimovPath value " + small.Path());
        EXPECT_EQ(UntilReady(engine), std::vector<std::string>{CountLine(2, small.Path())});
        engine.Send(std::string("position fen ") + KPK_FEN);
        if (searchFirst) Search(engine, "go depth 1");
        UntilReady(engine);
    };
    for (const std::string& program : Programs()) {
        for (const cCase& c : cases) {
            SCOPED_TRACE(program + ": " + c.what);
            uint64_t tablesCost = 0;
            {
                cEnginePipe reference(program);
                ToBase(reference, c.searchFirst);
                const uint64_t before = StatusBytes(reference.Pid(), "VmSize");
                reference.Send("setoption name NalimovPath value " + bigPath);
                ASSERT_EQ(UntilReady(reference), std::vector<std::string>{CountLine(big.files.size(), bigPath)});
                const uint64_t after = StatusBytes(reference.Pid(), "VmSize");
                ASSERT_GT(after, before);
                tablesCost = after - before;
                reference.Send("quit");
                EXPECT_EQ(reference.WaitExit(5000), 0);
            }
            cEnginePipe engine(program);
            ToBase(engine, c.searchFirst);
            const uint64_t base = StatusBytes(engine.Pid(), "VmSize");
            ASSERT_GT(base, 0u);
            ASSERT_TRUE(LimitAddressSpace(engine.Pid(), rlim_t(base + tablesCost / 2)));
            engine.Send("setoption name NalimovPath value " + bigPath);
            const std::vector<std::string> said = UntilReady(engine);
            std::set<std::string> refused;
            size_t counted = 0;
            for (const std::string& line : said) {
                bool known = false;
                for (const std::string& file : big.files) {
                    if (line == "info string Imposible leer el archivo " + file + " - Memoria insuficiente") {
                        EXPECT_TRUE(refused.insert(file).second) << "named twice: " << line;
                        known = true;
                    }
                }
                for (size_t n = 1; n <= big.files.size() && !known; ++n) {
                    if (line == CountLine(n, bigPath)) {
                        counted = n;
                        known = true;
                    }
                }
                EXPECT_TRUE(known) << line;
            }
            ASSERT_FALSE(refused.empty()) << "the limit left room for every table";
            EXPECT_GT(counted, 0u) << "the limit left room for no table";
            EXPECT_EQ(counted + refused.size(), big.files.size());

            if (c.searchFirst) {
                // Nothing has changed: the refused files are not named again.
                EXPECT_EQ(Search(engine, "go depth 1").said, std::vector<std::string>{});
            }
            if (c.pathAgain) {
                ASSERT_TRUE(LimitAddressSpace(engine.Pid(), RLIM_INFINITY));
                engine.Send("setoption name NalimovPath value " + bigPath);
            } else {
                engine.Send("setoption name Hash value 4");
            }
            EXPECT_EQ(UntilReady(engine), std::vector<std::string>{CountLine(big.files.size(), bigPath)});
            EXPECT_EQ(Search(engine, "go depth 3").said, std::vector<std::string>{});
            engine.Send("quit");
            EXPECT_EQ(engine.WaitExit(5000), 0);
        }
    }
}

// Address-space limits from just above what the engine needs to start to
// above what it needs with a large hash table and the big-header folder (each
// measured as the peak of a reference engine), most of them where the hash
// table takes nearly all the room and the tables have to share what is left:
// whatever fails to fit, the engine answers "readyok" and "bestmove" and
// leaves with status 0 at "quit"; it never ends on a failed allocation.
TEST(TablebaseTableChange, ATightMemoryLimitNeverEndsTheEngine) {
    if (SANITIZED) GTEST_SKIP() << "the address-space limit clashes with the sanitizer's shadow memory";
    const cBigFolder big(6);
    const std::string session = "setoption name Hash value 128\nsetoption name NalimovPath value " + big.dir.Path() +
                                "\nisready\nposition fen " + KPK_FEN + "\ngo depth 3\n";
    for (const std::string& program : Programs()) {
        SCOPED_TRACE(program);
        uint64_t toStart = 0, withHash = 0, withAll = 0;
        {
            cEnginePipe reference(program);
            Start(reference);
            UntilReady(reference);
            toStart = StatusBytes(reference.Pid(), "VmPeak");
            reference.Send("setoption name Hash value 128");
            UntilReady(reference);
            withHash = StatusBytes(reference.Pid(), "VmPeak");
            reference.Send("setoption name NalimovPath value " + big.dir.Path());
            ASSERT_EQ(UntilReady(reference), std::vector<std::string>{CountLine(big.files.size(), big.dir.Path())});
            reference.Send(std::string("position fen ") + KPK_FEN);
            Search(reference, "go depth 3");
            withAll = StatusBytes(reference.Pid(), "VmPeak");
            reference.Send("quit");
            EXPECT_EQ(reference.WaitExit(5000), 0);
        }
        ASSERT_GT(toStart, 0u);
        ASSERT_GT(withHash, toStart);
        ASSERT_GT(withAll, withHash);
        const uint64_t tables = withAll - withHash;
        std::vector<uint64_t> limits;
        const uint64_t first = toStart + (uint64_t(1) << 20);
        for (uint64_t i = 0; i < 6; ++i) limits.push_back(first + i * (withAll + tables - first) / 6);
        for (uint64_t i = 0; i < 18; ++i) limits.push_back(withHash + i * (tables + tables / 4) / 17);
        for (const uint64_t bytes : limits) {
            SCOPED_TRACE("limit " + std::to_string(bytes >> 10) + " KB; to start " + std::to_string(toStart >> 10) +
                         ", with the hash " + std::to_string(withHash >> 10) + ", with the tables " +
                         std::to_string(withAll >> 10));
            // The engine's error output joins its output: a message of the
            // C++ runtime before an abort is seen too.
            cEnginePipe engine(program, "", [bytes] {
                const struct rlimit limit = {rlim_t(bytes), rlim_t(bytes)};
                return setrlimit(RLIMIT_AS, &limit) == 0 && dup2(1, 2) == 2;
            });
            engine.SendRaw(session);
            bool ready = false, moved = false;
            std::vector<std::string> lines = engine.ReadUntil("readyok", 30000, &ready);
            const std::vector<std::string> more = engine.ReadUntil("bestmove", 30000, &moved);
            lines.insert(lines.end(), more.begin(), more.end());
            engine.Send("quit");
            const cEngineRun run = engine.Finish(10000);
            std::string output;
            for (const std::string& line : lines) output += line + "\n";
            output += run.output;
            bool fatal = false;
            for (const char* words : {"terminate called", "std::bad_alloc", "No se han podido cargar"})
                fatal = fatal || output.find(words) != std::string::npos;
            EXPECT_TRUE(ready && moved && run.exitCode == 0 && !fatal)
                << "readyok " << ready << ", bestmove " << moved << ", exit status " << run.exitCode << ", signal "
                << run.signal << "; the output:\n"
                << output;
        }
    }
}

// A Hash that does not fit under an address-space limit is said once, at its
// set and before the "readyok" after it, with the size the engine keeps; the
// engine plays on with its table and the searches after it say nothing of it.
// With the big-header folder read first the tables stay in use. Where there
// is room for everything asked, nothing is said.
TEST(TablebaseTableChange, AHashThatDoesNotFitIsSaidOnceAtItsSet) {
    if (SANITIZED) GTEST_SKIP() << "the address-space limit clashes with the sanitizer's shadow memory";
    const cBigFolder big(4);
    const std::string refused = "info string Hash 1024 MB cannot be allocated: the engine keeps its hash table of 64 MB";
    struct cCase {
        const char* what;
        bool tablesFirst;      // the big folder is set before the limit
        uint64_t roomMB;       // the limit over what the engine uses then; 0: no limit
        bool said;
    };
    const cCase cases[] = {
        {"a limit with no room for it", false, 512, true},
        {"a limit with no room for it, the tables read first", true, 512, true},
        {"room for the tables and the hash table", true, 0, false},
    };
    for (const std::string& program : Programs()) {
        for (const cCase& c : cases) {
            SCOPED_TRACE(program + ": " + c.what);
            cEnginePipe engine(program);
            Start(engine);
            engine.Send(std::string("position fen ") + KPK_FEN);
            Search(engine, "go depth 1");  // the default 64 MB table in use
            if (c.tablesFirst) {
                engine.Send("setoption name NalimovPath value " + big.dir.Path());
                EXPECT_EQ(UntilReady(engine), std::vector<std::string>{CountLine(big.files.size(), big.dir.Path())});
            }
            if (c.roomMB != 0) {
                const uint64_t used = StatusBytes(engine.Pid(), "VmSize");
                ASSERT_GT(used, 0u);
                ASSERT_TRUE(LimitAddressSpace(engine.Pid(), rlim_t(used + (c.roomMB << 20))));
            }
            const std::vector<std::string> line = c.said ? std::vector<std::string>{refused} : std::vector<std::string>{};
            engine.Send("setoption name Hash value 1024");
            EXPECT_EQ(UntilReady(engine), line);
            EXPECT_EQ(Search(engine, "go depth 3").said, std::vector<std::string>{});
            EXPECT_EQ(Search(engine, "go depth 3").said, std::vector<std::string>{});
            // Said again at the next set of it, and not for a size that fits.
            engine.Send("setoption name Hash value 1024");
            EXPECT_EQ(UntilReady(engine), line);
            engine.Send("setoption name Hash value 16");
            EXPECT_EQ(UntilReady(engine), std::vector<std::string>{});
            EXPECT_EQ(Search(engine, "go depth 3").said, std::vector<std::string>{});
            engine.Send("quit");
            EXPECT_EQ(engine.WaitExit(5000), 0);
        }
    }
}
