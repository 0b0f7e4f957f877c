// Compressed tables inside the engine: the solver's fixture tables written by
// the test compressor are decoded byte for byte, registered under each of the
// three compressed names, read through the block cache with the same values
// as the raw files, and broken files end the process or disable their table
// as registration and the cache say: a file whose header fails its checks is
// left out and named once with "info string"; a block that fails to read
// later switches its table off.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "tablebase/emd.h"
#include "tablebase/tablebase.h"
#include "tests/support/child_process.h"
#include "tests/support/engine_pipe.h"
#include "tests/support/temp_dir.h"
#include "tests/tablebase/test_support.h"
#include "tests/tbcompress/emd_test_files.h"
#include "tests/tbcompress/emd_writer.h"

namespace {

uint32_t ClassId(const std::string& name) {
    for (uint32_t id = 1; id <= TB_CLASS_COUNT; id++)
        if (name == tbClasses[id].name) return id;
    return 0;
}

const char* const kSuffixForms[3][2] = {
    {".nbw.emd", ".nbb.emd"}, {"_nbw.emd", "_nbb.emd"}, {"nbw.emd", "nbb.emd"}};

std::string CompressedName(const std::string& cls, uint32_t slot, int form) {
    return cls + kSuffixForms[form][slot];
}

std::string RawName(const std::string& cls, uint32_t slot) { return cls + (slot ? ".nbb" : ".nbw"); }

// A fixture table, as the tablebase tests' fixture step writes it.
const std::vector<uint8_t>& Fixture(const std::string& cls, uint32_t slot) { return tbtest::FixtureBytes(cls, slot); }

TEST(FixtureTables, RoundTripThroughTheDecoder) {
    for (const std::string& cls : tbfixture::FixtureClassNames()) {
        for (uint32_t slot = 0; slot < 2; slot++) {
            const std::vector<uint8_t>& raw = Fixture(cls, slot);
            emdtest::CompressOptions longCodes;
            longCodes.everySymbol = true;
            for (const emdtest::CompressOptions& o : {emdtest::CompressOptions{}, longCodes}) {
                emdtest::EmdFile f = emdtest::Compress(raw, o);
                size_t coded = 0;
                for (const auto& b : f.blocks) coded += b.size() < 8192;
                EXPECT_GT(coded, 0u) << cls << slot;
                emdtest::DecodeResult r = emdtest::DecodeAll(f.Bytes());
                ASSERT_EQ(r.code, 0u) << cls << slot;
                ASSERT_TRUE(r.bytes == raw) << cls << slot;
            }
        }
    }
}

// Every value of the class's two tables as the engine reads them.
std::vector<int32_t> ReadAll(uint32_t id) {
    std::vector<int32_t> values;
    for (uint32_t slot = 0; slot < 2; slot++) {
        EXPECT_TRUE(TablebaseRegistered(id, slot)) << tbClasses[id].name << slot;
        for (uint32_t i = 0; i < tbClasses[id].positions[slot]; i++) values.push_back(ReadTableValue(id, slot, i));
    }
    return values;
}

TEST(CompressedTables, EngineReadsTheSameValuesAsFromRawFiles) {
    const std::vector<std::string> classes = {"kqk", "krk", "kpk", "knk"};
    cTempDir raw, packed;
    std::map<std::string, std::vector<int32_t>> expected;
    for (size_t c = 0; c < classes.size(); c++)
        for (uint32_t slot = 0; slot < 2; slot++) {
            const std::vector<uint8_t>& table = Fixture(classes[c], slot);
            ASSERT_TRUE(emdtest::WriteFile(raw.File(RawName(classes[c], slot)), table));
            emdtest::CompressOptions o;
            o.everySymbol = c % 2 == 1;
            // The three compressed names, one class after the other.
            ASSERT_TRUE(emdtest::WriteFile(packed.File(CompressedName(classes[c], slot, int(c % 3))),
                                           emdtest::CompressToBytes(table, o)));
        }
    ASSERT_EQ(nalimov.Init(raw.Path().c_str(), 4), 3);
    for (const std::string& cls : classes) expected[cls] = ReadAll(ClassId(cls));

    ASSERT_EQ(nalimov.Init(packed.Path().c_str(), 4), 3);
    for (size_t c = 0; c < classes.size(); c++) {
        const uint32_t id = ClassId(classes[c]);
        EXPECT_EQ(tbClasses[id].path[0], packed.File(CompressedName(classes[c], 0, int(c % 3))));
        ASSERT_NE(tbClasses[id].blockIndex[0], nullptr);
        EXPECT_TRUE(ReadAll(id) == expected[classes[c]]) << classes[c];
    }
    EXPECT_NE(tbDecoder, nullptr);
}

TEST(CompressedTables, ACorruptBlockDisablesOnlyItsTable) {
    cTempDir dir;
    const std::vector<uint8_t>& kqk = Fixture("kqk", 0);
    emdtest::CompressOptions o;
    o.everySymbol = true;
    emdtest::EmdFile f = emdtest::Compress(kqk, o);
    // Block 1 now starts with a match before the block: the decoder rejects it.
    emdtest::BitWriter w;
    emdtest::PutTokens(w, {emdtest::Match(0, 3)}, emdtest::MakeCanonical(emdtest::BlockCodeLengths(kqk, o)));
    f.blocks[1] = w.Finish();
    f.sizeFields[1] = uint32_t(f.blocks[1].size());
    ASSERT_TRUE(emdtest::WriteFile(dir.File("kqk.nbw.emd"), f.Bytes()));
    ASSERT_TRUE(emdtest::WriteFile(dir.File("krk.nbw.emd"), emdtest::CompressToBytes(Fixture("krk", 0))));
    const uint32_t kqkId = ClassId("kqk"), krkId = ClassId("krk");

    ASSERT_EQ(nalimov.Init(dir.Path().c_str(), 1), 3);
    const int32_t good = TbByteToValue(int8_t(kqk[5]));
    EXPECT_EQ(ReadTableValue(kqkId, 0, 5), good);               // block 0 decodes
    EXPECT_EQ(ReadTableValue(kqkId, 0, 8192 + 5), TB_VALUE_UNAVAILABLE);  // block 1 does not
    EXPECT_FALSE(TablebaseRegistered(kqkId, 0));
    EXPECT_EQ(ReadTableValue(kqkId, 0, 5), TB_VALUE_UNAVAILABLE);  // the whole table is off now
    const std::vector<uint8_t>& krk = Fixture("krk", 0);
    for (uint32_t i : {0u, 8192u + 17u, uint32_t(krk.size() - 1)})
        EXPECT_EQ(ReadTableValue(krkId, 0, i), TbByteToValue(int8_t(krk[i]))) << i;
    EXPECT_TRUE(TablebaseRegistered(krkId, 0));
}

// Runs InitTablebases twice on dir (which holds only a bad kqk table) in a
// child process; its exit code and output.
std::pair<int, std::string> InitInChild(const std::string& dir, uint64_t memoryLimit = 0) {
    const cChildResult child = RunInChild([&] {
        if (memoryLimit) {
            rlimit limit{memoryLimit, memoryLimit};
            setrlimit(RLIMIT_AS, &limit);
        }
        // A second pass (the next "go") names nothing again; the slot stays empty.
        const int32_t first = InitTablebases(dir.c_str());
        const int32_t second = InitTablebases(dir.c_str());
        if (first != 0 || second != 0 || TablebaseRegistered(ClassId("kqk"), 0)) printf("registered\n");
    });
    return {child.exitCode, child.output};
}

std::vector<uint8_t> Broken(std::function<void(emdtest::EmdFile&, std::vector<uint8_t>&)> edit) {
    emdtest::EmdFile f = emdtest::Compress(Fixture("kqk", 0));
    std::vector<uint8_t> bytes;
    edit(f, bytes);
    if (bytes.empty()) bytes = f.Bytes();
    return bytes;
}

TEST(CompressedTables, BrokenHeadersAreLeftOutAndNamedWithTheirMessage) {
    // None of these ends the process: the file is named with its message and left out.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* text;
    };
    const Case cases[] = {
        {"banner", Broken([](auto& f, auto&) { f.banner[3] = 'X'; }), "Error de lectura\n"},
        {"short_header", Broken([](auto& f, auto& b) { b = f.Bytes(); b.resize(f.HeaderLength() - 1); }),
         "Error de lectura\n"},
        {"slot_count", Broken([](auto& f, auto&) { f.slotCount = 12; }), "Archivo corrupto\n"},
        {"format_tag", Broken([](auto& f, auto&) { f.tag = 1; }), "Archivo corrupto\n"},
        {"no_blocks",
         Broken([](auto& f, auto&) {
             f.blocks.clear();
             f.sizeFields = {1};
         }),
         "Archivo corrupto\n"},
        {"header_crc",
         Broken([](auto& f, auto& b) {
             b = f.Bytes();
             b[100] ^= 1;
         }),
         "Archivo corrupto\n"},
        {"zero_distance", Broken([](auto& f, auto&) { f.distances[0] = 0; }), "Archivo corrupto\n"},
        {"incomplete_code",
         Broken([](auto& f, auto&) {
             std::vector<uint8_t> lengths(1024, 0);
             lengths[1] = lengths[2] = lengths[3] = 2;
             emdtest::BitWriter w;
             emdtest::PutCodedLengths(w, lengths);
             f.description = w.Finish();
         }),
         "Archivo corrupto\n"},
    };
    for (const Case& c : cases) {
        cTempDir dir;
        const std::string path = dir.File("kqk.nbw.emd");
        ASSERT_TRUE(emdtest::WriteFile(path, c.bytes));
        auto [code, out] = InitInChild(dir.Path());
        EXPECT_EQ(code, 0) << c.name;
        EXPECT_EQ(out, "info string Imposible leer el archivo " + path + " - " + c.text) << c.name;
    }
    // A header that reads well but holds 4096-byte blocks.
    cTempDir dir;
    emdtest::CompressOptions small;
    small.blockBits = 12;
    const std::string path = dir.File("kqk_nbw.emd");
    ASSERT_TRUE(emdtest::WriteFile(path, emdtest::CompressToBytes(Fixture("kqk", 0), small)));
    auto [code, out] = InitInChild(dir.Path());
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out, "info string " + path + ": Tama\xF1o de bloque no soportado 4096\n");
}

// The engine's output with the figures that depend on the clock taken out:
// the number after "time", and "nps" with its number (a line has it only
// when the search has taken a millisecond or more).
std::string WithoutClock(const std::string& output) {
    std::string out;
    size_t at = 0;
    while (at < output.size()) {
        size_t end = output.find_first_of(" \n", at);
        if (end == std::string::npos) end = output.size();
        std::string word = output.substr(at, end - at);
        const bool nps = word == "nps" && end < output.size() && output[end] == ' ';
        if (!nps) {
            out += word;
            if (end < output.size()) out += output[end];
        }
        at = end + 1;
        if ((word == "time" || nps) && at < output.size()) {  // drop the number after it
            size_t skip = output.find_first_of(" \n", at);
            at = skip == std::string::npos ? output.size() : skip + 1;
            if (!nps) out += "_ ";
        }
    }
    return out;
}

std::string Search(const std::string& tablePath, const std::string& fen, const std::string& workDir,
                   const std::string& go, const std::string& program = TOVREK_ENGINE) {
    cEnginePipe engine(program, workDir);
    engine.SendRaw("uci\nsetoption name NalimovPath value " + tablePath + "\nposition fen " + fen + "\n" + go + "\n");
    std::string output = engine.ReadUntilLine("bestmove", 120000);
    engine.SendRaw("quit\n");
    cEngineRun run = engine.Finish(30000);
    EXPECT_EQ(run.exitCode, 0) << output << run.output;
    return WithoutClock(output + run.output);
}

// The current-move lines and the periodic node-count line are printed by the
// clock, so how many of them a run shows depends on the machine's speed: two
// runs are compared without them, and without the "info string" line that
// names the table folder.
std::string WithoutTimedLines(const std::string& text) {
    std::string output;
    for (size_t start = 0; start < text.size();) {
        size_t stop = text.find('\n', start);
        stop = stop == std::string::npos ? text.size() : stop + 1;
        const std::string line = text.substr(start, stop - start);
        if (line.rfind("info currmove ", 0) != 0 && line.rfind("info nodes ", 0) != 0 &&
            line.rfind("info string ", 0) != 0)
            output += line;
        start = stop;
    }
    return output;
}

// The tbhits figure of the last periodic line, -1 when there was none.
int64_t TbHits(const std::string& output) {
    const size_t at = output.rfind(" tbhits ");
    return at == std::string::npos ? -1 : std::atoll(output.c_str() + at + 8);
}

TEST(CompressedTables, UciSearchesScoreAsWithRawTables) {
    // Raw tables in one directory; the same tables compressed in three more,
    // one for each compressed name form, holding nothing else.
    const std::vector<std::string> classes = {"kpkp", "kpk", "kqk", "krk"};
    cTempDir raw, work;
    cTempDir packed[3];
    for (const std::string& cls : classes)
        for (uint32_t slot = 0; slot < 2; slot++) {
            const std::vector<uint8_t>& table = Fixture(cls, slot);
            ASSERT_TRUE(emdtest::WriteFile(raw.File(RawName(cls, slot)), table));
            emdtest::CompressOptions o;
            o.everySymbol = slot == 1;
            std::vector<uint8_t> file = emdtest::CompressToBytes(table, o);
            for (int form = 0; form < 3; form++)
                ASSERT_TRUE(emdtest::WriteFile(packed[form].File(CompressedName(cls, slot, form)), file));
        }
    struct Position {
        const char* fen;
        bool mate;  // the search reaches a table score
    };
    const Position positions[] = {
        {"8/8/8/2Kp4/3P4/8/8/k7 w - - 0 1", true},  // kpkp, blocked pawns, first side to move
        {"K7/8/8/3p4/2kP4/8/8/8 b - - 0 1", true},  // kpkp, second side to move
        {"8/8/8/8/4k3/8/4P3/4K3 w - - 0 1", false}, // kpk
        {"8/8/8/4k3/8/8/8/KQ6 b - - 0 1", false},   // kqk
    };
    EXPECT_NE(Search(raw.Path(), positions[0].fen, work.Path(), "go depth 1")
                  .find("\ninfo string 8 tablebase files in " + raw.Path() + "\n"),
              std::string::npos);
    EXPECT_NE(Search(packed[1].Path(), positions[0].fen, work.Path(), "go depth 1")
                  .find("\ninfo string 8 tablebase files in " + packed[1].Path() + "\n"),
              std::string::npos);
    for (const Position& p : positions) {
        const std::string expected = WithoutTimedLines(Search(raw.Path(), p.fen, work.Path(), "go depth 5"));
        if (p.mate) {
            EXPECT_NE(expected.find(" score mate "), std::string::npos) << p.fen << "\n" << expected;
        }
        EXPECT_NE(expected.find("bestmove "), std::string::npos) << p.fen;
        for (int form = 0; form < 3; form++)
            EXPECT_EQ(WithoutTimedLines(Search(packed[form].Path(), p.fen, work.Path(), "go depth 5")), expected)
                << p.fen << " form " << form;
    }
    // The optimised program reads the compressed tables the same way.
    for (int form = 0; form < 3; form++)
        EXPECT_EQ(WithoutTimedLines(Search(packed[form].Path(), positions[1].fen, work.Path(), "go depth 5",
                                            TOVREK_ENGINE_OPTIMIZED)),
                  WithoutTimedLines(Search(raw.Path(), positions[1].fen, work.Path(), "go depth 5",
                                            TOVREK_ENGINE_OPTIMIZED)))
            << "form " << form;
    // The periodic line after a second counts the hits on compressed tables.
    for (int form = 0; form < 3; form++)
        EXPECT_GT(TbHits(Search(packed[form].Path(), positions[0].fen, work.Path(), "go movetime 1300")), 0)
            << "form " << form;
}

#ifndef TOVREK_SANITIZED  // the sanitizers reserve more address space than any limit here allows
TEST(CompressedTables, HeaderTooLargeForMemoryIsLeftOut) {
    // A 256 MB header (a sparse file) in a process held to its present
    // address space plus 64 MB: the header bytes cannot be allocated.
    cTempDir dir;
    const std::string path = dir.File("kqk.nbw.emd");
    emdtest::EmdFile f = emdtest::Compress(Fixture("kqk", 0));
    std::vector<uint8_t> bytes = f.Bytes();
    const uint32_t header = 256u << 20;
    for (int i = 0; i < 4; i++) bytes[64 + size_t(i)] = uint8_t(header >> (24 - 8 * i));
    bytes.resize(80);
    ASSERT_TRUE(emdtest::WriteFile(path, bytes));
    ASSERT_EQ(truncate(path.c_str(), off_t(header) + 100), 0);
    uint64_t used = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        unsigned long pages = 0;
        if (std::fscanf(statm, "%lu", &pages) == 1) used = uint64_t(pages) * uint64_t(sysconf(_SC_PAGESIZE));
        std::fclose(statm);
    }
    ASSERT_GT(used, 0u);
    auto [code, out] = InitInChild(dir.Path(), used + (64u << 20));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out, "info string Imposible leer el archivo " + path + " - Memoria insuficiente\n");
}
#endif

}  // namespace
