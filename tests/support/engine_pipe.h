// Runs an engine program as a child process and talks to it through pipes,
// the way a GUI does: line by line with a time-out on every read, or as one
// whole session whose output and exit are collected at the end.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What a finished session left behind.
struct cEngineRun {
    std::string output;     // everything the engine wrote to standard output
    int exitCode = -1;      // exit status, -1 when it did not exit normally
    int signal = 0;         // the signal that ended it, 0 when none
    bool timedOut = false;  // killed because it took too long
};

class cEnginePipe {
public:
    // Starts program in workDir (the current directory when empty). inChild,
    // when given, runs in the new process just before the program starts
    // (to set a limit or drop to another user); false ends it with exit 126.
    explicit cEnginePipe(const std::string& program, const std::string& workDir = "",
                         const std::function<bool()>& inChild = {});
    // Ends the input and gives the engine three seconds to leave before it is killed.
    ~cEnginePipe();
    cEnginePipe(const cEnginePipe&) = delete;
    cEnginePipe& operator=(const cEnginePipe&) = delete;

    // Writes text followed by a line feed.
    void Send(const std::string& line);
    // Writes text as it is (all of it, reading the engine's output meanwhile
    // so that neither side stalls). False when the pipe broke.
    bool SendRaw(const std::string& text);
    // Closes the engine's standard input (end of input).
    void CloseInput();
    // Closes our end of the engine's output pipe: its writes then fail.
    void CloseOutput();

    // The next output line without its line end, or nothing when none came
    // within timeoutMs (or the output ended).
    std::optional<std::string> ReadLine(int timeoutMs);
    // Lines up to and including the first that starts with prefix; the
    // last element is that line, or the lines read so far when it never came.
    std::vector<std::string> ReadUntil(const std::string& prefix, int timeoutMs, bool* found = nullptr);
    // Output text up to and including the first line that starts with
    // prefix, line ends kept; empty (and nothing consumed) when none came
    // within timeoutMs.
    std::string ReadUntilLine(const std::string& prefix, int timeoutMs);
    // Raw bytes that arrived so far and were not returned as lines.
    const std::string& Pending() const { return buffer_; }
    // Reads whatever arrives within timeoutMs into the pending bytes.
    void Drain(int timeoutMs);

    // Waits for the process to end; its exit code, or -1 on a time-out or a signal.
    int WaitExit(int timeoutMs);
    bool Exited() const { return exited_; }
    // The engine's process id (to read its /proc entries).
    pid_t Pid() const { return pid_; }
    // Closes the input, collects the remaining output and waits for the
    // exit; the engine is killed when it has not ended within timeoutMs.
    cEngineRun Finish(int timeoutMs);

private:
    // Reads what output arrives within timeoutMs into the pending bytes;
    // false when nothing came.
    bool Fill(int timeoutMs);
    void Reap(int status);

    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    std::string buffer_;
    bool exited_ = false;
    int exitCode_ = -1;
    int signal_ = 0;
};

// Starts program, sends input, ends the input and waits for the exit.
cEngineRun RunEngine(const std::string& program, const std::string& input, int timeoutMs = 60000,
                     const std::string& workDir = "");

// Milliseconds since an arbitrary start, monotonic.
int64_t NowMs();
