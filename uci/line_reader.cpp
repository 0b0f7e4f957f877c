// Line reader on file descriptor 0 (see line_reader.h).
#include "uci/line_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "uci/uci_internal.h"

namespace lineReader {
namespace {

// Large enough for any ordinary UCI line; a longer line passes through it in
// pieces that the reader stitches together (or drops) itself.
constexpr size_t BUFFER_SIZE = size_t(1) << 16;

char buffer[BUFFER_SIZE];
size_t head = 0;           // first unread byte
size_t tail = 0;           // one past the last buffered byte
bool endOfInput = false;   // read gave 0 or failed: nothing more will come
bool dropping = false;     // the rest of an over-long line is being thrown away
int inputFd = 0;

const char* FindLineEnd() {
    return static_cast<const char*>(std::memchr(buffer + head, '\n', tail - head));
}

// Throws away the rest of a line whose head was already handed out.
void DropRestOfLine() {
    if (!dropping)
        return;
    const char* end = FindLineEnd();
    if (end) {
        head = static_cast<size_t>(end - buffer) + 1;
        dropping = false;
    } else {
        head = tail;
    }
}

// White space at the start of a line is no part of it: drop it as it comes,
// so that it neither fills the reader's buffer nor a caller's.
void SkipLeadingBlanks() {
    if (dropping)
        return;
    while (head < tail && buffer[head] != '\n' && IsWhiteSpace(buffer[head]))
        ++head;
}

// Reads what input is there into the buffer. With block set, waits until at
// least one byte or the end of input arrives; otherwise returns at once.
void Fill(bool block) {
    if (endOfInput)
        return;
    if (head > 0) {
        std::memmove(buffer, buffer + head, tail - head);
        tail -= head;
        head = 0;
    }
    if (tail == BUFFER_SIZE)
        return;
    for (;;) {
        pollfd p{inputFd, POLLIN, 0};
        int ready = poll(&p, 1, block ? -1 : 0);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            endOfInput = true;
            return;
        }
        if (ready == 0)
            return;
        if (p.revents & POLLNVAL) {
            endOfInput = true;
            return;
        }
        ssize_t n = read(inputFd, buffer + tail, BUFFER_SIZE - tail);
        if (n > 0) {
            tail += static_cast<size_t>(n);
            return;
        }
        if (n == 0) {
            endOfInput = true;
            return;
        }
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!block)
                return;
            continue;
        }
        endOfInput = true;
        return;
    }
}

bool Waiting() {
    return FindLineEnd() != nullptr || endOfInput || (tail - head) == BUFFER_SIZE;
}

}  // namespace

bool LineWaiting() {
    DropRestOfLine();
    SkipLeadingBlanks();
    // What is read may be dropped at once (white space, the rest of a long
    // line): then look again, a few times at most, so the poll stays cheap.
    for (int round = 0; round < 4 && !Waiting(); ++round) {
        const size_t buffered = tail - head;
        const bool ended = endOfInput;
        Fill(false);
        if (tail - head == buffered && endOfInput == ended)
            break;  // nothing came
        DropRestOfLine();
        SkipLeadingBlanks();
    }
    return Waiting();
}

bool ReadLine(char* buf, size_t size, bool mayBlock, bool* cut) {
    if (cut)
        *cut = false;
    if (size == 0)
        return false;
    buf[0] = '\0';
    if (!mayBlock && !LineWaiting())
        return true;

    size_t kept = 0;        // characters stored in buf
    size_t lineLength = 0;  // characters of the line seen so far
    bool ended = false;     // the line end was found
    for (;;) {
        DropRestOfLine();
        if (lineLength == 0)
            SkipLeadingBlanks();
        const char* end = FindLineEnd();
        size_t take = end ? static_cast<size_t>(end - (buffer + head)) : tail - head;
        if (take > 0) {
            size_t room = size - 1 - kept;
            size_t copy = take < room ? take : room;
            std::memcpy(buf + kept, buffer + head, copy);
            kept += copy;
            lineLength += take;
        }
        if (end) {
            head += take + 1;
            ended = true;
            break;
        }
        head = tail;
        if (endOfInput)
            break;
        if (!mayBlock) {
            // Only the head of an over-long line was waiting: hand it out and
            // drop the rest as it comes, so the poll never waits for it.
            dropping = true;
            if (cut)
                *cut = true;
            break;
        }
        Fill(true);
        if (endOfInput && head == tail)
            break;
    }
    if (!ended && lineLength == 0) {
        buf[0] = '\0';
        return false;
    }
    if (cut && lineLength > kept)
        *cut = true;
    while (kept > 0 && IsWhiteSpace(buf[kept - 1]))
        --kept;
    buf[kept] = '\0';
    return true;
}

void Reset(int fd) {
    inputFd = fd;
    head = tail = 0;
    endOfInput = false;
    dropping = false;
}

}  // namespace lineReader
