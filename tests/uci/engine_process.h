// Runs an engine program as a child process connected through pipes, the
// way a GUI does.
#pragma once

#include <sys/types.h>

#include <string>

struct cEngineRun {
    std::string output;     // everything the engine wrote to standard output
    int exitCode = -1;      // exit status, -1 when it did not exit normally
    int signal = 0;         // the signal that ended it, 0 when none
    bool timedOut = false;  // killed because it took too long
};

class cEngineProcess {
public:
    // Starts program in workDir (the current directory when empty).
    explicit cEngineProcess(const std::string& program, const std::string& workDir = "");
    ~cEngineProcess();
    cEngineProcess(const cEngineProcess&) = delete;
    cEngineProcess& operator=(const cEngineProcess&) = delete;

    // Writes text to the engine's input (all of it, reading its output
    // meanwhile so that neither side stalls). False when the pipe broke.
    bool Send(const std::string& text);
    // Ends the engine's input.
    void CloseInput();
    // Closes our end of the engine's output pipe: its writes then fail.
    void CloseOutput();
    // Output up to and including the first line that starts with prefix; empty
    // when none came within timeoutMs.
    std::string ReadUntilLine(const std::string& prefix, int timeoutMs);
    // Closes the input, collects the remaining output and waits for the exit.
    cEngineRun Finish(int timeoutMs);

private:
    void Pump(int timeoutMs);  // reads what output is there into pending

    pid_t pid = -1;
    int toEngine = -1;
    int fromEngine = -1;
    std::string pending;  // output read and not yet handed out
};

// Starts program, sends input, ends the input and waits for the exit.
cEngineRun RunEngine(const std::string& program, const std::string& input, int timeoutMs = 60000,
                     const std::string& workDir = "");

// A fresh empty directory under the system's temporary directory.
std::string MakeTempDir();
