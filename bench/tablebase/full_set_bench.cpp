// What a full table set costs per move. Writes (or finds) a full set of draw
// tables of every 3-, 4- and 5-man class and one of every 6-man class (see
// full_set.h), and a crowded folder that holds the 5-man files among 100,000
// other small or empty files (FIVE_DIR-crowded: hard links to the set's files,
// copies where no link can be made), checks that the engine takes every table
// file, then runs each program in four configurations: no tables (NalimovPath
// an empty folder), the 5-man set, both sets ("FIVE;SIX"), and the crowded
// folder. Every run is a fresh engine process with default options but
// NalimovPath; the configurations and the programs take turns within each
// round, so that a busy spell of the machine falls on all of them. A run
// measures:
// - the "isready" after the NalimovPath is set, to "readyok";
// - the first "go depth 1" on a middle-game position, to "bestmove";
// - the later "go depth 1" (median of fifteen: the differences that count
//   are about a millisecond);
// - "go movetime 50", to "bestmove";
// - "go wtime 20 btime 20", a player short of time, to "bestmove";
// - the process's resident memory (VmRSS) after these searches;
// and counts the "info string" lines each step brought. Prints per program
// and configuration the medians over the rounds, each configuration's cost
// over no tables, and the limits the engine is meant to keep with ok or over.
// The "isready" has no limit: whatever reading the tables costs may be paid
// there, once per set, not at every move.
// Usage: full_set_bench FIVE_DIR SIX_DIR [rounds] [program...]
//   rounds defaults to 5; 0 only builds and checks the sets and the crowded
//   folder. The programs default to the chessengine and chessengine-optimized
//   of this build.
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "bench/tablebase/full_set.h"
#include "tests/support/engine_pipe.h"
#include "tests/support/temp_dir.h"

namespace {

const char* const MIDDLE_GAME = "fen r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10";
constexpr int LATER_GOS = 15;
constexpr int TIMEOUT_MS = 120000;
// Other files in the crowded folder.
constexpr uint32_t CROWD_FILES = 100000;

// Limits the engine is meant to keep (ms over no tables, ms, megabytes).
constexpr double GO_OVER_FIVE_MS = 1.0;
constexpr double GO_OVER_BOTH_MS = 1.2;
constexpr double GO_OVER_CROWDED_MS = 1.2;
constexpr double FIRST_GO_OVER_MS = 15;
constexpr double MOVETIME_END_MS = 60;
constexpr double CLOCK_GO_END_MS = 20;
constexpr double RSS_FIVE_MB = 97;
constexpr double RSS_BOTH_MB = 183;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int InfoStrings(const std::vector<std::string>& lines) {
    return int(std::count_if(lines.begin(), lines.end(),
                             [](const std::string& line) { return line.rfind("info string", 0) == 0; }));
}

// Resident memory of a process in megabytes, 0 when unknown.
double ResidentMb(pid_t pid) {
    FILE* status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (status == nullptr) return 0;
    double mb = 0;
    char line[256];
    while (mb == 0 && std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, "VmRSS:", 6) == 0) mb = std::atof(line + 6) / 1024;
    std::fclose(status);
    return mb;
}

struct cConfig {
    const char* label;
    std::string pathList;
};

// One engine process in one configuration.
struct cRun {
    double readyMs = 0;     // isready after the NalimovPath, to readyok
    double firstGoMs = 0;   // first go depth 1
    double laterGoMs = 0;   // median of the later go depth 1
    double movetimeMs = 0;  // go movetime 50
    double clockGoMs = 0;   // go wtime 20 btime 20
    double rssMb = 0;
    int setInfos = 0;  // info strings from the setoption to readyok
    int firstGoInfos = 0;
    int laterGoInfos = 0;  // the most any later go brought
    int movetimeInfos = 0;
    int clockGoInfos = 0;
    std::vector<std::string> strings;  // the info strings up to the first bestmove
};

void KeepInfoStrings(const std::vector<std::string>& lines, std::vector<std::string>* kept) {
    for (const std::string& line : lines)
        if (line.rfind("info string", 0) == 0) kept->push_back(line);
}

// A command timed from its sending to the line that starts with `answer`;
// false when the answer did not come.
bool Timed(cEnginePipe& engine, const std::string& command, const char* answer, double* ms,
           std::vector<std::string>* lines) {
    const auto start = std::chrono::steady_clock::now();
    engine.Send(command);
    bool found = false;
    *lines = engine.ReadUntil(answer, TIMEOUT_MS, &found);
    *ms = Seconds(start) * 1000;
    return found;
}

bool Measure(const std::string& program, const cConfig& config, cRun* run) {
    cEnginePipe engine(program);
    bool ok = false;
    engine.Send("uci");
    engine.ReadUntil("uciok", 10000, &ok);
    if (!ok) return false;
    // The start-up is done before the tables are named.
    engine.Send("isready");
    engine.ReadUntil("readyok", 10000, &ok);
    if (!ok) return false;

    std::vector<std::string> lines;
    engine.Send("setoption name NalimovPath value " + config.pathList);
    if (!Timed(engine, "isready", "readyok", &run->readyMs, &lines)) return false;
    run->setInfos = InfoStrings(lines);
    KeepInfoStrings(lines, &run->strings);

    engine.Send(std::string("position ") + MIDDLE_GAME);
    if (!Timed(engine, "go depth 1", "bestmove", &run->firstGoMs, &lines)) return false;
    run->firstGoInfos = InfoStrings(lines);
    KeepInfoStrings(lines, &run->strings);

    std::vector<double> later;
    for (int i = 0; i < LATER_GOS; ++i) {
        double ms = 0;
        engine.Send(std::string("position ") + MIDDLE_GAME);
        if (!Timed(engine, "go depth 1", "bestmove", &ms, &lines)) return false;
        later.push_back(ms);
        run->laterGoInfos = std::max(run->laterGoInfos, InfoStrings(lines));
    }
    run->laterGoMs = Median(later);

    engine.Send(std::string("position ") + MIDDLE_GAME);
    if (!Timed(engine, "go movetime 50", "bestmove", &run->movetimeMs, &lines)) return false;
    run->movetimeInfos = InfoStrings(lines);

    // Twenty milliseconds left on the clock and no increment: the answer has
    // to come within them.
    engine.Send(std::string("position ") + MIDDLE_GAME);
    if (!Timed(engine, "go wtime 20 btime 20", "bestmove", &run->clockGoMs, &lines)) return false;
    run->clockGoInfos = InfoStrings(lines);

    run->rssMb = ResidentMb(engine.Pid());
    engine.Send("quit");
    return run->rssMb > 0;
}

// The engine's own word on a set: by its first bestmove it names the folder
// with the number of files it took from it.
bool EngineTakesSet(const std::string& program, const std::string& dir, uint32_t files) {
    cConfig config{"", dir};
    cRun run;
    if (!Measure(program, config, &run)) return false;
    const std::string expected = "info string " + std::to_string(files) + " tablebase files in " + dir;
    for (const std::string& line : run.strings) {
        std::printf("  %s says: %s\n", program.c_str(), line.c_str());
        if (line == expected) return true;
    }
    return false;
}

const char* Verdict(double value, double limit) { return value <= limit ? "ok" : "over"; }

void PrintLimit(const char* what, double value, double limit, const char* unit) {
    std::printf("    %-60s %9.1f %-3s limit %6.1f %-3s %s\n", what, value, unit, limit, unit, Verdict(value, limit));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s FIVE_DIR SIX_DIR [rounds] [program...]\n"
                     "  the 5-man files among %u other files go to FIVE_DIR-crowded\n",
                     argv[0], CROWD_FILES);
        return 2;
    }
    std::string fiveDir = argv[1];
    // FIVE_DIR-crowded names a folder beside FIVE_DIR, not one inside it.
    while (fiveDir.size() > 1 && fiveDir.back() == '/') fiveDir.pop_back();
    const std::string crowdedDir = fiveDir + "-crowded";
    const std::string sixDir = argv[2];
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    std::vector<std::string> programs;
    for (int i = 4; i < argc; ++i) programs.push_back(argv[i]);
    if (programs.empty()) programs = {TOVREK_ENGINE, TOVREK_ENGINE_OPTIMIZED};
    // The engine splits its folder list at these.
    for (const std::string& dir : {fiveDir, sixDir}) {
        if (dir.find_first_of(",;") != std::string::npos) {
            std::fprintf(stderr, "%s: a folder name with ',' or ';' cannot stand in NalimovPath\n", dir.c_str());
            return 2;
        }
    }

    struct cSetPlan {
        const char* label;
        std::string dir;
        uint32_t fewestMen, mostMen;
    };
    const cSetPlan sets[] = {{"3-, 4- and 5-man", fiveDir, 3, 5}, {"6-man", sixDir, 6, 6}};
    uint32_t setFiles[2] = {};
    std::vector<std::string> fiveNames;
    for (int s = 0; s < 2; ++s) {
        const auto start = std::chrono::steady_clock::now();
        const cFullSetReport report = BuildFullSet(sets[s].dir, sets[s].fewestMen, sets[s].mostMen);
        if (!report.fault.empty()) {
            std::fprintf(stderr, "%s set: %s\n", sets[s].label, report.fault.c_str());
            return 1;
        }
        setFiles[s] = report.files;
        if (s == 0) fiveNames = report.names;
        std::printf("%s set in %s: %u files (%u written now), %llu blocks, headers %.1f MB, files %.1f MB, "
                    "%.1f s to build and check\n",
                    sets[s].label, sets[s].dir.c_str(), report.files, report.written,
                    static_cast<unsigned long long>(report.blocks), double(report.headerBytes) / 1e6,
                    double(report.fileBytes) / 1e6, Seconds(start));
        std::fflush(stdout);
        if (!EngineTakesSet(programs.front(), sets[s].dir, report.files)) {
            std::fprintf(stderr, "%s does not take the %u files of %s\n", programs.front().c_str(), report.files,
                         sets[s].dir.c_str());
            return 1;
        }
        std::fflush(stdout);
    }
    {
        const auto start = std::chrono::steady_clock::now();
        const cCrowdedReport report = BuildCrowdedFolder(crowdedDir, fiveDir, fiveNames, CROWD_FILES);
        if (!report.fault.empty()) {
            std::fprintf(stderr, "crowded folder: %s\n", report.fault.c_str());
            return 1;
        }
        std::printf("5-man set among other files in %s: %u table files (%u linked, %u copied now), %u other "
                    "files (%u made now), %.1f s to build and check\n",
                    crowdedDir.c_str(), report.tables, report.linked, report.copied, report.others, report.made,
                    Seconds(start));
        std::fflush(stdout);
        if (!EngineTakesSet(programs.front(), crowdedDir, report.tables)) {
            std::fprintf(stderr, "%s does not take the %u files of %s\n", programs.front().c_str(), report.tables,
                         crowdedDir.c_str());
            return 1;
        }
        std::fflush(stdout);
    }
    if (rounds <= 0) return 0;
    // The engine reads a table file again at every "go" until the file has
    // been left alone for two seconds (its times cannot tell later writes
    // apart sooner), and a hard link just made changes its file's times too:
    // the runs measure files a user has had for a while.
    usleep(2100000);

    cTempDir empty("full-set-bench");
    const cConfig configs[] = {{"no tables", empty.Path()},
                               {"5-man", fiveDir},
                               {"5- and 6-man", fiveDir + ";" + sixDir},
                               {"5-man among 100,000 files", crowdedDir}};
    constexpr size_t CONFIGS = std::size(configs);
    // runs[program][config], one per round.
    std::vector<std::vector<std::vector<cRun>>> runs(programs.size(), std::vector<std::vector<cRun>>(CONFIGS));
    for (int r = 0; r < rounds; ++r) {
        std::fprintf(stderr, "round %d of %d\n", r + 1, rounds);
        for (size_t i = 0; i < programs.size(); ++i) {
            const size_t p = (i + size_t(r)) % programs.size();
            for (size_t j = 0; j < CONFIGS; ++j) {
                const size_t c = (j + size_t(r)) % CONFIGS;
                cRun run;
                if (!Measure(programs[p], configs[c], &run)) {
                    std::fprintf(stderr, "%s, %s: no answer\n", programs[p].c_str(), configs[c].label);
                    return 1;
                }
                runs[p][c].push_back(run);
            }
        }
    }

    std::printf("\nNalimovPath: no tables = %s, 5-man = %s (%u files), 6-man = %s (%u files), 5-man among "
                "100,000 files = %s (%u files and %u others)\n",
                empty.Path().c_str(), fiveDir.c_str(), setFiles[0], sixDir.c_str(), setFiles[1], crowdedDir.c_str(),
                setFiles[0], CROWD_FILES);
    std::printf("Medians of %d rounds, ms; later go = median of %d go depth 1 after the first; wtime 20 = go "
                "wtime 20 btime 20; RSS after the searches.\ninfo strings: the most any round brought at "
                "set+isready / first go / a later go / movetime / wtime 20.\n",
                rounds, LATER_GOS);
    for (size_t p = 0; p < programs.size(); ++p) {
        struct cMedians {
            double ready, firstGo, laterGo, movetime, clockGo, rss;
        } m[CONFIGS];
        std::printf("\n%s\n", programs[p].c_str());
        std::printf("  %-26s %9s %9s %9s %12s %9s %8s   %s\n", "configuration", "isready", "first go", "later go",
                    "movetime 50", "wtime 20", "RSS MB", "info strings");
        for (size_t c = 0; c < CONFIGS; ++c) {
            std::vector<double> ready, firstGo, laterGo, movetime, clockGo, rss;
            int infos[5] = {};
            for (const cRun& run : runs[p][c]) {
                ready.push_back(run.readyMs);
                firstGo.push_back(run.firstGoMs);
                laterGo.push_back(run.laterGoMs);
                movetime.push_back(run.movetimeMs);
                clockGo.push_back(run.clockGoMs);
                rss.push_back(run.rssMb);
                infos[0] = std::max(infos[0], run.setInfos);
                infos[1] = std::max(infos[1], run.firstGoInfos);
                infos[2] = std::max(infos[2], run.laterGoInfos);
                infos[3] = std::max(infos[3], run.movetimeInfos);
                infos[4] = std::max(infos[4], run.clockGoInfos);
            }
            m[c] = {Median(ready),    Median(firstGo), Median(laterGo),
                    Median(movetime), Median(clockGo), Median(rss)};
            std::printf("  %-26s %9.1f %9.1f %9.1f %12.1f %9.1f %8.1f   %d / %d / %d / %d / %d\n",
                        configs[c].label, m[c].ready, m[c].firstGo, m[c].laterGo, m[c].movetime, m[c].clockGo,
                        m[c].rss, infos[0], infos[1], infos[2], infos[3], infos[4]);
        }
        for (size_t c = 1; c < CONFIGS; ++c)
            std::printf("  %-26s cost over no tables: isready %+.1f, first go %+.1f, later go %+.1f, "
                        "movetime %+.1f, wtime 20 %+.1f ms, RSS %+.1f MB\n",
                        configs[c].label, m[c].ready - m[0].ready, m[c].firstGo - m[0].firstGo,
                        m[c].laterGo - m[0].laterGo, m[c].movetime - m[0].movetime, m[c].clockGo - m[0].clockGo,
                        m[c].rss - m[0].rss);
        for (const std::string& line : runs[p][2].front().strings)
            std::printf("  with both sets, by the first bestmove: %s\n", line.c_str());
        for (const std::string& line : runs[p][3].front().strings)
            std::printf("  in the crowded folder, by the first bestmove: %s\n", line.c_str());
        std::printf("  limits:\n");
        const double goLimit[CONFIGS] = {0, GO_OVER_FIVE_MS, GO_OVER_BOTH_MS, GO_OVER_CROWDED_MS};
        // The crowded folder holds the 5-man tables and nothing else the
        // engine keeps: it has the 5-man set's memory limit.
        const double rssLimit[CONFIGS] = {0, RSS_FIVE_MB, RSS_BOTH_MB, RSS_FIVE_MB};
        for (size_t c = 1; c < CONFIGS; ++c) {
            const std::string set = configs[c].label;
            PrintLimit((set + ": later go over no tables").c_str(), m[c].laterGo - m[0].laterGo, goLimit[c], "ms");
            PrintLimit((set + ": first go over no tables").c_str(), m[c].firstGo - m[0].firstGo, FIRST_GO_OVER_MS,
                       "ms");
            PrintLimit((set + ": RSS").c_str(), m[c].rss, rssLimit[c], "MB");
        }
        for (size_t c = 0; c < CONFIGS; ++c)
            PrintLimit((std::string(configs[c].label) + ": go movetime 50 to bestmove").c_str(), m[c].movetime,
                       MOVETIME_END_MS, "ms");
        for (size_t c = 0; c < CONFIGS; ++c)
            PrintLimit((std::string(configs[c].label) + ": go wtime 20 btime 20 to bestmove").c_str(), m[c].clockGo,
                       CLOCK_GO_END_MS, "ms");
    }
    return 0;
}
