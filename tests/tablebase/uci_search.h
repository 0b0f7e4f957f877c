// Searches through the real programs, as the tablebase end-to-end tests read
// them: the last completed depth's line and the "info string" lines a "go"
// answers with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/engine_pipe.h"

namespace tbuci {

// The two programs built from the same sources.
std::vector<std::string> Programs();

struct cSearchResult {
    std::string lastPv;             // the last "info depth ... pv" line
    int64_t tbhits = -1;            // from the last "info nodes ... tbhits" line
    std::vector<std::string> said;  // the "info string" lines
};

// Sends the "go" and reads up to its "bestmove" (a failed expectation when
// none comes).
cSearchResult Search(cEnginePipe& engine, const std::string& go);

// "score mate 22" or "score cp 154": the score of the last completed depth.
std::string LastScore(const cSearchResult& r);

// "score cp 154 nodes 10608": the score and the node count of the last
// completed depth.
std::string ScoreAndNodes(const cSearchResult& r);

}  // namespace tbuci
