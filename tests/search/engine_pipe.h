// Runs an engine program as a child process and talks to it through pipes,
// one line at a time, with time-outs on every read.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class cEnginePipe {
public:
    explicit cEnginePipe(const std::string& program);
    ~cEnginePipe();
    cEnginePipe(const cEnginePipe&) = delete;
    cEnginePipe& operator=(const cEnginePipe&) = delete;

    // Writes text followed by a line feed.
    void Send(const std::string& line);
    // Closes the engine's standard input (end of input).
    void CloseInput();
    // The next output line without its line end, or nothing when none came
    // within timeoutMs (or the output ended).
    std::optional<std::string> ReadLine(int timeoutMs);
    // Lines up to and including the first that starts with prefix; the
    // last element is that line, or the lines read so far when it never came.
    std::vector<std::string> ReadUntil(const std::string& prefix, int timeoutMs, bool* found = nullptr);
    // Raw bytes that arrived so far and were not returned as lines.
    const std::string& Pending() const { return buffer_; }
    // Reads whatever arrives within timeoutMs into the pending bytes.
    void Drain(int timeoutMs);
    // Waits for the process to end; its exit code, or -1 on a time-out or a signal.
    int WaitExit(int timeoutMs);
    bool Exited() const { return exited_; }

private:
    bool Fill(int timeoutMs);

    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    std::string buffer_;
    bool eof_ = false;
    bool exited_ = false;
    int exitCode_ = -1;
};

// Milliseconds since an arbitrary start, monotonic.
int64_t NowMs();
