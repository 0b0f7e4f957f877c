// The input poll of a running search on a pipe, the clock, and the format
// of the principal-variation information line.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <thread>

#include "search/search.h"
#include "uci/line_reader.h"
#include "uci/uci.h"

namespace {

class Poll : public ::testing::Test {
protected:
    // SIGPIPE is ignored so a write to a pipe with no reader returns an error instead of ending
    // the test process. The reader is pointed at the pipe's read end, and the state is THINKING so
    // that polls act on what they read.
    void SetUp() override {
        signal(SIGPIPE, SIG_IGN);
        InstallSearchHost();
        ASSERT_EQ(pipe(fds), 0);
        lineReader::Reset(fds[0]);
        searchControl.state = SEARCH_THINKING;
        quitRequested = 0;
    }
    // Puts the reader back on descriptor 0 and the search state back to idle. Both are
    // process-wide, and later tests in other suites rely on them.
    void TearDown() override {
        CloseWriter();
        close(fds[0]);
        lineReader::Reset(0);
        searchControl.state = SEARCH_IDLE;
        quitRequested = 0;
    }
    // A short write would leave a line cut in two, so a short count fails the test right away.
    void Write(const std::string& text) { ASSERT_EQ(write(fds[1], text.data(), text.size()), ssize_t(text.size())); }
    // Marks the descriptor -1 after closing it, so TearDown does no second close after
    // EndOfInputCountsAsQuit has closed it already.
    void CloseWriter() {
        if (fds[1] >= 0)
            close(fds[1]);
        fds[1] = -1;
    }
    // Output of one poll.
    std::string PollOnce() {
        testing::internal::CaptureStdout();
        uci.PollInput();
        return testing::internal::GetCapturedStdout();
    }

    int fds[2] = {-1, -1};
};

// The first word, after any white space, is compared without regard to case against "stop" or
// "quit" as a prefix, so "stopping" stops but "sto" and "s top" do not. A quit also sets
// quitRequested. Every line is taken even when ignored, such as "uci" or "go depth 3", and no poll
// prints anything here.
TEST_F(Poll, StopAndQuitInAnyCaseAndAsPrefix) {
    const struct {
        const char* line;
        uint32_t state;
        uint8_t quit;
    } cases[] = {
        {"stop\n", SEARCH_STOP, 0},      {"STOP\n", SEARCH_STOP, 0},
        {"stopping\n", SEARCH_STOP, 0},  {"stop\r\n", SEARCH_STOP, 0},
        {"quit\n", SEARCH_STOP, 1},      {"Quit now\n", SEARCH_STOP, 1},
        {"sto\n", SEARCH_THINKING, 0},   {" stop\n", SEARCH_STOP, 0},
        {"\t \tSTOP \r\n", SEARCH_STOP, 0}, {"   quit\n", SEARCH_STOP, 1},
        {"s top\n", SEARCH_THINKING, 0}, {" \n", SEARCH_THINKING, 0},
        {"uci\n", SEARCH_THINKING, 0},   {"go depth 3\n", SEARCH_THINKING, 0},
    };
    for (const auto& c : cases) {
        searchControl.state = SEARCH_THINKING;
        quitRequested = 0;
        Write(c.line);
        EXPECT_EQ(PollOnce(), "") << c.line;
        EXPECT_EQ(searchControl.state, c.state) << c.line;
        EXPECT_EQ(quitRequested, c.quit) << c.line;
        EXPECT_FALSE(lineReader::LineWaiting()) << c.line;  // the line was taken
    }
}

// noTimeLimit is set so that a ponder hit sets SEARCH_PONDERHIT. All nine letters are needed:
// "ponderhi" leaves the search pondering.
TEST_F(Poll, PonderHitInAnyCaseOverItsNineLetters) {
    // Without a clock a ponder hit turns the pondering search into a normal one.
    const struct {
        const char* line;
        uint32_t state;
    } cases[] = {
        {"ponderhit\n", SEARCH_PONDERHIT},
        {"\t  ponderhit\r\n", SEARCH_PONDERHIT},
        {"PonderHit now\n", SEARCH_PONDERHIT},
        {"ponderhi\n", SEARCH_PONDERING},
        {"ponder\n", SEARCH_PONDERING},
    };
    for (const auto& c : cases) {
        searchControl.state = SEARCH_PONDERING;
        searchControl.noTimeLimit = 1;
        Write(c.line);
        EXPECT_EQ(PollOnce(), "") << c.line;
        EXPECT_EQ(searchControl.state, c.state) << c.line;
        EXPECT_EQ(quitRequested, 0) << c.line;
    }
    searchControl.noTimeLimit = 0;
}

// Each poll takes at most one line, so "stop" after "ISREADY" waits for the second poll. The
// search state is untouched by isready.
TEST_F(Poll, IsReadyIsAnsweredAtOnceWithoutDisturbingTheSearch) {
    Write("isready\n");
    EXPECT_EQ(PollOnce(), "readyok\n");
    EXPECT_EQ(searchControl.state, SEARCH_THINKING);
    Write("ISREADY\nstop\n");
    EXPECT_EQ(PollOnce(), "readyok\n");
    EXPECT_EQ(PollOnce(), "");
    EXPECT_EQ(searchControl.state, SEARCH_STOP);
}

// A line with no line feed yet is neither consumed nor acted on. Once the rest arrives, the joined
// "stop" stops the search.
TEST_F(Poll, NeverBlocksOnAnIncompleteLine) {
    EXPECT_EQ(PollOnce(), "");
    Write("sto");
    EXPECT_EQ(PollOnce(), "");
    EXPECT_EQ(searchControl.state, SEARCH_THINKING);
    Write("p\n");
    PollOnce();
    EXPECT_EQ(searchControl.state, SEARCH_STOP);
}

// Once the search is stopped, the poll reads nothing, so the quit stays queued for the command
// loop.
TEST_F(Poll, ReadsNothingOnceStopped) {
    searchControl.state = SEARCH_STOP;
    Write("quit\n");
    PollOnce();
    EXPECT_EQ(quitRequested, 0);
    EXPECT_TRUE(lineReader::LineWaiting());  // left for the command loop
}

TEST_F(Poll, EndOfInputCountsAsQuit) {
    CloseWriter();
    PollOnce();
    EXPECT_EQ(searchControl.state, SEARCH_STOP);
    EXPECT_EQ(quitRequested, 1);
}

// The line is longer than the poll's buffer. The part past that buffer is thrown away with the
// line, so the "stop" at its end is never taken as a command, and the next poll answers the
// isready.
TEST_F(Poll, LongLineIsOneLine) {
    // The rest of a long line must not come back as a "stop" of its own.
    Write("info " + std::string(300, 'x') + "stop\nisready\n");
    EXPECT_EQ(PollOnce(), "");
    EXPECT_EQ(PollOnce(), "readyok\n");
    EXPECT_EQ(searchControl.state, SEARCH_THINKING);
}

TEST_F(Poll, WhiteSpaceBeforeTheWordNeverFillsABuffer) {
    // More blanks than the poll's line buffer holds ...
    Write(std::string(300, ' ') + "isready\n");
    EXPECT_EQ(PollOnce(), "readyok\n");
    // ... and more than the reader's own: the poll meets them in pieces,
    // never blocks on them, and still finds the word after them.
    std::thread writer([&] { Write(std::string(100000, ' ') + "\t stop\n"); });
    // Gives the writer thread up to 5000 polls with 200 µs sleeps between them to push 100000
    // blanks through the pipe; no poll may print anything while the blanks come in.
    for (int i = 0; i < 5000 && searchControl.state != SEARCH_STOP; ++i) {
        EXPECT_EQ(PollOnce(), "");
        usleep(200);
    }
    writer.join();
    PollOnce();
    EXPECT_EQ(searchControl.state, SEARCH_STOP);
}

// Each case sets the clock state so that the last poll lies sinceLastPoll ms back, with a 200 ms
// old start, 1000 nodes and no clock limit. With a period of 1000 the poll is not due and the
// input stays unread. A 100 ms movetime is used up after 200 ms and stops the search. A node limit
// of 10 below 1000 nodes is ignored on this path.
TEST_F(Poll, PollDueByTheClockSeesInputAndTimeButNotTheNodeLimit) {
    // Between the polls by node count the search polls once pollPeriod ms
    // have passed since the last poll. The node limit stays with the polls by
    // node count, so a node-limited search stops where it always did.
    struct Case {
        const char* what;
        const char* input;
        uint32_t period, sinceLastPoll, nodeLimit, moveTime;
        uint32_t state;
        const char* output;
    } cases[] = {
        {"not due", "stop\n", 1000, 0, 0, 0, SEARCH_THINKING, ""},
        {"due: stop", "stop\n", 2, 5, 0, 0, SEARCH_STOP, ""},
        {"due: isready", "isready\n", 2, 5, 0, 0, SEARCH_THINKING, "readyok\n"},
        {"due: movetime used up", "", 2, 5, 0, 100, SEARCH_STOP, ""},
        {"due: node limit reached", "", 2, 5, 10, 0, SEARCH_THINKING, ""},
    };
    cSearchControl& sc = searchControl;
    for (const Case& c : cases) {
        sc.state = SEARCH_THINKING;
        sc.iteration = 3;
        sc.noTimeLimit = 1;
        sc.startTick = uci.GetTime() - 200;
        sc.lastInfoTime = 0;
        sc.nodes = 1000;
        sc.nodeLimit = c.nodeLimit;
        sc.moveTime = c.moveTime;
        sc.pollPeriod = c.period;
        sc.lastPollTick = uci.GetTime() - c.sinceLastPoll;
        Write(c.input);
        testing::internal::CaptureStdout();
        PollWhenDue();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output) << c.what;
        EXPECT_EQ(sc.state, c.state) << c.what;
        // The line is still waiting only in the case that is not due, the one with a period of
        // 1000.
        EXPECT_EQ(lineReader::LineWaiting(), c.period == 1000) << c.what << ": input read when not due";
        if (c.period != 1000) {
            EXPECT_LE(uci.GetTime() - sc.lastPollTick, 100u) << c.what << ": the poll was not noted";
        }
        // Drains any line a case left, so the next case starts with an empty pipe.
        char rest[64];
        while (lineReader::LineWaiting())
            lineReader::ReadLine(rest, sizeof rest, false);
    }
    // searchControl is global, so its limits go back to zero for the tests that follow.
    sc.noTimeLimit = 0;
    sc.nodeLimit = 0;
    sc.moveTime = 0;
    sc.pollPeriod = 0;
}

// A 60 ms sleep must read as at least 55 ms. The 5000 ms bound only guards against a clock in
// other units.
TEST(Clock, CountsMilliseconds) {
    uint32_t start = uci.GetTime();
    usleep(60000);
    uint32_t elapsed = uci.GetTime() - start;
    EXPECT_GE(elapsed, 55u);
    EXPECT_LT(elapsed, 5000u);
}

// PrintInfo's line with the time and nps fields taken out.
std::string InfoLine(const cMove* pv, int depth, int score, uint32_t state, uint64_t nodes) {
    searchControl.state = state;
    searchControl.nodes = nodes;
    searchControl.startTick = uci.GetTime();
    testing::internal::CaptureStdout();
    uci.PrintInfo(pv, depth, score);
    std::string line = testing::internal::GetCapturedStdout();
    searchControl.state = SEARCH_IDLE;
    line = std::regex_replace(line, std::regex("time [0-9]+ "), "time T ");
    return std::regex_replace(line, std::regex("nps [0-9]+ "), "");
}

TEST(InfoLine, ScoresAndMoves) {
    // Squares carry the rank in the high nibble and the file in the low one: 0x14 is file 4, rank
    // 1, printed e2.
    const cMove e2e4 = MakeMoveWord(0x14, 0x34, PAWN), e7e5 = MakeMoveWord(0x64, 0x44, PAWN), g1f3 = MakeMoveWord(0x06, 0x25, KNIGHT);
    const cMove line[] = {e2e4, e7e5, g1f3, NO_MOVE};
    const struct {
        int depth;
        int score;
        const char* expected;
    } cases[] = {
        {3, 256, "info depth 3 score cp 100 time T nodes 77 pv e2e4 e7e5 g1f3 \n"},
        {3, -300, "info depth 3 score cp -117 time T nodes 77 pv e2e4 e7e5 g1f3 \n"},
        {2, 0, "info depth 2 score cp 0 time T nodes 77 pv e2e4 e7e5 \n"},  // depth caps the line
        // The mate range starts at 29500 on either side.
        {9, 29499, "info depth 9 score cp 11523 time T nodes 77 pv e2e4 e7e5 g1f3 \n"},
        {9, 29500, "info depth 9 score mate 250 time T nodes 77 pv e2e4 e7e5 g1f3 \n"},
        {9, -29499, "info depth 9 score cp -11523 time T nodes 77 pv e2e4 e7e5 g1f3 \n"},
        {9, -29500, "info depth 9 score mate -250 time T nodes 77 pv e2e4 e7e5 g1f3 \n"},
        // The longest table win (127 moves, 29746) probed at ply 60 is still a mate.
        {9, 29686, "info depth 9 score mate 157 time T nodes 77 pv e2e4 e7e5 g1f3 \n"},
        {9, -29686, "info depth 9 score mate -157 time T nodes 77 pv e2e4 e7e5 g1f3 \n"},
        {9, 29999, "info depth 9 score mate 1 time T nodes 77 pv e2e4 e7e5 g1f3 \n"},
        {9, -29998, "info depth 9 score mate -1 time T nodes 77 pv e2e4 e7e5 g1f3 \n"},
        {9, -29999, "info depth 9 score mate 0 time T nodes 77 pv e2e4 e7e5 g1f3 \n"},
        {60, 1, "info depth 60 score cp 0 time T nodes 77 pv e2e4 e7e5 g1f3 \n"},
        {61, 1, ""},
    };
    // Centipawns are the score * 100 / 256, truncated toward zero: 256 gives 100 and -300 gives
    // -117. From 29500 up, mate = (30000 - score + 1) / 2, so 29686 gives 157. From -29500 down it
    // is -((30000 + score) / 2), so -29998 gives -1 and -29999 gives 0. A depth above 60 prints no
    // line at all.
    for (const auto& c : cases)
        EXPECT_EQ(InfoLine(line, c.depth, c.score, SEARCH_THINKING, 77), c.expected) << c.score;

    const cMove withNull[] = {e2e4, NULL_MOVE, g1f3, NO_MOVE};
    // The principal variation stops at the first NULL_MOVE, so only e2e4 is printed.
    EXPECT_EQ(InfoLine(withNull, 5, 0, SEARCH_THINKING, 1), "info depth 5 score cp 0 time T nodes 1 pv e2e4 \n");
}

// The clock may tick between setting startTick and printing, so up to 20 attempts look for a line
// at time 0. Such a line must print no nps field, since nps would divide by the time.
TEST(InfoLine, NoNodesPerSecondAtTimeZero) {
    const cMove line[] = {NO_MOVE};
    bool sawTimeZero = false;
    for (int attempt = 0; attempt < 20 && !sawTimeZero; ++attempt) {
        searchControl.state = SEARCH_THINKING;
        searchControl.nodes = 10;
        searchControl.startTick = uci.GetTime();
        testing::internal::CaptureStdout();
        uci.PrintInfo(line, 1, 0);
        std::string out = testing::internal::GetCapturedStdout();
        if (out.find(" time 0 ") != std::string::npos) {
            sawTimeZero = true;
            EXPECT_EQ(out, "info depth 1 score cp 0 time 0 nodes 10 pv \n");
        }
    }
    searchControl.state = SEARCH_IDLE;
    EXPECT_TRUE(sawTimeZero);
}

// A stopped search prints the score of the last line printed before it: 512 gives cp 200, and the
// -9000 passed in is ignored and leaves lastInfoScore alone. A pondering search counts as running
// and updates it to 100.
TEST(InfoLine, StoppedSearchRepeatsTheLastScore) {
    const cMove line[] = {MakeMoveWord(0x14, 0x34, PAWN), NO_MOVE};
    InfoLine(line, 4, 512, SEARCH_THINKING, 5);
    EXPECT_EQ(InfoLine(line, 5, -9000, SEARCH_STOP, 5), "info depth 5 score cp 200 time T nodes 5 pv e2e4 \n");
    EXPECT_EQ(lastInfoScore, 512);
    InfoLine(line, 6, 100, SEARCH_PONDERING, 5);
    EXPECT_EQ(lastInfoScore, 100);
}

// Five billion nodes do not fit in 32 bits, so the node count and nps must be worked in 64 bits.
// nps is nodes * 1000 / time, truncated, with the time at least 2000 ms.
TEST(InfoLine, NodesPerSecond) {
    const cMove line[] = {NO_MOVE};
    searchControl.state = SEARCH_THINKING;
    searchControl.nodes = 5000000000ull;  // past 32 bits
    searchControl.startTick = uci.GetTime() - 2000;
    testing::internal::CaptureStdout();
    uci.PrintInfo(line, 1, 0);
    std::string out = testing::internal::GetCapturedStdout();
    searchControl.state = SEARCH_IDLE;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(out, m, std::regex("info depth 1 score cp 0 time ([0-9]+) nodes 5000000000 nps ([0-9]+) pv \n")))
        << out;
    uint64_t time = std::stoull(m[1]), nps = std::stoull(m[2]);
    EXPECT_GE(time, 2000u);
    EXPECT_EQ(nps, 5000000000ull * 1000 / time);
}

}  // namespace
