/*
 * Starts a program with its standard input and output joined to two pipes, and sets the parent's
 * ends non-blocking. Every read goes through Fill, which polls and appends whatever arrived to
 * buffer_. ReadLine, ReadUntil and ReadUntilLine then cut lines from that buffer. SendRaw calls
 * Fill between partial writes, so an engine blocked on a full output pipe can still drain our
 * input. Finish and the destructor close the input, collect the output and reap the child through
 * Reap; once exited_ is set, nothing waits on the pid again.
 */
#include "tests/support/engine_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

int64_t NowMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds and nanoseconds become whole milliseconds. The monotonic clock does not jump when
    // the wall clock is set.
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

cEnginePipe::cEnginePipe(const std::string& program, const std::string& workDir,
                         const std::function<bool()>& inChild) {
    // A test writing into a closed pipe must see EPIPE, not die.
    signal(SIGPIPE, SIG_IGN);
    int in[2];
    int out[2];
    if (pipe(in) != 0) throw std::runtime_error("pipe failed");
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        throw std::runtime_error("pipe failed");
    }
    pid_ = fork();
    if (pid_ < 0) {
        for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        // Only fds 0 and 1 may stay open in the child: if it kept in[1], its own standard input
        // would never reach end of file.
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        // 127 means the directory or the exec failed and 126 means inChild refused, so a test can
        // tell the two apart from the exit code.
        if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(127);
        if (inChild && !inChild()) _exit(126);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
    // Without O_NONBLOCK a write to a full pipe would block forever, and Fill's read loop would
    // never stop at EAGAIN.
    fcntl(toChild_, F_SETFL, fcntl(toChild_, F_GETFL) | O_NONBLOCK);
    fcntl(fromChild_, F_SETFL, fcntl(fromChild_, F_GETFL) | O_NONBLOCK);
}

cEnginePipe::~cEnginePipe() {
    CloseInput();
    // WaitExit also returns -1 for a process ended by a signal, so exited_ is checked again; only
    // a live child is killed and reaped.
    if (!exited_ && pid_ > 0 && WaitExit(3000) == -1 && !exited_) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    CloseOutput();
}

void cEnginePipe::Reap(int status) {
    exited_ = true;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

bool cEnginePipe::Fill(int timeoutMs) {
    if (fromChild_ < 0) return false;
    pollfd p{fromChild_, POLLIN, 0};
    // poll treats a negative timeout as waiting forever, so it is clamped to a single non-waiting
    // check.
    if (poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs) <= 0) return false;
    bool got = false;
    char chunk[65536];
    for (;;) {
        const ssize_t n = read(fromChild_, chunk, sizeof chunk);
        if (n > 0) {
            buffer_.append(chunk, size_t(n));
            got = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Setting fromChild_ to -1 on end of file is how ReadLine and the other readers learn that
        // the output has ended.
        if (n == 0) CloseOutput();  // the output ended
        return got;
    }
}

bool cEnginePipe::SendRaw(const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
        if (toChild_ < 0) return false;
        const ssize_t n = write(toChild_, text.data() + sent, text.size() - sent);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        // EAGAIN means the pipe is full. The engine's output is read while waiting, because the
        // engine may be blocked writing it.
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;  // the engine is gone
        pollfd p[2] = {{toChild_, POLLOUT, 0}, {fromChild_, POLLIN, 0}};
        // Once the output is closed, only the input is polled.
        poll(p, fromChild_ >= 0 ? 2 : 1, 100);
        Fill(0);
    }
    return true;
}

void cEnginePipe::Send(const std::string& line) { SendRaw(line + "\n"); }

void cEnginePipe::CloseInput() {
    if (toChild_ >= 0) close(toChild_);
    toChild_ = -1;
}

void cEnginePipe::CloseOutput() {
    if (fromChild_ >= 0) close(fromChild_);
    fromChild_ = -1;
}

std::optional<std::string> cEnginePipe::ReadLine(int timeoutMs) {
    const int64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        const size_t end = buffer_.find('\n');
        if (end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return line;
        }
        const int64_t left = deadline - NowMs();
        // A final line without a line feed is never returned here; it stays in Pending().
        if (left <= 0 || fromChild_ < 0) return std::nullopt;
        Fill(int(left));
    }
}

std::vector<std::string> cEnginePipe::ReadUntil(const std::string& prefix, int timeoutMs, bool* found) {
    std::vector<std::string> lines;
    const int64_t deadline = NowMs() + timeoutMs;
    if (found) *found = false;
    for (;;) {
        const int64_t left = deadline - NowMs();
        // With the deadline passed, ReadLine(0) still returns lines that are already buffered; it
        // only stops waiting for new ones.
        auto line = ReadLine(int(left > 0 ? left : 0));
        if (!line) return lines;
        lines.push_back(*line);
        // rfind(prefix, 0) == 0 means the line starts with prefix; an empty prefix matches the
        // first line.
        if (line->rfind(prefix, 0) == 0) {
            if (found) *found = true;
            return lines;
        }
    }
}

std::string cEnginePipe::ReadUntilLine(const std::string& prefix, int timeoutMs) {
    const int64_t deadline = NowMs() + timeoutMs;
    // lineStart survives each Fill, so lines already scanned are not compared again. buffer_ stays
    // untouched until a match is found.
    size_t lineStart = 0;  // lines before it were looked at already
    for (;;) {
        while (lineStart < buffer_.size()) {
            const size_t end = buffer_.find('\n', lineStart);
            if (end == std::string::npos) break;
            if (buffer_.compare(lineStart, prefix.size(), prefix) == 0) {
                // The result covers everything from the start of the buffer, including the earlier
                // lines that did not match.
                std::string result = buffer_.substr(0, end + 1);
                buffer_.erase(0, end + 1);
                return result;
            }
            lineStart = end + 1;
        }
        const int64_t left = deadline - NowMs();
        if (left <= 0 || fromChild_ < 0) return "";
        // At most 100 ms is spent waiting between scans.
        Fill(int(left < 100 ? left : 100));
    }
}

void cEnginePipe::Drain(int timeoutMs) {
    const int64_t deadline = NowMs() + timeoutMs;
    while (NowMs() < deadline && fromChild_ >= 0) Fill(int(deadline - NowMs()));
}

int cEnginePipe::WaitExit(int timeoutMs) {
    // Once the child is reaped, the stored code is returned, since a second waitpid on the pid
    // would fail.
    if (exited_) return exitCode_;
    const int64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            Reap(status);
            return exitCode_;
        }
        if (NowMs() >= deadline) return -1;
        // Keep the pipe from filling while we wait.
        Fill(5);
        usleep(2000);
    }
}

cEngineRun cEnginePipe::Finish(int timeoutMs) {
    // Closing the input first lets an engine that reads until end of file finish by itself.
    CloseInput();
    cEngineRun run;
    const int64_t deadline = NowMs() + timeoutMs;
    while (fromChild_ >= 0 && NowMs() < deadline) Fill(100);
    while (!exited_) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            Reap(status);
            break;
        }
        if (NowMs() >= deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            Reap(status);
            run.timedOut = true;
            break;
        }
        usleep(5000);
    }
    // Collects bytes that arrived between the last Fill and the exit.
    Fill(0);
    // swap hands the output over and leaves buffer_ empty.
    run.output.swap(buffer_);
    run.exitCode = exitCode_;
    run.signal = signal_;
    return run;
}

cEngineRun RunEngine(const std::string& program, const std::string& input, int timeoutMs,
                     const std::string& workDir) {
    // The destructor runs after Finish; exited_ is then set and both close calls do nothing the
    // second time.
    cEnginePipe engine(program, workDir);
    engine.SendRaw(input);
    return engine.Finish(timeoutMs);
}
