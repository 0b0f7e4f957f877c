// The configuration-file reader on files the test writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/temp_dir.h"
#include "uci/config_file.h"

namespace {

using Table = std::map<std::string, std::string>;

// Writes text to a fresh file and reads it the way the option object does.
Table ReadConfig(const std::string& text) {
    // Each call gets its own directory, so cases never see each other's files.
    std::string dir = MakeTempDir();
    std::string path = dir + "/tovrek.cfg";
    {
        // Binary mode writes the text byte for byte, so the CR LF cases reach the reader
        // unchanged.
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    // The constructor reads the whole file, with "=" between key and value, ";" starting a comment
    // and EndcConfigFile as the end marker; the file can then be removed at once.
    cConfigFile config(path, "=", ";", "EndcConfigFile");
    std::filesystem::remove_all(dir);
    return config.contents;
}

// name becomes the instantiated test's name; expected is the whole table the file must produce.
struct ConfigCase {
    const char* name;
    const char* file;
    Table expected;
};

class ConfigFileCases : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigFileCases, ReadsTheTable) {
    EXPECT_EQ(ReadConfig(GetParam().file), GetParam().expected);
}

// In these cases an indented line continues the previous value, joined by a newline, and trailing
// blank lines are dropped; an end marker on a key's line discards that key and stops reading; a
// repeated key keeps its last value.
INSTANTIATE_TEST_SUITE_P(
    Lines, ConfigFileCases,
    ::testing::Values(
        ConfigCase{"CommentAfterValue", "Hash = 128 ; comment\n", {{"Hash", "128"}}},
        ConfigCase{"ContinuationLine", "A = one\n   two\n\n", {{"A", "one\n   two"}}},
        ConfigCase{"CommentLineInsideValue", "B = x\n; note\n  y\n", {{"B", "x\n  y"}}},
        ConfigCase{"EndMarkerStopsBeforeItsOwnKey",
                   "first = 1\nlast = 2 EndcConfigFile\nlater = 3\n", {{"first", "1"}}},
        ConfigCase{"EndMarkerInCommentEndsNothing",
                   "a = 1 ; EndcConfigFile\nb = 2\n", {{"a", "1"}, {"b", "2"}}},
        ConfigCase{"EndMarkerAloneEndsTheValue", "a = 1\nEndcConfigFile\nb = 2\n", {{"a", "1"}}},
        ConfigCase{"LaterKeyReplacesEarlier", "C = 1\nC = 2\n", {{"C", "2"}}},
        ConfigCase{"EmptyKey", "= v\n", {{"", "v"}}},
        ConfigCase{"LineWithoutDelimiterIgnored", "key\nother = 5\n", {{"other", "5"}}},
        ConfigCase{"NextKeyEndsValue", "a = 1\nb = 2\n", {{"a", "1"}, {"b", "2"}}},
        ConfigCase{"ValueKeepsInnerBlanksAndLaterDelimiters", "p = x = y  z\n", {{"p", "x = y  z"}}},
        ConfigCase{"CarriageReturnsTrimmed", "a = 1\r\nb = 2\r\n", {{"a", "1"}, {"b", "2"}}},
        // A file with CR LF line ends reads as text: no CR inside a value.
        ConfigCase{"ContinuationLinesOfCrLfFile", "A = one\r\n   two\r\n\r\nB = x\r\n; note\r\n  y\r\n",
                   {{"A", "one\n   two"}, {"B", "x\n  y"}}},
        ConfigCase{"LastLineWithoutLineEnd", "a = 1\nb = 2", {{"a", "1"}, {"b", "2"}}},
        ConfigCase{"ContinuationAtEndOfFile", "a = 1\n  2", {{"a", "1\n  2"}}},
        ConfigCase{"EmptyValue", "a =\n\nb = 2\n", {{"a", ""}, {"b", "2"}}},
        ConfigCase{"BlankLinesAndCommentsOnly", "\n\n; x = 1\n   \n", {}},
        ConfigCase{"EmptyFile", "", {}}),
    [](const ::testing::TestParamInfo<ConfigCase>& info) { return info.param.name; });

TEST(ConfigFile, MissingFileLeavesTableEmpty) {
    std::string dir = MakeTempDir();
    // A missing file gives an empty table rather than an exception.
    cConfigFile config(dir + "/no-such-file.cfg", "=", ";", "EndcConfigFile");
    EXPECT_TRUE(config.contents.empty());
    std::filesystem::remove_all(dir);
}

TEST(ConfigFile, DirectoryInsteadOfFileLeavesTableEmpty) {
    std::string dir = MakeTempDir();
    // A path naming a directory cannot be read as a file and also leaves the table empty.
    cConfigFile config(dir, "=", ";", "EndcConfigFile");
    EXPECT_TRUE(config.contents.empty());
    std::filesystem::remove_all(dir);
}

TEST(ConfigFile, EmptyEndMarkerIsNeverLookedFor) {
    // With an empty path and an empty end marker, the stream parser fills the table directly; the
    // blank line between the keys must not end reading.
    cConfigFile config("", "=", ";", "");
    std::istringstream in("a = 1\n\nb = 2\n");
    ParseConfigStream(in, config);
    EXPECT_EQ(config.contents, (Table{{"a", "1"}, {"b", "2"}}));
}

TEST(ConfigFile, BinaryFileIsReadWithoutHarm) {
    std::string text;
    // A fixed-seed linear congruential generator gives the same 20000 bytes on every run; the
    // multiply wraps modulo 2^32.
    uint32_t seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1103515245u + 12345u;
        // The top byte of the state varies more than its low bits.
        text += static_cast<char>(seed >> 24);
    }
    Table table = ReadConfig(text);  // whatever it holds, reading it must be safe
    // Whatever the reader made of the bytes, each key and value must already be trimmed, so
    // trimming again changes nothing.
    for (const auto& [key, value] : table) {
        std::string k = key, v = value;
        cConfigFile::TrimBlanks(k);
        cConfigFile::TrimBlanks(v);
        EXPECT_EQ(k, key);
        EXPECT_EQ(v, value);
    }
}

TEST(ConfigFile, TrimBlanks) {
    const std::pair<std::string, std::string> cases[] = {
        {"  a b \t", "a b"}, {"\n\v\f\r x", "x"}, {"   ", ""}, {"", ""}, {"x", "x"}};
    for (const auto& [in, expected] : cases) {
        std::string text = in;
        cConfigFile::TrimBlanks(text);
        EXPECT_EQ(text, expected) << "input \"" << in << "\"";
    }
}

}  // namespace
