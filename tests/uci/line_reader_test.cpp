// The input line reader on a pipe the test writes into piece by piece.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "uci/line_reader.h"

namespace {

class LineReader : public ::testing::Test {
protected:
    void SetUp() override {
        signal(SIGPIPE, SIG_IGN);
        ASSERT_EQ(pipe(fds), 0);
        lineReader::Reset(fds[0]);
    }
    void TearDown() override {
        CloseWriter();
        close(fds[0]);
        lineReader::Reset(0);
    }
    void Write(const std::string& text) {
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = write(fds[1], text.data() + done, text.size() - done);
            ASSERT_GT(n, 0);
            done += static_cast<size_t>(n);
        }
    }
    void CloseWriter() {
        if (fds[1] >= 0)
            close(fds[1]);
        fds[1] = -1;
    }
    std::string Read(size_t size = 256, bool mayBlock = true) {
        std::string buf(size, '?');
        ok = lineReader::ReadLine(buf.data(), size, mayBlock);
        return std::string(buf.c_str());
    }

    int fds[2] = {-1, -1};
    bool ok = false;
};

TEST_F(LineReader, WaitsOnlyForWholeLines) {
    EXPECT_FALSE(lineReader::LineWaiting());
    Write("sto");
    EXPECT_FALSE(lineReader::LineWaiting());
    Write("p\r\nisready\n");
    EXPECT_TRUE(lineReader::LineWaiting());
    EXPECT_EQ(Read(), "stop");  // the CR before the line end is dropped
    EXPECT_TRUE(ok);
    EXPECT_TRUE(lineReader::LineWaiting());
    EXPECT_EQ(Read(), "isready");
    EXPECT_FALSE(lineReader::LineWaiting());
}

TEST_F(LineReader, NonBlockingReadWithoutLineReturnsNothing) {
    Write("partial");
    EXPECT_EQ(Read(256, false), "");
    EXPECT_TRUE(ok);
    Write(" line\n");
    EXPECT_EQ(Read(256, false), "partial line");
}

TEST_F(LineReader, EndOfInputIsWaitingAndReadsAsFalse) {
    Write("last line without end");
    EXPECT_FALSE(lineReader::LineWaiting());
    CloseWriter();
    EXPECT_TRUE(lineReader::LineWaiting());
    EXPECT_EQ(Read(), "last line without end");
    EXPECT_TRUE(ok);
    EXPECT_TRUE(lineReader::LineWaiting());
    EXPECT_EQ(Read(), "");
    EXPECT_FALSE(ok);
    EXPECT_FALSE(lineReader::ReadLine(nullptr, 0, true));
}

TEST_F(LineReader, EmptyLinesAndLoneCarriageReturns) {
    Write("\n\r\n\r\rx\r\n");
    EXPECT_EQ(Read(), "");
    EXPECT_TRUE(ok);
    EXPECT_EQ(Read(), "");
    EXPECT_TRUE(ok);
    EXPECT_EQ(Read(), "x");  // CRs are white space: at a line's start they go too
}

TEST_F(LineReader, WhiteSpaceAroundTheLineGoes) {
    const std::pair<const char*, const char*> cases[] = {
        {" stop\n", "stop"},
        {"\tisready\n", "isready"},
        {"  go  depth 5  \r\n", "go  depth 5"},  // inside the line it stays
        {"\v\f\r \tquit\t\r\n", "quit"},
        {" \t \r\n", ""},
        {"position\tstartpos\n", "position\tstartpos"},
    };
    for (const auto& [text, line] : cases) {
        Write(text);
        EXPECT_TRUE(lineReader::LineWaiting()) << text;
        EXPECT_EQ(Read(), line) << text;
        EXPECT_TRUE(ok);
    }
    // Leading white space never counts against the caller's buffer.
    Write(std::string(5000, ' ') + "isready\n");
    EXPECT_EQ(Read(8), "isready");
    bool cut = true;
    Write("\t  abcdefg\n");
    std::string buf(8, '?');
    ASSERT_TRUE(lineReader::ReadLine(buf.data(), buf.size(), true, &cut));
    EXPECT_FALSE(cut);
    Write("abcdefgh\n");
    ASSERT_TRUE(lineReader::ReadLine(buf.data(), buf.size(), true, &cut));
    EXPECT_TRUE(cut);  // one character too many
    EXPECT_STREQ(buf.c_str(), "abcdefg");
    // A line of white space only, then the end of input.
    Write("   ");
    CloseWriter();
    EXPECT_TRUE(lineReader::LineWaiting());
    EXPECT_EQ(Read(), "");
    EXPECT_FALSE(ok);
}

TEST_F(LineReader, BinaryBytesPassThrough) {
    Write(std::string("a\0b\xff\n", 5));
    std::string buf(16, '?');
    ASSERT_TRUE(lineReader::ReadLine(buf.data(), buf.size(), true));
    EXPECT_EQ(buf.substr(0, 5), std::string("a\0b\xff\0", 5));
}

TEST_F(LineReader, BlockingReadKeepsHeadOfLongLineAndDropsRest) {
    // Longer than both the caller's buffer and the reader's own buffer.
    std::string line(300000, 'x');
    line[0] = 'g';
    line[1] = 'o';
    std::thread writer([&] { Write(line + "\nisready\n"); });
    std::string head = Read(10, true);
    writer.join();
    EXPECT_EQ(head, "goxxxxxxx");
    EXPECT_EQ(Read(), "isready");  // the rest of the long line never shows up as a line
}

TEST_F(LineReader, BlockingReadGetsAWholeLongLine) {
    std::string line(200000, 'y');
    line.back() = 'z';
    std::thread writer([&] { Write(line + "\nquit\n"); });
    std::string got = Read(line.size() + 1, true);
    writer.join();
    EXPECT_EQ(got, line);
    EXPECT_EQ(Read(), "quit");
}

TEST_F(LineReader, PollTakesHeadOfOverlongLineWithoutWaitingForItsEnd) {
    // More than the reader's buffer, and no line end yet: the poll must not block.
    std::string big(70000, 's');
    big.replace(0, 4, "stop");
    std::thread writer([&] { Write(big); });
    // Wait until the reader's buffer is full.
    for (int i = 0; i < 2000 && !lineReader::LineWaiting(); ++i)
        usleep(1000);
    ASSERT_TRUE(lineReader::LineWaiting());
    EXPECT_EQ(Read(256, false), std::string("stop") + std::string(251, 's'));
    writer.join();
    // The rest of that line is dropped as it arrives, even across polls.
    EXPECT_FALSE(lineReader::LineWaiting());
    Write(std::string(1000, 's'));
    EXPECT_FALSE(lineReader::LineWaiting());
    Write("tail\nponderhit\n");
    EXPECT_TRUE(lineReader::LineWaiting());
    EXPECT_EQ(Read(256, false), "ponderhit");
}

}  // namespace
