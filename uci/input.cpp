// The clock and the input poll of a running search.
#include <strings.h>
#include <time.h>

#include <cstdio>

#include "search/search.h"
#include "uci/line_reader.h"
#include "uci/uci.h"

uint32_t cUci::GetTime() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t ms = uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

uint32_t InputAvailable() { return lineReader::LineWaiting() ? 1u : 0u; }

bool ReadInputLine(char* buf, size_t size) { return lineReader::ReadLine(buf, size, true); }

void cUci::PollInput() {
    if (searchControl.state == SEARCH_STOP)
        return;
    if (!InputAvailable())
        return;
    // Only the start of a line matters here; the reader drops the rest.
    char line[256];
    if (!lineReader::ReadLine(line, sizeof line, false))
        std::snprintf(line, sizeof line, "quit");

    if (strncasecmp(line, "quit", 4) == 0) {
        searchControl.state = SEARCH_STOP;
        quitRequested = 1;
    } else if (strncasecmp(line, "stop", 4) == 0) {
        searchControl.state = SEARCH_STOP;
    } else if (strncasecmp(line, "ponderhit", 9) == 0) {
        OnPonderHit();
    } else if (strncasecmp(line, "isready", 7) == 0) {
        // A GUI may wait for this before it sends anything else.
        std::fputs("readyok\n", stdout);
    }
}
