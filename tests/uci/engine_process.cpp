/*
 * Starts an engine program in a child process and talks to it through two non-blocking pipes, one
 * for its standard input and one for its standard output. All output that is read collects in
 * pending: Pump fills it, ReadUntilLine hands out its leading lines up to a matching one, and
 * Finish hands over the rest. While Send waits to write, it drains output, so neither process
 * stalls on a full pipe. Finish or the destructor reaps the child; Finish sets pid to -1 so the
 * destructor does not wait a second time.
 */
#include "engine_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace {

// A monotonic clock, so deadlines do not move when the wall clock is changed.
int64_t NowMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

cEngineProcess::cEngineProcess(const std::string& program, const std::string& workDir) {
    // A test writing into a closed pipe must see EPIPE, not die.
    signal(SIGPIPE, SIG_IGN);
    // in carries the parent's writes to the child's standard input; out carries the child's
    // standard output back.
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        // The pipe ends become the child's stdin and stdout; all four originals are then closed,
        // so only the intended copies keep each pipe open and end-of-file is seen when the other
        // side closes.
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        // _exit ends the child without running the parent's exit handlers or flushing its copied
        // stdio buffers; 127 marks a failed start.
        if (!workDir.empty() && chdir(workDir.c_str()) != 0)
            _exit(127);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent drops the child's ends; otherwise its own write end would keep fromEngine from
    // ever reaching end-of-file.
    close(in[0]);
    close(out[1]);
    toEngine = in[1];
    fromEngine = out[0];
    // Non-blocking ends let Send and Pump return on a full or empty pipe instead of hanging.
    fcntl(toEngine, F_SETFL, fcntl(toEngine, F_GETFL) | O_NONBLOCK);
    fcntl(fromEngine, F_SETFL, fcntl(fromEngine, F_GETFL) | O_NONBLOCK);
}

cEngineProcess::~cEngineProcess() {
    if (toEngine >= 0)
        close(toEngine);
    if (fromEngine >= 0)
        close(fromEngine);
    if (pid > 0) {
        int status;
        // WNOHANG returns 0 while the child still runs; it is then killed and reaped so no zombie
        // remains.
        if (waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }
}

void cEngineProcess::Pump(int timeoutMs) {
    if (fromEngine < 0)
        return;
    pollfd p{fromEngine, POLLIN, 0};
    // Waits up to timeoutMs for output; on a timeout or an error nothing is read.
    if (poll(&p, 1, timeoutMs) <= 0)
        return;
    char chunk[65536];
    // Reads until the pipe is empty (read fails, as with EAGAIN) or the engine has closed its
    // output (0); in the latter case our end is closed, so later calls return at once.
    for (;;) {
        ssize_t n = read(fromEngine, chunk, sizeof chunk);
        if (n > 0) {
            pending.append(chunk, static_cast<size_t>(n));
            continue;
        }
        if (n == 0) {
            close(fromEngine);
            fromEngine = -1;
        }
        return;
    }
}

bool cEngineProcess::Send(const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
        if (toEngine < 0)
            return false;
        ssize_t n = write(toEngine, text.data() + sent, text.size() - sent);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        // A full pipe (EAGAIN) or an interrupted write is retried; any other error, such as EPIPE
        // after the engine quits, gives false.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        // Waits up to 100 ms for room to write or for output, then drains output: an engine
        // blocked on writing stops reading, so draining its output is what frees room in the input
        // pipe.
        pollfd p[2] = {{toEngine, POLLOUT, 0}, {fromEngine, POLLIN, 0}};
        poll(p, fromEngine >= 0 ? 2 : 1, 100);
        Pump(0);
    }
    return true;
}

void cEngineProcess::CloseInput() {
    if (toEngine >= 0)
        close(toEngine);
    toEngine = -1;
}

void cEngineProcess::CloseOutput() {
    if (fromEngine >= 0)
        close(fromEngine);
    fromEngine = -1;
}

std::string cEngineProcess::ReadUntilLine(const std::string& prefix, int timeoutMs) {
    int64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        size_t lineStart = 0;
        // Only complete lines are tested; a partial last line waits for more output.
        while (lineStart < pending.size()) {
            size_t end = pending.find('\n', lineStart);
            if (end == std::string::npos)
                break;
            if (pending.compare(lineStart, prefix.size(), prefix) == 0) {
                // The result holds every line before the match too: with pending "info
                // a\nreadyok\n" and prefix "readyok", both lines are returned and erased.
                std::string result = pending.substr(0, end + 1);
                pending.erase(0, end + 1);
                return result;
            }
            lineStart = end + 1;
        }
        int64_t left = deadline - NowMs();
        // Gives up once the deadline passes or the engine's output has ended with no match.
        if (left <= 0 || fromEngine < 0)
            return "";
        // Waits in slices of at most 100 ms so the deadline is rechecked often.
        Pump(static_cast<int>(left < 100 ? left : 100));
    }
}

cEngineRun cEngineProcess::Finish(int timeoutMs) {
    // Ends the engine's input first, so an engine that reads until end of input can quit.
    CloseInput();
    cEngineRun run;
    int64_t deadline = NowMs() + timeoutMs;
    while (fromEngine >= 0 && NowMs() < deadline)
        Pump(100);
    int status = 0;
    for (;;) {
        // Checks every 5 ms for the exit; past the deadline the child is killed and reaped, and
        // the run is marked as timed out.
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (NowMs() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            run.timedOut = true;
            break;
        }
        usleep(5000);
    }
    // pid -1 keeps the destructor from waiting on a child that is already reaped.
    pid = -1;
    // One last non-waiting read takes any output left in the pipe; swap then moves it into the
    // result and leaves pending empty.
    Pump(0);
    run.output.swap(pending);
    // exitCode is set only for a normal exit and signal only for a death by signal; otherwise they
    // keep -1 and 0.
    if (WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
    return run;
}

cEngineRun RunEngine(const std::string& program, const std::string& input, int timeoutMs,
                     const std::string& workDir) {
    cEngineProcess engine(program, workDir);
    // Send's result is not checked; after a broken pipe, Finish still collects whatever came out.
    engine.Send(input);
    return engine.Finish(timeoutMs);
}

std::string MakeTempDir() {
    const char* base = std::getenv("TMPDIR");
    // Uses TMPDIR when it is set and non-empty, else /tmp; mkdtemp replaces the six Xs in place
    // and creates the directory.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tovrek-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}
