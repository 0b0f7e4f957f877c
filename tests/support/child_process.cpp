/*
 * Runs a callable in a forked child whose standard output goes through a pipe back to the parent,
 * and reports how the child ended. LeaveRoot drops a root process to an unprivileged user.
 */
#include "tests/support/child_process.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

cChildResult RunInChild(const std::function<void()>& fn) {
    // Flush before fork, or bytes still buffered in the parent would be copied into the child and
    // printed twice.
    std::fflush(stdout);
    int fds[2];
    if (pipe(fds) != 0) return {-1, ""};
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return {-1, ""};
    }
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[1]);
        setvbuf(stdout, nullptr, _IONBF, 0);
        fn();
        std::fflush(stdout);
        _exit(0);
    }
    close(fds[1]);
    std::string output;
    char buf[4096];
    for (;;) {
        const ssize_t got = read(fds[0], buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        output.append(buf, size_t(got));
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal gets the shell's convention: SIGSEGV (11) gives exit code 139.
    if (WIFSIGNALED(status)) return {128 + WTERMSIG(status), output, WTERMSIG(status)};
    return {WEXITSTATUS(status), output};
}

bool LeaveRoot() {
    if (geteuid() != 0) return true;
    const gid_t nobody = 65534;
    // The groups and the gid must be changed while still root, because after setuid the process
    // can no longer change them.
    return setgroups(0, nullptr) == 0 && setgid(nobody) == 0 && setuid(nobody) == 0 && geteuid() == nobody;
}
