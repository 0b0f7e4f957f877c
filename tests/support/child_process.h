// Runs a piece of the test's own code in a forked child, so that an exit,
// a crash or a resource limit there leaves the test process as it was.
#pragma once

#include <functional>
#include <string>

struct cChildResult {
    int exitCode;        // the child's exit status (0 when fn returned), or 128 + signal
    std::string output;  // what it wrote to standard output
    int signal = 0;      // the signal that ended it, 0 when it exited
};

// Runs fn in a child process with its standard output captured (unbuffered
// in the child, so nothing printed before a crash is lost) and waits for it.
// fn may end the child itself with _exit. exitCode is -1 when no child could
// be started.
cChildResult RunInChild(const std::function<void()>& fn);

// For tests of what a user without rights sees, in a child process: as root,
// turns the calling process into the user "nobody" (uid and gid 65534, no
// other groups), who has no rights to the test's files of mode 0. True when
// the process is no root (nothing to do) or the switch worked.
bool LeaveRoot();
