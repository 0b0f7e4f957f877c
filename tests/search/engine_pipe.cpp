/*
 * Starts an engine program as a child process whose standard input and output are two pipes, and
 * reads its output through a byte buffer. Fill polls the output pipe and appends what arrived;
 * ReadLine cuts whole lines off that buffer; ReadUntil, Drain and WaitExit build on them with
 * deadlines taken from NowMs. The destructor closes the input first so the child sees end of
 * input, waits up to 3 s for it to exit, then kills it.
 */
#include "engine_pipe.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

int64_t NowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

cEnginePipe::cEnginePipe(const std::string& program) {
    // With SIGPIPE ignored, writing to an engine that has exited makes write fail instead of
    // ending the test process, and Send then just returns.
    signal(SIGPIPE, SIG_IGN);
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    // The child also closes the write end of its input pipe; otherwise its standard input would
    // never reach end of file after CloseInput.
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails; WaitExit then reports exit code 127.
        _exit(127);
    }
    // The parent drops the child's ends, so reading fromChild_ returns 0 once the child's output
    // closes.
    close(in[0]);
    close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
}

cEnginePipe::~cEnginePipe() {
    if (toChild_ >= 0) close(toChild_);
    if (!exited_ && pid_ > 0) {
        // A -1 means a time-out or a death by signal; exited_ tells the two apart.
        if (WaitExit(3000) == -1 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    if (fromChild_ >= 0) close(fromChild_);
}

void cEnginePipe::Send(const std::string& line) {
    const std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(toChild_, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // the engine is gone
        }
        done += size_t(n);
    }
}

void cEnginePipe::CloseInput() {
    if (toChild_ >= 0) close(toChild_);
    toChild_ = -1;
}

bool cEnginePipe::Fill(int timeoutMs) {
    if (eof_) return false;
    pollfd p{fromChild_, POLLIN, 0};
    // A negative time-out becomes 0, a poll that does not wait.
    const int r = poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
    if (r <= 0) return false;
    char chunk[65536];
    const ssize_t n = read(fromChild_, chunk, sizeof chunk);
    // A read of 0 means the output closed; eof_ stops every later poll.
    if (n <= 0) {
        eof_ = true;
        return false;
    }
    buffer_.append(chunk, size_t(n));
    return true;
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
        // Complete lines already in the buffer are still returned after eof_, because the buffer
        // is searched first.
        if (left <= 0 || eof_) return std::nullopt;
        Fill(int(left));
    }
}

std::vector<std::string> cEnginePipe::ReadUntil(const std::string& prefix, int timeoutMs, bool* found) {
    std::vector<std::string> lines;
    const int64_t deadline = NowMs() + timeoutMs;
    if (found) *found = false;
    for (;;) {
        const int64_t left = deadline - NowMs();
        auto line = ReadLine(int(left > 0 ? left : 0));
        if (!line) return lines;
        lines.push_back(*line);
        // A match at position 0 is a prefix test.
        if (line->rfind(prefix, 0) == 0) {
            if (found) *found = true;
            return lines;
        }
    }
}

void cEnginePipe::Drain(int timeoutMs) {
    const int64_t deadline = NowMs() + timeoutMs;
    while (NowMs() < deadline && !eof_) Fill(int(deadline - NowMs()));
}

int cEnginePipe::WaitExit(int timeoutMs) {
    if (exited_) return exitCode_;
    const int64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        int status = 0;
        // WNOHANG keeps this from blocking; the loop checks about every 2 to 7 ms.
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            exited_ = true;
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return exitCode_;
        }
        if (NowMs() >= deadline) return -1;
        // Keep the pipe from filling while we wait.
        Fill(5);
        usleep(2000);
    }
}
