// UCI sessions with the real programs through pipes: identification, keyword
// matching, "position", "setoption", the end of the process and hostile input.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/engine_pipe.h"
#include "tests/support/temp_dir.h"
#include "uci/uci.h"

#ifndef TOVREK_ENGINE
#error "TOVREK_ENGINE must name the chessengine program"
#endif
#ifndef TOVREK_ENGINE_OPTIMIZED
#error "TOVREK_ENGINE_OPTIMIZED must name the chessengine-optimized program"
#endif

namespace {

const std::string OPTION_LINES =
    "option name NalimovPath type string default c:\\tb \n"
    "option name NalimovCache type spin default 4 min 1 max 128\n"
    "option name Hash type spin default 64 min 4 max 1024\n"
    "option name Clear Hash type button \n"
    "option name Ponder type check default false \n";

struct Program {
    const char* name;
    const char* path;
    const char* idLine;
};

void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

const Program PROGRAMS[] = {
    {"chessengine", TOVREK_ENGINE, "id name Tovrek 8.1.1\n"},
    {"chessengine_optimized", TOVREK_ENGINE_OPTIMIZED, "id name Tovrek 8.1.1 Optimized\n"},
};

bool HasLine(const std::string& out, const std::string& prefix) {
    return out.rfind(prefix, 0) == 0 || out.find("\n" + prefix) != std::string::npos;
}

std::string UciAnswer(const Program& program) {
    return program.idLine + std::string("id author Quillane\n") + OPTION_LINES + "uciok\n";
}

// Every session runs in an empty directory of its own, so no stray
// configuration file or table directory takes part.
class Session : public ::testing::TestWithParam<Program> {
protected:
    void SetUp() override { workDir = MakeTempDir(); }
    void TearDown() override { std::filesystem::remove_all(workDir); }

    cEngineRun Run(const std::string& input, int timeoutMs = 60000) {
        cEngineRun run = RunEngine(GetParam().path, input, timeoutMs, workDir);
        EXPECT_FALSE(run.timedOut) << "input: " << input.substr(0, 200);
        EXPECT_EQ(run.signal, 0) << "input: " << input.substr(0, 200);
        return run;
    }
    // Output of a session that must end normally with exit code 0.
    std::string Output(const std::string& input) {
        cEngineRun run = Run(input);
        EXPECT_EQ(run.exitCode, 0) << "input: " << input.substr(0, 200);
        return run.output;
    }

    // Output of a session whose input ends with a search, followed by
    // "isready". The input stays open until the answer came: the end of
    // input during a search ends the engine without one.
    std::string SearchOutput(const std::string& input) {
        cEnginePipe engine(GetParam().path, workDir);
        engine.SendRaw(input);
        std::string out = engine.ReadUntilLine("bestmove ", 60000);
        engine.SendRaw("isready\n");
        out += engine.ReadUntilLine("readyok", 60000);
        cEngineRun run = engine.Finish(60000);
        EXPECT_EQ(run.exitCode, 0) << "input: " << input.substr(0, 200);
        return out + run.output;
    }

    std::string workDir;
};

TEST_P(Session, UciAnswerByteForByte) {
    EXPECT_EQ(Output("uci\n"), UciAnswer(GetParam()));
}

TEST_P(Session, IsReady) {
    EXPECT_EQ(Output("isready\n"), "readyok\n");
}

// Started under address-space limits from 10,000 to 120,000 KB (densely
// where the start-up's own tables stop fitting, about 11,000 to 15,000 KB
// for a release build): at every limit the engine either answers "readyok"
// and leaves with status 0 at "quit", or ends at start-up with its message
// of memory refused and status 1; below what the system's loader needs to
// map the program, the loader ends it with its own message and status 127.
// Never a signal (the C++ runtime's abort on an exception of memory refused
// among them).
TEST_P(Session, StartUpShortOfMemoryRunsOrEndsWithItsMessage) {
#if defined(TOVREK_SANITIZED)
    GTEST_SKIP() << "the address-space limit clashes with the sanitizer's shadow memory";
#endif
    std::vector<uint64_t> limitsKb;
    for (uint64_t kb = 10000; kb < 20000; kb += 250) limitsKb.push_back(kb);
    for (uint64_t kb = 20000; kb <= 120000; kb += 5000) limitsKb.push_back(kb);
    const std::regex refused("No se han podido cargar [0-9]+ bytes en memoria\n");
    int ran = 0;
    for (const uint64_t kb : limitsKb) {
        cEnginePipe engine(GetParam().path, workDir, [kb] {
            const struct rlimit limit = {rlim_t(kb << 10), rlim_t(kb << 10)};
            // The error output joins the output: the runtime's and the
            // loader's messages are seen too.
            return setrlimit(RLIMIT_AS, &limit) == 0 && dup2(1, 2) == 2;
        });
        engine.SendRaw("uci\nisready\nquit\n");
        const cEngineRun run = engine.Finish(20000);
        const bool started = run.exitCode == 0 && HasLine(run.output, "readyok");
        const bool ended = run.exitCode == 1 && std::regex_match(run.output, refused);
        const bool notLoaded =
            run.exitCode == 127 && run.output.find("error while loading shared libraries") != std::string::npos;
        EXPECT_TRUE(started || ended || notLoaded)
            << kb << " KB: exit status " << run.exitCode << ", signal " << run.signal << ", output:\n"
            << run.output.substr(0, 2000);
        ran += started ? 1 : 0;
    }
    EXPECT_GT(ran, 0) << "no limit left room to start";
}

TEST_P(Session, QuitAndEndOfInputEndQuietly) {
    const char* inputs[] = {"", "quit\n", "QUIT\n", "quit", "quitting now\n", "\n\n\n"};
    for (const char* input : inputs)
        EXPECT_EQ(Output(input), "") << "input \"" << input << "\"";
    // Nothing after "quit" is read.
    EXPECT_EQ(Output("quit\nisready\n"), "");
}

struct Exchange {
    const char* input;
    const char* output;  // expected after "uci" (whose answer is left out)
};

// Keyword matching: case is ignored, a keyword is a prefix of the line, and
// "ucinewgame" is tried before "uci". Lines matching no keyword are ignored.
TEST_P(Session, KeywordMatching) {
    const Exchange cases[] = {
        {"IsReady\n", "readyok\n"},
        {"ISREADY\n", "readyok\n"},
        {"isreadyfoo\n", "readyok\n"},
        {"ucinewgame\n", ""},
        {"UCINEWGAME\nisready\n", "readyok\n"},
        {"isread\n", ""},
        {" isready\n", "readyok\n"},  // white space before the keyword is no part of it
        {"\tisready\n", "readyok\n"},
        {"  \t isready  \t\r\n", "readyok\n"},
        {"is ready\n", ""},
        {"stop\n", ""},
        {"ponderhit\n", ""},
        {"hello\n", ""},
        {"debug on\n", ""},
        {"register later\n", ""},
        {"setoption\n", ""},
        {"setoption nam Hash value 8\n", ""},
        {"isready\r\n", "readyok\n"},
        {"\r\n", ""},
    };
    for (const Exchange& c : cases)
        EXPECT_EQ(Output(c.input), c.output) << "input \"" << c.input << "\"";
    std::string uci = UciAnswer(GetParam());
    EXPECT_EQ(Output("UCI\n"), uci);
    EXPECT_EQ(Output("ucifoo\n"), uci);
    EXPECT_EQ(Output("ucinewgame\nuci\n"), uci);
}

TEST_P(Session, GoAnswersWithBestMove) {
    // "gofoo" is taken as "go"; "depth" is found anywhere in the text.
    std::string out = SearchOutput("gofoo depth 1\n");
    EXPECT_TRUE(HasLine(out, "bestmove ")) << out;
    EXPECT_EQ(out.substr(out.size() - 8), "readyok\n") << out;
}

// "position" sessions. A move list that is only legal in the expected
// position shows which position is set up: no "Illegal move" message then.
TEST_P(Session, Position) {
    const Exchange cases[] = {
        // startpos with moves
        {"position startpos moves e2e4 e7e5\nposition moves g1f3 b8c6\n", ""},
        {"position startpos moves e2e4 e7e5\nposition moves e2e4\n", "Illegal move: e2e4\n"},
        {"position startpos\nposition moves e2e4\n", ""},
        {"POSITION STARTPOS MOVES e2e4\nposition moves e7e5\n", ""},
        // a token that names no move is reported and the next one is still tried
        {"position startpos moves e2e5 e2e4\nposition moves e7e5\n", "Illegal move: e2e5\n"},
        {"position startpos moves E2E4\n", "Illegal move: E2E4\n"},
        {"position startpos moves e2\n", "Illegal move: e2\n"},
        {"position startpos moves 0000\n", "Illegal move: 0000\n"},
        {"position startpos moves e2e4 e2e4 e7e5 g1f3\n", "Illegal move: e2e4\n"},
        // castling as the king's move and as the king taking its rook
        {"position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1g1 e8c8\n"
         "position moves f1f8\n", ""},
        {"position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1h1 e8a8\n"
         "position moves f1f8\n", ""},
        // promotion letters in either case; a five-letter token with other text
        {"position fen 8/P6k/8/8/8/8/8/K7 w - - 0 1 moves a7a8Q h7h6 a8a1\n", "Illegal move: a8a1\n"},
        {"position fen 8/P6k/8/8/8/8/8/K7 w - - 0 1 moves a7a8n h7g6 a8b6\n", ""},
        {"position startpos moves e2e4x e7e5\n", ""},
        // "moves" is found after the FEN in any case, with or without counters
        {"position fen 8/8/8/8/8/8/4K3/k7 w - - 0 1 MOVES e2e3\nposition moves a1a2 e3e4\n", ""},
        {"position fen 8/8/8/8/8/8/4K3/k7 w moves e2e3\nposition moves a1a2 e3e4\n", ""},
        {"position fen 8/8/8/8/8/8/4K3/k7 w - moves e2e3 a1b1\n", ""},
        // the move list is never read as FEN fields: "e3" is no en-passant square
        // here (read as one, it would make d4e3 legal)
        {"position fen 4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1 moves d4e3\n", ""},
        {"position fen 4k3/8/8/8/3pP3/8/8/4K3 b xoves e3\nposition moves d4e3\n", ""},
        {"position fen 4k3/8/8/8/3pP3/8/8/4K3 b moves e3 d4e3\n", "Illegal move: e3\nIllegal move: d4e3\n"},
        // a move that leaves its own king attacked is illegal: pinned bishop, king into check
        {"position fen 4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1 moves e2d3 e1d1\n", "Illegal move: e2d3\n"},
        {"position fen 4k3/8/8/8/8/8/8/3rK3 w - - 0 1 moves e1f1\n", "Illegal move: e1f1\n"},
        {"position fen 4k3/8/8/8/8/8/8/3rK3 w - - 0 1 moves e1d1\n", ""},
        {"position fen 4k3/8/8/8/8/8/8/r3K3 w - - 0 1 moves e1d1 e1d2\n", "Illegal move: e1d1\n"},
        {"position fen 4k3/8/8/8/8/8/5r2/R3K2R w KQ - 0 1 moves e1g1\n", "Illegal move: e1g1\n"},
        {"position fen 4k3/8/8/8/8/8/4r3/R3K2R w KQ - 0 1 moves e1c1\n", "Illegal move: e1c1\n"},
        {"position fen 4k3/8/8/8/8/8/1r6/R3K2R w KQ - 0 1 moves e1c1\n", ""},
        // malformed FEN
        {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR  w KQkq - 0 1\n", ""},  // any white space apart
        {"position fen xyz\n", "Error FEN\n"},
        {"position fen\n", "Error FEN\n"},
        {"position fen \n", "Error FEN\n"},
        {"position fen moves e2e4\n", "Error FEN\n"},
        {"position fen 8/8/8/8 w - - 0 1\n", "Error FEN\n"},
        // after "Error FEN" the moves go on in the position that was there
        {"position startpos moves e2e4\nposition fen bad moves e7e5\nposition moves g1f3\n",
         "Error FEN\n"},
        // neither startpos nor fen: the current position is kept
        {"position\nposition moves e2e4\n", ""},
        {"position somethingelse moves e2e4\n", ""},
        {"position startpos e2e4\nposition moves e2e4\n", ""},
        {"position startpos moves\n", ""},
        {"position startpos moves   \t \n", ""},
    };
    for (const Exchange& c : cases)
        EXPECT_EQ(Output(c.input), c.output) << "input \"" << c.input << "\"";
}

TEST_P(Session, PositionBeforeAnySetUpUsesTheStartPosition) {
    EXPECT_EQ(Output("position moves e2e4 e7e5 g1f3\n"), "");
    EXPECT_EQ(Output("position moves e7e5\n"), "Illegal move: e7e5\n");
    EXPECT_EQ(Output("uci\nposition moves e2e4\nposition moves e7e5\n"), UciAnswer(GetParam()));
    std::string out = SearchOutput("go depth 1\n");
    EXPECT_TRUE(HasLine(out, "bestmove ")) << out;
}

TEST_P(Session, OverlongMoveTokenIsReportedWhole) {
    // Up to 11 characters a token is looked up by its first five ...
    EXPECT_EQ(Output("position startpos moves e2e4abcdefg\nposition moves e7e5\n"), "");
    // ... a longer one is reported whole and not made.
    EXPECT_EQ(Output("position startpos moves e2e4abcdefgh\nposition moves e2e4\n"),
              "Illegal move: e2e4abcdefgh\n");
    std::string token(100000, 'q');
    token.replace(0, 4, "e2e4");
    EXPECT_EQ(Output("position startpos moves " + token + " d2d4\n"), "Illegal move: " + token + "\n");
}

TEST_P(Session, LongGamesInManyPositionCommands) {
    // Knights shuffle back and forth: 4000 plies over 40 commands, then one line
    // of 4000 more. The key history of the game must stay sound for a search.
    std::string shuffle;
    for (int i = 0; i < 25; ++i)
        shuffle += " g1f3 g8f6 f3g1 f6g8";
    std::string input = "position startpos\n";
    for (int i = 0; i < 40; ++i)
        input += "position moves" + shuffle + "\n";
    input += "position moves e2e4\nposition moves e7e5\n";
    EXPECT_EQ(Output(input + "isready\n"), "readyok\n");
    std::string oneLine = "position startpos moves";
    for (int i = 0; i < 40; ++i)
        oneLine += shuffle;
    std::string out = SearchOutput(input + oneLine + "\ngo depth 3\n");
    EXPECT_TRUE(HasLine(out, "bestmove ")) << out.substr(0, 300);
    EXPECT_EQ(out.substr(out.size() - 8), "readyok\n");
}

TEST_P(Session, SetOptionOfEveryKind) {
    // None of these answers anything or harms the engine; the search that
    // follows applies them all. The size options end small so that the
    // test does not take a gigabyte (their clamping is a unit test).
    const std::string lines[] = {
        "setoption name Hash value 16",
        "setoption name Hash value 99999999999999999999",
        "setoption name Hash value -5",
        "setoption name Hash value " + std::string(5000, '9'),
        "setoption name hash value 128",
        "setoption name NalimovCache value 100000",
        "setoption name NalimovPath value /no/such/dir;;,.",
        "setoption name NalimovPath value " + std::string(5000, '/'),
        "setoption name Clear Hash",
        "setoption name Clear Hash value true",
        "setoption name Ponder value true",
        "setoption name Ponder value True",
        "setoption name LATE_MOVE_REDUCTION value NON_PV",
        "setoption name REDUCE_ON value HISTORY",
        "setoption name FUTILITY_PRUNING value OFF",
        "setoption name NULLMOVE value false",
        "setoption name STATIC_EVAL_CACHE_SIZE value 1000",
        "setoption name STATIC_EVAL_CACHE value false",
        "setoption name CHECKS_IN_QUIESCENCE_SEARCH value 2147483648",
        "setoption name THREAT_DEPTH value -2147483649",
        "setoption name value 5",
        "setoption name value",
        "setoption name",
        "setoption name ",
        "setoption name No Such Option value 1",
        "setoption name " + std::string(5000, 'n') + " value 1",
        "setoption name " + std::string(5000, 'x'),
        "SETOPTION NAME Ponder VALUE true",
        "setoption name NalimovCache value 1",
        "setoption name STATIC_EVAL_CACHE_SIZE value 1",
        "setoption name Hash value 0",
        "setoption name Hash value",
        "setoption name Hash",
    };
    std::string input;
    for (const std::string& line : lines)
        input += line + "\n";
    // The tables are looked for when a folder list is set: each list's lines
    // come before the "readyok", and nothing else does.
    const std::string folders = "info string tablebase folder /no/such/dir not found\n"
                                "info string no tablebase files in .\n"
                                "info string tablebase folder " + std::string(5000, '/') +
                                " cannot be searched - File name too long\n";
    EXPECT_EQ(Output(input + "isready\n"), folders + "readyok\n");
    std::string out = SearchOutput(input + "position startpos\ngo depth 2\n");
    EXPECT_TRUE(HasLine(out, "bestmove ")) << out;
    EXPECT_EQ(out.substr(out.size() - 8), "readyok\n");
}

TEST_P(Session, OptionListingShowsDefaultsAfterChanges) {
    EXPECT_EQ(Output("setoption name Hash value 128\nsetoption name Ponder value true\n"
                     "setoption name NalimovPath value /x\nuci\n"),
              "info string tablebase folder /x not found\n" + UciAnswer(GetParam()));
}

TEST_P(Session, ConfigurationFileChangesNothing) {
    std::ofstream(workDir + "/tovrek.cfg") << "Hash = 1\nPonder = true\n; comment\nEndcConfigFile\n";
    EXPECT_EQ(Output("uci\nisready\n"), UciAnswer(GetParam()) + "readyok\n");
}

TEST_P(Session, LongLinesAreReadWholeNeverInPieces) {
    // A megabyte of blanks inside one "position" line: the move after them is made.
    std::string line = "position startpos moves " + std::string(1 << 20, ' ') + "e2e4\n";
    EXPECT_EQ(Output(line + "position moves e7e5\nisready\n"), "readyok\n");
    EXPECT_EQ(Output(line + "position moves e2e4\n"), "Illegal move: e2e4\n");
    // A megabyte of garbage is ignored.
    EXPECT_EQ(Output(std::string(1 << 20, 'a') + "\nisready\n"), "readyok\n");
    // Past the longest line the reader takes, the rest of the line is dropped,
    // never dispatched as a command of its own.
    std::string overlong = std::string(MAX_COMMAND_LINE - 1, 'x') + "isready\n";
    EXPECT_EQ(Output(overlong + "isready\n"), "readyok\n");
    std::string overlongPosition = "position startpos moves " +
                                   std::string(MAX_COMMAND_LINE, ' ') + "e2e4\n";
    EXPECT_EQ(Output(overlongPosition + "position moves e2e4\n"), "");
    // Such a line is ignored whole: its head is not acted on either (here the
    // first move of a move list cut short).
    std::string cutShort = "position startpos moves e2e4 " + std::string(MAX_COMMAND_LINE, ' ') + "e7e5\n";
    EXPECT_EQ(Output(cutShort + "position moves e2e4\n"), "");
    EXPECT_EQ(Output(cutShort + "isready\n"), "readyok\n");
    // White space before the first word does not count toward the length.
    EXPECT_EQ(Output(std::string(MAX_COMMAND_LINE + 10, ' ') + "isready\n"), "readyok\n");
}

// Tokens may be separated by any white space, leading and trailing included;
// the keywords are recognised as before.
TEST_P(Session, AnyWhiteSpaceBetweenTokens) {
    const Exchange cases[] = {
        {"  uci\t\r\n", nullptr},  // the "uci" answer
        {"position\tstartpos\tmoves\te2e4\nposition moves e2e4\n", "Illegal move: e2e4\n"},
        {"position  startpos   moves e2e4 \t e7e5  \r\nposition moves e7e5 g1f3\n",
         "Illegal move: e7e5\n"},
        {"\t position startpos moves e2e4\nposition moves e7e5\n", ""},
        // FEN fields apart by tabs and runs of blanks: the move after them is made
        {"position fen 4k3/8/8/8/8/8/8/4K3\tw  -\t\t-  0\t1\tmoves\t\te1e2\n"
         "position moves e8e7 e2e3\n", ""},
        {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR  w KQkq - 0 1  moves  e2e4\n"
         "position moves e7e5\n", ""},
        {"position fen\t\t8/8/8/8/8/8/4K3/k7 \t b\nposition moves a1b1\n", ""},
        {"setoption\tname  Ponder\t\tvalue\ttrue\nisready\n", "readyok\n"},
    };
    for (const Exchange& c : cases)
        EXPECT_EQ(Output(c.input), c.output ? c.output : UciAnswer(GetParam()))
            << "input \"" << c.input << "\"";
    // "go" with its limits apart by runs of blanks and tabs: the depth counts.
    for (const char* go : {"  go  depth 3\n", "go\tdepth\t3\n", "\tgo depth \t 3 \r\n"}) {
        std::string out = SearchOutput(go);
        EXPECT_TRUE(HasLine(out, "info depth 3 ")) << go << out;
        EXPECT_FALSE(HasLine(out, "info depth 4 ")) << go << out;
        EXPECT_TRUE(HasLine(out, "bestmove ")) << go << out;
    }
}

// The node count of a fixed-depth search from the start position after the
// given setoption lines: the last "nodes" of the search's info lines.
int64_t NodesAfter(const std::string& program, const std::string& workDir, const std::string& options) {
    cEnginePipe engine(program, workDir);
    engine.SendRaw(options + "position startpos\ngo depth 6\n");
    std::string out = engine.ReadUntilLine("bestmove ", 60000);
    EXPECT_NE(out, "") << options;
    int64_t nodes = -1;
    for (size_t at = out.find(" nodes "); at != std::string::npos; at = out.find(" nodes ", at + 1))
        nodes = std::atoll(out.c_str() + at + 7);
    engine.SendRaw("quit\n");
    EXPECT_EQ(engine.Finish(30000).exitCode, 0);
    return nodes;
}

// An option named in another case, with any white space, and a check value in
// another case, really change the search: the node count of a fixed-depth
// search is that of the option set as listed, and not the default's.
TEST_P(Session, OptionNamesInAnyCaseTakeEffect) {
    const std::string program = GetParam().path;
    const int64_t defaults = NodesAfter(program, workDir, "");
    const int64_t nullMoveOff = NodesAfter(program, workDir, "setoption name NULLMOVE value false\n");
    ASSERT_GT(defaults, 0);
    ASSERT_NE(nullMoveOff, defaults) << "the observable does not tell the option";
    for (const char* line : {"setoption name nullmove value false\n", "setoption name NullMove value FALSE\n",
                             " setoption \t name \t nullmove \t value \t False \r\n"})
        EXPECT_EQ(NodesAfter(program, workDir, line), nullMoveOff) << line;
    // Set off and back on in other cases: the default search again.
    EXPECT_EQ(NodesAfter(program, workDir,
                         "setoption name NULLMOVE value false\nsetoption name nullMove value TRUE\n"),
              defaults);
    const int64_t lmrOff = NodesAfter(program, workDir, "setoption name LATE_MOVE_REDUCTION value OFF\n");
    ASSERT_NE(lmrOff, defaults);
    EXPECT_EQ(NodesAfter(program, workDir, "setoption name late_move_reduction value OFF\n"), lmrOff);
}

// Combo values, and the keywords "name" and "value", in any case: each line
// searches the tree of the same setting written as listed. Every pair is
// first shown to tell apart in the node count, so that a value read as
// another (as "all" once read as OFF) cannot pass.
TEST_P(Session, OptionValuesAndKeywordsInAnyCaseTakeEffect) {
    const std::string program = GetParam().path;
    const auto nodes = [&](const std::string& lines) { return NodesAfter(program, workDir, lines); };
    struct Case {
        const char* asListed;  // the setting written as "uci" lists it
        const char* other;     // a setting whose search differs from it
        std::vector<const char*> lines;  // the same setting, written otherwise
    };
    const Case cases[] = {
        {"setoption name NULLMOVE value false\n", "",
         {"SETOPTION NAME nullmove VALUE false\n", "setoption Name NULLMOVE Value False\n",
          "setoption\tNAME  NullMove\tvAlUe\tfalse\n"}},
        {"setoption name LATE_MOVE_REDUCTION value ALL\n", "setoption name LATE_MOVE_REDUCTION value OFF\n",
         {"setoption name LATE_MOVE_REDUCTION value OFF\nsetoption name LATE_MOVE_REDUCTION value all\n",
          "setoption name late_move_reduction VALUE All\n"}},
        {"setoption name LATE_MOVE_REDUCTION value NON_PV\n", "setoption name LATE_MOVE_REDUCTION value OFF\n",
         {"setoption name LATE_MOVE_REDUCTION value non_pv\n"}},
        {"setoption name FUTILITY_PRUNING value ALL\n", "setoption name FUTILITY_PRUNING value OFF\n",
         {"setoption name FUTILITY_PRUNING value OFF\nsetoption name FUTILITY_PRUNING value all\n"}},
        {"setoption name REDUCE_ON value KNOWLEDGE\n", "setoption name REDUCE_ON value HISTORY\n",
         {"setoption name REDUCE_ON value knowledge\n", "setoption name reduce_on value Knowledge\n"}},
    };
    for (const Case& c : cases) {
        const int64_t expected = nodes(c.asListed);
        ASSERT_GT(expected, 0) << c.asListed;
        ASSERT_NE(expected, nodes(*c.other != '\0' ? c.other : "")) << "the node count does not tell " << c.asListed;
        for (const char* line : c.lines)
            EXPECT_EQ(nodes(line), expected) << line << "reads otherwise than " << c.asListed;
    }
}

// Read by the poll of a running search, and by the wait of a pondering search
// that has finished its last iteration.
TEST_P(Session, StopWithWhiteSpaceBeforeItEndsASearch) {
    const std::pair<const char*, const char*> cases[] = {
        {"go infinite", " stop\n"},
        {"go infinite", "\t\tstop\r\n"},
        {"go infinite", "   STOP  \n"},
        {"go ponder depth 2", " stop\n"},
        {"go ponder depth 2", " \t ponderhit \r\n"},
    };
    for (const auto& [go, stop] : cases) {
        cEnginePipe engine(GetParam().path, workDir);
        engine.SendRaw("position startpos\n" + std::string(go) + "\n");
        // The search is under way (or waiting) before the line comes.
        EXPECT_EQ(engine.ReadUntilLine("bestmove ", 300), "") << go;
        engine.SendRaw(stop);
        EXPECT_NE(engine.ReadUntilLine("bestmove ", 20000), "") << go << ": \"" << stop << "\" did not end it";
        engine.SendRaw("isready\n");
        EXPECT_EQ(engine.ReadUntilLine("readyok", 20000), "readyok\n");
        EXPECT_EQ(engine.Finish(30000).exitCode, 0);
    }
}

TEST_P(Session, BenchEndsItsSecondAnswerWithALineEnd) {
    cEnginePipe engine(GetParam().path, workDir);
    engine.SendRaw("bench\n");
    EXPECT_EQ(engine.ReadUntilLine("bestmove ", 300), "");  // an infinite search
    engine.SendRaw("stop\nisready\n");
    bool found = false;
    std::vector<std::string> lines = engine.ReadUntil("readyok", 20000, &found);
    ASSERT_TRUE(found);
    EXPECT_EQ(lines.back(), "readyok");
    // The search's answer and the repeated move, each a line of its own.
    std::vector<std::string> answers;
    for (const std::string& line : lines)
        if (line.rfind("bestmove ", 0) == 0)
            answers.push_back(line);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].substr(0, answers[1].size()), answers[1]);
    EXPECT_EQ(answers[1].back(), ' ');
    EXPECT_EQ(answers[1].find("readyok"), std::string::npos);
    EXPECT_EQ(engine.Finish(30000).exitCode, 0);
}

// Lines of 100 KB of each kind reach the handlers whole; none crashes, and
// none leaves the engine unable to answer or search.
TEST_P(Session, HundredKilobyteLines) {
    const std::string big(100000, 'x');
    const std::string blanks(100000, ' ');
    std::string moves;
    while (moves.size() < 100000)
        moves += " g1f3 g8f6 f3g1 f6g8";
    const std::string lines[] = {
        "setoption name NalimovPath value /" + big,
        "setoption name NalimovPath value " + blanks + "/x" + blanks,
        "setoption name " + big + " value 1",
        "setoption name " + big,
        "setoption name Hash value 8" + blanks,
        blanks + "\t" + blanks,
        "position fen " + big,
        "position startpos moves" + moves,
        "position startpos moves " + big,
        "position fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1" + blanks + "moves e1e2",
        "isready" + big,
        "uci" + blanks,
        big,
    };
    std::string input;
    for (const std::string& line : lines)
        input += line + "\n";
    std::string out = SearchOutput(input + "position startpos\ngo depth 2 " + blanks + "\n");
    EXPECT_TRUE(HasLine(out, "bestmove ")) << out.substr(0, 300);
    EXPECT_EQ(out.substr(out.size() - 8), "readyok\n");
    // The same over a search: the poll reads them, drops them and stops at "stop".
    cEnginePipe engine(GetParam().path, workDir);
    engine.SendRaw("position startpos\ngo infinite\n");
    std::string during;
    for (const std::string& line : lines)
        during += line + "\n";
    engine.SendRaw(during + blanks + "stop\n");
    EXPECT_NE(engine.ReadUntilLine("bestmove ", 30000), "");
    engine.SendRaw("isready\n");
    EXPECT_EQ(engine.ReadUntilLine("readyok", 30000), "readyok\n");
    EXPECT_EQ(engine.Finish(30000).exitCode, 0);
}

TEST_P(Session, BinaryGarbage) {
    uint32_t seed = 0x9e3779b9u;
    for (int round = 0; round < 4; ++round) {
        std::string junk;
        for (int i = 0; i < 200000; ++i) {
            seed = seed * 1664525u + 1013904223u;
            char c = static_cast<char>(seed >> 24);
            // Keep the keywords out so that the junk cannot start a search.
            if (c == 'g' || c == 'G' || c == 'b' || c == 'B' || c == 'q' || c == 'Q')
                c = '\0';
            junk += c;
        }
        cEngineRun run = Run(junk + "\nisready\n");
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_NE(run.output.find("readyok\n"), std::string::npos);
    }
    // Position commands full of junk.
    std::string junk = "position fen ";
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        junk += static_cast<char>(seed >> 24);
    }
    for (char& c : junk)
        if (c == '\n')
            c = ' ';
    cEngineRun run = Run(junk + "\nposition startpos moves " + junk.substr(13) + "\nisready\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output.substr(run.output.size() - 8), "readyok\n");
}

// Random lines built from the protocol's own words, FEN pieces and move-like
// tokens reach far deeper into the handlers than raw bytes do. ("go" and
// "bench" are left out: they start searches.)
TEST_P(Session, RandomCommandsFromProtocolWords) {
    const char* words[] = {"position", "startpos", "fen", "moves", "MOVES", "setoption name", "value",
                           "Hash", "Clear Hash", "Ponder", "NalimovPath", "NalimovCache", "REDUCE_ON",
                           "uci", "ucinewgame", "isready", "stop", "ponderhit", "w", "b", "-", "KQkq",
                           "AHah", "e3", "0", "1", "99999999999", "-7", "true", "e2e4", "e7e8q",
                           "a7a8N", "e1g1", "e1h1", "0000", "(none)", "\t", " ", "\r"};
    const char fenChars[] = "pnbrqkPNBRQK12345678/x ";
    uint32_t seed = 2024;
    auto next = [&](uint32_t bound) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    std::string input;
    const char* starts[] = {"position fen ", "position fen ", "position startpos moves ",
                            "position moves ", "position ", "setoption name ", "isready ", "UCI ",
                            ""};
    for (int line = 0; line < 400; ++line) {
        input += starts[next(std::size(starts))];
        int count = 1 + static_cast<int>(next(12));
        for (int i = 0; i < count; ++i) {
            switch (next(4)) {
            case 0: {  // a FEN-like run
                int length = static_cast<int>(next(70));
                for (int j = 0; j < length; ++j)
                    input += fenChars[next(sizeof fenChars - 1)];
                break;
            }
            case 1: {  // a move-like token
                input += static_cast<char>('a' + next(9));
                input += static_cast<char>('1' + next(9));
                input += static_cast<char>('a' + next(9));
                input += static_cast<char>('1' + next(9));
                if (next(3) == 0)
                    input += "qrbnkx"[next(6)];
                break;
            }
            default:
                input += words[next(std::size(words))];
            }
            input += ' ';
        }
        input += '\n';
        if (line % 50 == 0)  // keep starting from real positions too
            input += "position startpos moves e2e4 c7c5 g1f3\n";
    }
    cEngineRun run = Run(input + "isready\n");
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_GE(run.output.size(), 8u);
    EXPECT_EQ(run.output.substr(run.output.size() - 8), "readyok\n");
}

TEST_P(Session, ClosedOutputDoesNotKillTheEngine) {
    cEnginePipe engine(GetParam().path, workDir);
    engine.CloseOutput();
    std::string input;
    for (int i = 0; i < 2000; ++i)
        input += "uci\nisready\n";
    engine.SendRaw(input);
    cEngineRun run = engine.Finish(60000);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 0);
}

TEST_P(Session, AnswersWhileInputIsStillOpen) {
    // The engine must not wait for more input before answering a whole line.
    cEnginePipe engine(GetParam().path, workDir);
    engine.SendRaw("isready\n");
    EXPECT_EQ(engine.ReadUntilLine("readyok", 20000), "readyok\n");
    engine.SendRaw("uci\n");
    EXPECT_EQ(engine.ReadUntilLine("uciok", 20000), UciAnswer(GetParam()));
    engine.SendRaw("quit\n");
    cEngineRun run = engine.Finish(20000);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "");
}

TEST_P(Session, IsReadyDuringASearchIsAnsweredAndOtherLinesDropped) {
    cEnginePipe engine(GetParam().path, workDir);
    engine.SendRaw("position startpos\ngo infinite\n");
    engine.SendRaw("uci\nposition startpos moves e2e4\nisready\n");
    // Generous: a loaded machine or the sanitizer build may be slow.
    std::string upToReady = engine.ReadUntilLine("readyok", 30000);
    EXPECT_NE(upToReady, "");
    EXPECT_FALSE(HasLine(upToReady, "bestmove")) << upToReady;  // the search goes on
    engine.SendRaw("stop\n");
    std::string bestmove = engine.ReadUntilLine("bestmove ", 30000);
    EXPECT_NE(bestmove, "");
    // "uci" and "position" were dropped during the search: the position is
    // still the start position, and no "uciok" came.
    engine.SendRaw("position moves e2e4\nisready\n");
    std::string rest = engine.ReadUntilLine("readyok", 30000);
    EXPECT_EQ(rest, "readyok\n");
    cEngineRun run = engine.Finish(30000);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(HasLine(upToReady + bestmove + rest + run.output, "uciok"));
}

TEST_P(Session, HalfALineDoesNotHoldUpTheSearch) {
    // The poll must not wait for the end of a line that has only begun: the
    // search ends by its own limit while "isrea" still waits for its end.
    cEnginePipe engine(GetParam().path, workDir);
    engine.SendRaw("position startpos\ngo movetime 200\nisrea");
    EXPECT_NE(engine.ReadUntilLine("bestmove ", 30000), "");
    engine.SendRaw("dy\n");
    EXPECT_EQ(engine.ReadUntilLine("readyok", 30000), "readyok\n");
    EXPECT_EQ(engine.Finish(30000).exitCode, 0);
}

TEST_P(Session, EndOfInputDuringASearchEndsQuietly) {
    cEngineRun run = Run("position startpos\ngo infinite\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(HasLine(run.output, "bestmove")) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Programs, Session, ::testing::ValuesIn(PROGRAMS),
                         [](const ::testing::TestParamInfo<Program>& info) { return info.param.name; });

}  // namespace
