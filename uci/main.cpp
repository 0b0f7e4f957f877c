// Entry point of both programs.
#include <csignal>
#include <cstdio>

#include "uci/uci.h"

int main() {
    // A GUI that closes its end of the pipe must not kill the engine mid-line:
    // writes then fail quietly and the engine ends at the end of its input.
    std::signal(SIGPIPE, SIG_IGN);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    InitEngine();
    UciLoop();
}
