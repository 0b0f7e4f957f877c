// The NalimovPath value through the real programs: a table folder deep in the
// file tree, named by a value far longer than a short text field, is used.
// (TOVREK_ENGINE and TOVREK_ENGINE_OPTIMIZED come with the session tests.)
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/engine_pipe.h"
#include "tests/tablebase/test_support.h"

namespace {

// Blocked pawns: only the kpkp table scores this as a mate at depth 4;
// without it the search sees no mate that shallow.
const char* const FEN = "8/8/8/2Kp4/3P4/8/8/k7 w - - 0 1";

// The last "info depth 4 ..." line after the given NalimovPath line.
std::string DepthFourLine(const std::string& program, const std::string& pathLine) {
    cEnginePipe engine(program);
    engine.SendRaw(pathLine + "\nposition fen " + FEN + "\ngo depth 4\n");
    bool found = false;
    std::string last;
    for (const std::string& line : engine.ReadUntil("bestmove", 30000, &found))
        if (line.rfind("info depth 4 ", 0) == 0)
            last = line;
    EXPECT_TRUE(found) << pathLine.substr(0, 200);
    engine.SendRaw("quit\n");
    EXPECT_EQ(engine.Finish(30000).exitCode, 0);
    return last;
}

TEST(NalimovPath, AFolderDeepInTheTreeIsUsed) {
    // Three levels of 120 characters each, one with blanks in its name: a
    // path of some 400 characters, each folder name within the system's limit.
    cTempDir root("long-path");
    std::string deep = root.Path();
    for (const std::string& level : {std::string(120, 'a'), "with  two blanks " + std::string(103, 'b'),
                                     std::string(120, 'c')})
        deep += "/" + level;
    std::filesystem::create_directories(deep);
    ASSERT_GT(deep.size(), 300u);
    for (const char* file : {"kpkp.nbw", "kpkp.nbb"})
        tbtest::CopyFile(tbtest::FixtureDir() + "/" + file, deep + "/" + file);

    const std::string lines[] = {
        "setoption name NalimovPath value " + deep,
        // in a list behind a missing folder, with white space around the value
        "setoption name NalimovPath value \t " + root.Path() + "/none;" + deep + " \t\r",
        // the name in another case
        "setoption name nalimovpath value " + deep,
    };
    for (const char* program : {TOVREK_ENGINE, TOVREK_ENGINE_OPTIMIZED}) {
        for (const std::string& line : lines)
            EXPECT_NE(DepthFourLine(program, line).find(" score mate "), std::string::npos)
                << program << "\n" << line;
        // The same folder one character short finds nothing: the mate came
        // from the table.
        EXPECT_EQ(DepthFourLine(program, lines[0].substr(0, lines[0].size() - 1)).find(" score mate "),
                  std::string::npos)
            << program;
    }
}

}  // namespace
