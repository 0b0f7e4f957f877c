// The time and node count of a search as its information lines report them,
// shared by the benchmarks that drive the programs through their pipes.
#pragma once

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

struct cInfoCounts {
    uint64_t ms = 0;
    uint64_t nodes = 0;
};

// The counts of the last line that carries " time N nodes N " (a best-line
// line); zero when no line does.
inline cInfoCounts LastInfoCounts(const std::vector<std::string>& lines) {
    static const std::regex counts(R"( time (\d+) nodes (\d+) )");
    cInfoCounts result;
    for (const std::string& line : lines) {
        std::smatch m;
        if (std::regex_search(line, m, counts)) {
            result.ms = std::stoull(m[1]);
            result.nodes = std::stoull(m[2]);
        }
    }
    return result;
}
