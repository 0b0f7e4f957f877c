// Runs a piece of code in a forked child and collects its standard output.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tests/tablebase/test_support.h"

namespace tbtest {

cChildResult RunInChild(const std::function<void()>& fn) {
    // Flushed before the fork so that the child does not inherit unwritten output and print it a
    // second time.
    fflush(stdout);
    int fds[2];
    if (pipe(fds) != 0) return {-1, ""};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[1]);
        setvbuf(stdout, nullptr, _IONBF, 0);
        fn();
        fflush(stdout);
        // _exit ends the child without running atexit handlers or the static destructors it shares
        // with the parent.
        _exit(0);
    }
    close(fds[1]);
    std::string output;
    char buf[4096];
    for (;;) {
        const ssize_t got = read(fds[0], buf, sizeof buf);
        if (got <= 0) break;
        output.append(buf, size_t(got));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal reports 128 plus the signal's number, as shells do: abort (signal
    // 6) gives 134.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return {code, output};
}

}  // namespace tbtest
