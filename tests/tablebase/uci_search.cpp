/*
 * Tablebase tests use these helpers to drive a UCI engine through a pipe. Search sends a go
 * command and gathers output up to bestmove, and the other two helpers format the score and node
 * count from the last principal-variation line it kept.
 */
#include "tests/tablebase/uci_search.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace tbuci {

std::vector<std::string> Programs() { return {TOVREK_ENGINE, TOVREK_ENGINE_OPTIMIZED}; }

cSearchResult Search(cEnginePipe& engine, const std::string& go) {
    engine.Send(go);
    bool found = false;
    // If bestmove never arrives, the test fails, but whatever lines were read are still parsed.
    const std::vector<std::string> lines = engine.ReadUntil("bestmove", 60000, &found);
    EXPECT_TRUE(found) << go;
    cSearchResult r;
    for (const std::string& line : lines) {
        if (line.rfind("info depth", 0) == 0 && line.find(" pv ") != std::string::npos)
            r.lastPv = line;
        const size_t at = line.find(" tbhits ");
        if (line.rfind("info nodes", 0) == 0 && at != std::string::npos)
            r.tbhits = std::atoll(line.c_str() + at + 8);
        if (line.rfind("info string ", 0) == 0) r.said.push_back(line);
    }
    return r;
}

std::string LastScore(const cSearchResult& r) {
    const size_t at = r.lastPv.find(" score ");
    if (at == std::string::npos) return "no score in: " + r.lastPv;
    const size_t kind = r.lastPv.find(' ', at + 7);
    const size_t end = r.lastPv.find(' ', kind + 1);
    // Example: "... score cp 35 nodes 900" gives "score cp 35"; with no following space, the rest
    // of the line is kept.
    return r.lastPv.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

std::string ScoreAndNodes(const cSearchResult& r) {
    const size_t at = r.lastPv.find(" nodes ");
    if (at == std::string::npos) return "no nodes in: " + r.lastPv;
    return LastScore(r) + " nodes " + std::to_string(std::atoll(r.lastPv.c_str() + at + 7));
}

}  // namespace tbuci
