// The option table in-process: "setoption" parsing, conversions into the
// engine parameters, clamping, the listing and the table's overflow.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "eval/eval.h"
#include "search/search.h"
#include "tablebase/tablebase.h"
#include "tests/support/temp_dir.h"
#include "uci/uci.h"
#include "uci/uci_internal.h"

namespace {

// A table with the engine's own registrations, as start-up builds it.
class Options : public ::testing::Test {
protected:
    // Tests also call SetUp directly to reset between cases. On the very first call the count is
    // zero, so the reset loop does nothing and registration follows. On every later call the
    // global table keeps its records and only each value returns to its default text, so no case
    // sees what an earlier one set.
    void SetUp() override {
        // Values come back to their defaults for every test.
        for (int i = 0; i < engineOptions.optionCount; ++i)
            engineOptions.options[i].value = engineOptions.options[i].defaultValue;
        // Registration runs only while the global table is empty, so every test in the process
        // sees the same 34 records. The engine parameters come first and the UCI options after
        // them, the order the first test checks by index.
        if (engineOptions.optionCount == 0) {
            engineOptions.AddEngineParameters();
            engineOptions.AddUciOptions();
        }
    }
    // Text goes in as it would follow "setoption name", for example "Hash value 8", and passes
    // through the same CmdSetOption entry point with its splitting and name matching.
    static void Set(const std::string& text) { CmdSetOption(text.c_str()); }
    static std::string Value(const char* name) {
        const cOption* option = engineOptions.FindOption(name);
        return option ? option->value : "<none>";
    }
    // One transposition-table entry, stored and looked up.
    static cPosition* Keyed() {
        // Static, so Store and Stored always work on one object with one key; only the key is set,
        // and the other fields stay value-initialised.
        static cPosition pos{};
        pos.key = 0x0123456789abcdefull;
        return &pos;
    }
    // Puts a single BOUND_EXACT entry under the fixed key. The hash and clear tests read its
    // survival through Stored.
    static void Store() { cHashTable::StoreHash(Keyed(), 5, 60, 0, BOUND_EXACT, 0); }
    // A probe result of 1 is read as "the entry is still there"; a resize or a clear of the table
    // makes it anything else. Only nullAllowed needs a starting value; move and mateThreat are
    // outputs of the probe.
    static bool Stored() {
        int32_t alpha = -100, beta = 100;
        uint32_t move, mateThreat, nullAllowed = 1;
        return cHashTable::ProbeHash(Keyed(), alpha, beta, 0, move, mateThreat, nullAllowed) == 1;
    }
};

// 29 engine parameters sit at indices 0 to 28, then five UCI options at 29 to 33. The uci flag is
// 1 exactly for those five, and only flagged records are listed to a GUI, as ListingOfEachKind
// shows. A combo's list of values ends with an empty string, as index 3 here shows.
TEST_F(Options, TableHoldsTheParametersThenTheUciOptions) {
    ASSERT_EQ(engineOptions.optionCount, 34);
    EXPECT_STREQ(engineOptions.options[0].name, "AGGRESSIVENESS");
    EXPECT_STREQ(engineOptions.options[28].name, "HASH_QUIESCENCE_SEARCH");
    EXPECT_STREQ(engineOptions.options[29].name, "NalimovPath");
    EXPECT_STREQ(engineOptions.options[33].name, "Ponder");
    for (int i = 0; i < 34; ++i)
        EXPECT_EQ(engineOptions.options[i].uci, i >= 29 ? 1 : 0) << engineOptions.options[i].name;
    const cOption* lmr = engineOptions.FindOption("LATE_MOVE_REDUCTION");
    ASSERT_NE(lmr, nullptr);
    EXPECT_STREQ(lmr->vars[0], "ALL");
    EXPECT_STREQ(lmr->vars[2], "OFF");
    EXPECT_STREQ(lmr->vars[3], "");
}

// With BLACK to move, AGGRESSIVENESS goes to WHITE and COWARDICE to BLACK, each scaled by 128/100
// and truncated: 130 * 128 / 100 = 166.4 gives 166, and 100 gives 128.
TEST_F(Options, DefaultsGiveTheDocumentedParameters) {
    engineOptions.ApplyOptions(BLACK);
    const cEngineParams& p = engineParams;
    EXPECT_EQ(p.kingSafetyWeight[WHITE], 166);  // AGGRESSIVENESS 130 for the side not to move
    EXPECT_EQ(p.kingSafetyWeight[BLACK], 128);  // COWARDICE 100 for the side to move
    // A pointer to member paired with the field's name lets one loop check every integer parameter
    // and name the failing one in the message.
    struct Field {
        const char* name;
        int32_t cEngineParams::*field;
        int32_t expected;
    };
    const Field fields[] = {
        {"passedPawnsMg", &cEngineParams::passedPawnsMg, 128},
        {"passedPawnsEg", &cEngineParams::passedPawnsEg, 179},
        {"pawnStructureMg", &cEngineParams::pawnStructureMg, 192},
        {"pawnStructureEg", &cEngineParams::pawnStructureEg, 192},
        {"mobilityMg", &cEngineParams::mobilityMg, 204},
        {"mobilityEg", &cEngineParams::mobilityEg, 192},
        {"spaceWeight", &cEngineParams::spaceWeight, 0},
        {"developmentWeight", &cEngineParams::developmentWeight, 166},
        {"evalCacheOn", &cEngineParams::evalCacheOn, 1},
        {"evalCacheMb", &cEngineParams::evalCacheMb, 4},
        {"threatDepth", &cEngineParams::threatDepth, 300},
        {"nullMoveOn", &cEngineParams::nullMoveOn, 1},
        {"staticPruningDepth", &cEngineParams::staticPruningDepth, 180},
        {"lmrMode", &cEngineParams::lmrMode, PRUNE_EVERYWHERE},
        {"reduceOn", &cEngineParams::reduceOn, REDUCE_BY_KNOWLEDGE | REDUCE_BY_HISTORY},
        {"futilityMode", &cEngineParams::futilityMode, PRUNE_EVERYWHERE},
        {"futilityMargin0", &cEngineParams::futilityMargin0, 256},
        {"futilityMargin1", &cEngineParams::futilityMargin1, 384},
        {"futilityMargin2", &cEngineParams::futilityMargin2, 768},
        {"checkExtension", &cEngineParams::checkExtension, 60},
        {"oneReplyExtension", &cEngineParams::oneReplyExtension, 45},
        {"twoRepliesExtension", &cEngineParams::twoRepliesExtension, 20},
        {"mateThreatExtension", &cEngineParams::mateThreatExtension, 45},
        {"pawnOn7thExtension", &cEngineParams::pawnOn7thExtension, 45},
        {"nullReductionMg", &cEngineParams::nullReductionMg, 3},
        {"nullReductionEg", &cEngineParams::nullReductionEg, 2},
        {"qsCheckPlies", &cEngineParams::qsCheckPlies, 3},
        {"qsHash", &cEngineParams::qsHash, 1},
        {"ponder", &cEngineParams::ponder, 0},
        {"chess960", &cEngineParams::chess960, 0},
        {"trace", &cEngineParams::trace, 0},
        {"multiPv", &cEngineParams::multiPv, 0},
        {"averageKingSafety", &cEngineParams::averageKingSafety, 0},
    };
    for (const Field& f : fields)
        EXPECT_EQ(p.*(f.field), f.expected) << f.name;

    // Changing the side to move swaps the two king-safety weights and changes nothing else that is
    // checked here.
    engineOptions.ApplyOptions(WHITE);
    EXPECT_EQ(engineParams.kingSafetyWeight[WHITE], 128);
    EXPECT_EQ(engineParams.kingSafetyWeight[BLACK], 166);
}

// One setoption line and the stored text expected afterwards. "Hash" reads back "64" when the line
// did not reach it, and "Ponder" reads back "false".
struct SetCase {
    const char* line;    // text after "setoption name"
    const char* option;  // option looked at afterwards
    const char* value;   // its stored text
};

TEST_F(Options, SetOptionSplitsNameAndValue) {
    const SetCase cases[] = {
        {"Hash value 128", "Hash", "128"},
        {"Ponder value true", "Ponder", "true"},
        {"Ponder  value true", "Ponder", "true"},           // any white space between tokens
        {" \t Ponder\tvalue\t\ttrue \r\n", "Ponder", "true"},
        {"Ponder", "Ponder", "true"},                       // without "value" it is pressed
        {"Hash", "Hash", "true"},                           // pressing works on any kind
        // A press of "Clear Hash" is taken at once: the table is cleared now.
        {"Clear Hash value true", "Clear Hash", "false"},
        {"Clear Hash", "Clear Hash", "false"},
        {"hash value 128", "Hash", "128"},                  // names are matched without regard to case
        {"HASH value 128", "Hash", "128"},
        {"nalimovpath value /Tb/Case", "NalimovPath", "/Tb/Case"},  // the value keeps its case
        {"ClearHash value 8", "Hash", "64"},                // a blank between words is needed
        {"Pond value true", "Ponder", "false"},             // no prefix matches
        {"Ponderx value true", "Ponder", "false"},
        {"Hash value", "Hash", ""},                         // "value" ends the line
        {"Hash value ", "Hash", ""},
        {"Hash value  8 ", "Hash", "8"},                    // white space around the value goes
        {"Hash\t\tvalue\t8\r", "Hash", "8"},
        {"Hash VALUE 8", "Hash", "8"},                      // "value" in any case
        {"NalimovPath Value /Tb", "NalimovPath", "/Tb"},
        {"value 8", "Hash", "64"},                          // empty name: matches nothing
        {"NalimovPath value /tb/values;/x", "NalimovPath", "/tb/values;/x"},
        // the first token "value" ends the name; white space inside the value stays
        {"NalimovPath value /a b/value  c;d", "NalimovPath", "/a b/value  c;d"},
        {"NalimovPath value value", "NalimovPath", "value"},
        {"Hash valuex 8", "Hash", "64"},                    // "value" is a token of its own
        {"Ponder value True", "Ponder", "True"},
        {"No Such value 1", "Hash", "64"},
    };
    // Each case starts from the defaults, so a value set by one line cannot pass as the result of
    // the next one.
    for (const SetCase& c : cases) {
        SetUp();
        Set(c.line);
        EXPECT_EQ(Value(c.option), c.value) << "setoption name " << c.line;
    }
}

// Matching ignores case, white space at either end and the length of a run of blanks or tabs
// between words. It still needs the full name, word for word, with a blank wherever the name has
// one: no prefix, no joined words and no extra word matches.
TEST_F(Options, NamesMatchWithoutRegardToCaseOrWhiteSpace) {
    const std::pair<const char*, const char*> cases[] = {
        {"Hash", "Hash"},
        {"hash", "Hash"},
        {"HASH", "Hash"},
        {"nalimovPATH", "NalimovPath"},
        {"null_move_reduction_middle", "NULL_MOVE_REDUCTION_MIDDLE"},
        {"clear hash", "Clear Hash"},
        {"CLEAR   HASH", "Clear Hash"},
        {"Clear\tHash", "Clear Hash"},
        {" \tClear Hash \r\n", "Clear Hash"},
        {"ClearHash", nullptr},
        {"Clear Has", nullptr},
        {"Clear Hash x", nullptr},
        {"Clear", nullptr},
        {"Ponde", nullptr},
        {"Ponderr", nullptr},
        {"", nullptr},
    };
    for (const auto& [text, name] : cases) {
        const cOption* option = engineOptions.FindOption(text);
        EXPECT_STREQ(option ? option->name : nullptr, name) << "\"" << text << "\"";
    }
}

// SplitSetOption cuts at the first token that equals "value" in any case. The name is the trimmed
// text before it, with its inner white space kept, as in "Clear \t Hash". The value is the trimmed
// rest, kept whole, so "A value value  value" gives the value "value  value". hasValue tells "Hash
// value", an empty value, apart from "Hash", a press.
TEST(SplitSetOption, NameAndValueAroundTheTokenValue) {
    struct Case {
        const char* text;
        const char* name;
        const char* value;
        bool hasValue;
    };
    const Case cases[] = {
        {"Hash value 8", "Hash", "8", true},
        {"  Clear \t Hash  \r", "Clear \t Hash", "", false},
        {"Hash\tvalue\t\t8\r\n", "Hash", "8", true},
        {"value 5", "", "5", true},
        {"value", "", "", true},
        {"Hash value", "Hash", "", true},
        {"Hash value   ", "Hash", "", true},
        {"Hash valuex 8", "Hash valuex 8", "", false},
        {"Hash xvalue 8", "Hash xvalue 8", "", false},
        {"Hash VALUE 8", "Hash", "8", true},  // the keyword in any case, as the command word
        {"Hash Value Files", "Hash", "Files", true},  // the value keeps its case
        {"NalimovPath value C:\\Program Files\\tb ;  /x ", "NalimovPath",
         "C:\\Program Files\\tb ;  /x", true},
        {"A value value  value", "A", "value  value", true},
        {"", "", "", false},
        {" \t\r\n", "", "", false},
    };
    for (const Case& c : cases) {
        const cSetOptionText split = SplitSetOption(c.text);
        EXPECT_EQ(split.name, c.name) << "\"" << c.text << "\"";
        EXPECT_EQ(split.value, c.value) << "\"" << c.text << "\"";
        EXPECT_EQ(split.hasValue, c.hasValue) << "\"" << c.text << "\"";
    }
}

// The first two lines must only leave the table unchanged: 5000 letters match no name, whether
// with a value or as a press.
TEST_F(Options, OverlongNamesAndValuesAreBounded) {
    Set(std::string(5000, 'n') + " value 1");
    Set(std::string(5000, 'x'));
    Set("Hash" + std::string(200, ' ') + "value 5");  // white space of any length between tokens
    EXPECT_EQ(Value("Hash"), "5");
    // A string value is kept whole, whatever its length.
    const std::string longPath = "/" + std::string(4999, 'p');
    Set("NalimovPath value " + longPath);
    EXPECT_EQ(Value("NalimovPath"), longPath);
    EXPECT_EQ(engineOptions.GetStringOption("NalimovPath"), longPath);
    // A buffer gets a cut, zero-ended copy.
    char path[OPTION_STRING_BUFFER];
    EXPECT_EQ(std::string(engineOptions.GetStringOption("NalimovPath", path)),
              longPath.substr(0, OPTION_STRING_BUFFER - 1));
    char small[8];
    EXPECT_STREQ(engineOptions.GetStringOption("NalimovPath", small, sizeof small), "/pppppp");
}

// Each case resets the table and, unless it sets the evaluation cache itself, keeps that cache at
// 1 MB before ApplyOptions. The expected numbers show the scaling: PASSED_PAWNS_END 300 gives 300
// * 128 / 100 = 384, and 99999 clamps to that same maximum. FUTILITY_MARGIN0 1000 gives 1000 * 256
// / 100 = 2560. STATIC_PRUNING_DEPTH 6 gives 6 * 60 = 360, and 0 clamps to one ply, 60. Text with
// no digits, such as "junk", parses as 0.
TEST_F(Options, ConversionsOfTheTexts) {
    struct Case {
        const char* line;
        int32_t cEngineParams::*field;
        int32_t expected;
    };
    const Case cases[] = {
        {"Ponder value true", &cEngineParams::ponder, 1},
        // a check's value is matched without regard to case
        {"Ponder value True", &cEngineParams::ponder, 1},
        {"Ponder value TRUE", &cEngineParams::ponder, 1},
        {"Ponder value t", &cEngineParams::ponder, 1},
        {"Ponder value  true ", &cEngineParams::ponder, 1},
        {"Ponder value False", &cEngineParams::ponder, 0},
        {"Ponder value yes", &cEngineParams::ponder, 0},
        {"ponder value TRUE", &cEngineParams::ponder, 1},
        {"NULLMOVE value FALSE", &cEngineParams::nullMoveOn, 0},
        {"nullmove value False", &cEngineParams::nullMoveOn, 0},
        {"hash_quiescence_search value FALSE", &cEngineParams::qsHash, 0},
        {"Static_Eval_Cache value fALSE", &cEngineParams::evalCacheOn, 0},
        {"NULLMOVE value false", &cEngineParams::nullMoveOn, 0},
        {"LATE_MOVE_REDUCTION value NON_PV", &cEngineParams::lmrMode, PRUNE_NON_PV},
        // combo values are matched without regard to case
        {"LATE_MOVE_REDUCTION value non_pv", &cEngineParams::lmrMode, PRUNE_NON_PV},
        {"LATE_MOVE_REDUCTION value all", &cEngineParams::lmrMode, PRUNE_EVERYWHERE},
        {"LATE_MOVE_REDUCTION value Off", &cEngineParams::lmrMode, PRUNE_OFF},
        {"LATE_MOVE_REDUCTION value ALLX", &cEngineParams::lmrMode, PRUNE_OFF},  // equality, not prefix
        {"LATE_MOVE_REDUCTION value  ALL \t", &cEngineParams::lmrMode, PRUNE_EVERYWHERE},
        {"late_move_reduction value NON_PV", &cEngineParams::lmrMode, PRUNE_NON_PV},
        {"FUTILITY_PRUNING value OFF", &cEngineParams::futilityMode, PRUNE_OFF},
        {"FUTILITY_PRUNING value NON_PV", &cEngineParams::futilityMode, PRUNE_NON_PV},
        {"FUTILITY_PRUNING value all", &cEngineParams::futilityMode, PRUNE_EVERYWHERE},
        {"FUTILITY_PRUNING value Non_Pv", &cEngineParams::futilityMode, PRUNE_NON_PV},
        {"REDUCE_ON value HISTORY", &cEngineParams::reduceOn, REDUCE_BY_HISTORY},
        {"REDUCE_ON value KNOWLEDGE", &cEngineParams::reduceOn, REDUCE_BY_KNOWLEDGE},
        {"REDUCE_ON value KNOWLEDGE_AND_HISTORY_X", &cEngineParams::reduceOn, 3},
        {"REDUCE_ON value KNOWLEDGEABLE", &cEngineParams::reduceOn, REDUCE_BY_KNOWLEDGE},
        {"REDUCE_ON value knowledge", &cEngineParams::reduceOn, REDUCE_BY_KNOWLEDGE},
        {"REDUCE_ON value Knowledge_And_History", &cEngineParams::reduceOn, 3},
        {"REDUCE_ON value history", &cEngineParams::reduceOn, REDUCE_BY_HISTORY},
        {"NULLMOVE VALUE false", &cEngineParams::nullMoveOn, 0},
        {"PASSED_PAWNS_END value 300", &cEngineParams::passedPawnsEg, 384},
        {"FUTILITY_MARGIN0 value 1000", &cEngineParams::futilityMargin0, 2560},
        {"STATIC_PRUNING_DEPTH value 6", &cEngineParams::staticPruningDepth, 360},
        // spins are clamped to their listed range when applied
        {"STATIC_PRUNING_DEPTH value 0", &cEngineParams::staticPruningDepth, 60},
        {"THREAT_DEPTH value 2147483648", &cEngineParams::threatDepth, 1200},
        {"THREAT_DEPTH value -99999999999999999999", &cEngineParams::threatDepth, 0},
        {"PASSED_PAWNS_END value 99999", &cEngineParams::passedPawnsEg, 384},
        {"CHECK_EXTENSION value junk", &cEngineParams::checkExtension, 0},
        {"STATIC_EVAL_CACHE_SIZE value 0", &cEngineParams::evalCacheMb, 1},
        {"STATIC_EVAL_CACHE_SIZE value 100000", &cEngineParams::evalCacheMb, 128},
        {"NULL_MOVE_REDUCTION_MIDDLE", &cEngineParams::nullReductionMg, 1},  // pressed: "true" reads 0
    };
    for (const Case& c : cases) {
        SetUp();
        Set(c.line);
        // Keep the evaluation cache small whatever the case set.
        if (std::strncmp(c.line, "STATIC_EVAL_CACHE_SIZE", 22) != 0)
            Set("STATIC_EVAL_CACHE_SIZE value 1");
        engineOptions.ApplyOptions(WHITE);
        EXPECT_EQ(engineParams.*(c.field), c.expected) << "setoption name " << c.line;
    }
}

// GetIntOption gives Hash clamped to 4 through 1024 and NalimovCache to 1 through 128. A press
// stores "true", which parses as 0 and so clamps to the least size, 4.
TEST_F(Options, SizeOptionsAreClampedToTheirRange) {
    const std::pair<const char*, int32_t> cases[] = {
        {"Hash", 4},  // pressed, no value
        {"Hash value", 4},
        {"Hash value 0", 4},
        {"Hash value -5", 4},
        {"Hash value 99999999999999999999", 1024},
        {"Hash value 2048", 1024},
        {"Hash value 128", 128},
        {"NalimovCache value 0", 1},
        {"NalimovCache value 129", 128},
    };
    for (const auto& [line, expected] : cases) {
        SetUp();
        Set(line);
        // Every case line starts with either "Hash" or "NalimovCache", so a four-letter prefix
        // test picks the option to read.
        const char* name = std::strncmp(line, "Hash", 4) == 0 ? "Hash" : "NalimovCache";
        EXPECT_EQ(engineOptions.GetIntOption(name), expected) << "setoption name " << line;
    }
}

// bucketCount moves only inside ApplyOptions. Going from 8 MB to 16 MB doubles it, and "0" clamps
// to 4 MB, which halves it.
TEST_F(Options, HashOptionSizesTheTableAtTheNextSearch) {
    Set("STATIC_EVAL_CACHE_SIZE value 1");
    Set("Hash value 8");
    engineOptions.ApplyOptions(WHITE);
    uint32_t eight = cHashTable::bucketCount;
    Set("Hash value 16");
    EXPECT_EQ(cHashTable::bucketCount, eight);  // nothing happens before the search
    engineOptions.ApplyOptions(WHITE);
    EXPECT_EQ(cHashTable::bucketCount, eight * 2);
    Set("Hash value 0");
    engineOptions.ApplyOptions(WHITE);
    EXPECT_EQ(cHashTable::bucketCount, eight / 2);  // 4 MB, the least the option allows

    // A size set and set back before the search: that search finds the size
    // it had, and the table with its entries stays.
    Store();
    // Setting a size and then setting the current size back before ApplyOptions leaves nothing to
    // do, so the stored entry survives. A real change of size, here 4 to 8, rebuilds the table,
    // and the entry is gone.
    Set("Hash value 16");
    EXPECT_TRUE(Stored());
    Set("Hash value 4");
    engineOptions.ApplyOptions(WHITE);
    EXPECT_EQ(cHashTable::bucketCount, eight / 2);
    EXPECT_TRUE(Stored());
    // Set to a new size and set again: the last size counts.
    Set("Hash value 16");
    Set("Hash value 8");
    engineOptions.ApplyOptions(WHITE);
    EXPECT_EQ(cHashTable::bucketCount, eight);
    EXPECT_FALSE(Stored());
}

// The first ApplyOptions without a press must keep the entry. After that, a press clears at once
// and resets the stored value to "false", so a second clear never happens at the search start. An
// explicit "false" and an unrelated Hash line clear nothing.
TEST_F(Options, ClearHashEmptiesTheTableBeforeTheNextSearch) {
    Set("STATIC_EVAL_CACHE_SIZE value 1");
    Set("Hash value 4");
    engineOptions.ApplyOptions(WHITE);
    Store();
    ASSERT_TRUE(Stored());
    engineOptions.ApplyOptions(WHITE);
    EXPECT_TRUE(Stored()) << "cleared without a press";
    // The press clears at once, before the "readyok" a GUI waits for, and is
    // taken: the next search finds the table empty and clears nothing itself.
    Set("Clear Hash");
    EXPECT_FALSE(Stored()) << "the press did not clear the table";
    EXPECT_EQ(Value("Clear Hash"), "false");
    Store();
    engineOptions.ApplyOptions(WHITE);
    EXPECT_TRUE(Stored()) << "one press cleared twice";
    Set("Clear Hash value true");
    EXPECT_FALSE(Stored());
    Store();
    Set("Clear Hash value false");
    Set("Hash value 4");
    EXPECT_TRUE(Stored()) << "cleared without a press";
    // The name in any case and spacing, the value in any case.
    for (const char* press : {"clear   HASH", "CLEAR\tHASH value TRUE", "Clear Hash value True"}) {
        Store();
        Set(press);
        EXPECT_FALSE(Stored()) << "setoption name " << press;
    }
}

// Scores made with other tables do not reach the next search: when the
// tables in use change, the search start empties the transposition table and
// the evaluation cache; when they do not, it keeps both.
TEST_F(Options, AChangeOfTablesEmptiesTheHashAndTheEvaluationCache) {
    // WriteTable makes a zero-filled kqk.nbw exactly positions[0] bytes long, which is enough to
    // be registered. Kept reads "hash" or "-" for the transposition entry, then "+eval" or "+-"
    // for the evaluation-cache entry holding the score 77. The steps run in order, and each one
    // depends on the table set the step before left behind: after an unregister or a removal the
    // set changes again, while going from no folder with tables to another such folder does not.
    cTempDir tables("tables"), none("none");
    // A raw kqk table of the right size passes the checks registration makes.
    uint32_t kqk = 1;
    while (std::strcmp(tbClasses[kqk].name, "kqk") != 0) ++kqk;
    const std::string table = tables.File("kqk.nbw");
    const auto WriteTable = [&] {
        const int fd = open(table.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, off_t(tbClasses[kqk].positions[0])), 0);
        close(fd);
    };
    const auto StoreBoth = [] {
        Store();
        StoreEvalCache(Keyed(), 77, 1, 2, 3, 4);
    };
    const auto Kept = [] {
        int32_t score = 0, t0, t1, t2, t3;
        const bool evaluation = ProbeEvalCache(Keyed(), score, t0, t1, t2, t3) && score == 77;
        return std::string(Stored() ? "hash" : "-") + (evaluation ? "+eval" : "+-");
    };
    struct cStep {
        const char* what;
        std::function<void()> change;
        const char* kept;  // what the next search start leaves
    };
    const cStep steps[] = {
        {"nothing changed", [] {}, "hash+eval"},
        {"a table copied into the folder", WriteTable, "-+-"},
        {"nothing changed since", [] {}, "hash+eval"},
        {"another folder without tables", [&] { Set("NalimovPath value " + none.Path()); }, "-+-"},
        {"the folder again", [&] { Set("NalimovPath value " + tables.Path()); }, "-+-"},
        {"a table dropped after a failed read", [&] { UnregisterTable(kqk, 0); }, "-+-"},
        {"the table removed", [&] { ASSERT_EQ(unlink(table.c_str()), 0); }, "-+-"},
        {"a list that holds no table either", [&] { Set("NalimovPath value " + none.Path()); }, "hash+eval"},
    };
    Set("Hash value 4");
    Set("STATIC_EVAL_CACHE_SIZE value 1");
    Set("NalimovPath value " + tables.Path());
    // ApplyOptions prints lines about the folders it scans. Capturing them keeps those lines out
    // of the test's output.
    testing::internal::CaptureStdout();  // the folder lines
    engineOptions.ApplyOptions(WHITE);
    for (const cStep& step : steps) {
        StoreBoth();
        ASSERT_EQ(Kept(), "hash+eval");
        step.change();
        engineOptions.ApplyOptions(WHITE);
        EXPECT_EQ(Kept(), step.kept) << step.what;
    }
    testing::internal::GetCapturedStdout();
}

// TakeButtonPress returns 1 once per press and puts the value back to "false", so a second take
// returns 0. SetOption with "true" counts as a press just as PressButton does. An unknown name
// gives 0.
TEST_F(Options, ClearHashIsConsumedByOneSearch) {
    engineOptions.PressButton("Clear Hash");
    EXPECT_EQ(engineOptions.TakeButtonPress("Clear Hash"), 1);
    EXPECT_EQ(Value("Clear Hash"), "false");
    EXPECT_EQ(engineOptions.TakeButtonPress("Clear Hash"), 0);
    engineOptions.SetOption("Clear Hash", "true");
    EXPECT_EQ(engineOptions.TakeButtonPress("Clear Hash"), 1);
    EXPECT_EQ(engineOptions.TakeButtonPress("No Such"), 0);
}

// Lookups of unknown names give defaults that change nothing: false, 0, and the caller's buffer
// returned with its text untouched.
TEST_F(Options, LookupsOfUnknownNames) {
    EXPECT_EQ(engineOptions.FindOption(""), nullptr);
    EXPECT_EQ(engineOptions.FindOption(" \t "), nullptr);
    EXPECT_EQ(engineOptions.FindOption("Has"), nullptr);
    EXPECT_EQ(engineOptions.FindOption("Hash Hash"), nullptr);
    EXPECT_FALSE(engineOptions.GetBoolOption("nothing"));
    EXPECT_EQ(engineOptions.GetIntOption("nothing"), 0);
    char buf[16] = "unchanged";
    EXPECT_STREQ(engineOptions.GetStringOption("nothing", buf), "unchanged");
}

// ParseInt32 skips leading white space and takes an optional sign, then reads digits up to the
// first non-digit. Out-of-range values saturate at INT32_MIN or INT32_MAX instead of wrapping, and
// text with no digits after the sign gives 0.
TEST(ParseInt32, NumbersWithoutOverflow) {
    const std::pair<const char*, int32_t> cases[] = {
        {"42", 42},           {"  +12abc", 12},        {"\t-7", -7},
        {"abc", 0},           {"", 0},                 {"-", 0},
        {"2147483647", INT32_MAX},                     {"2147483648", INT32_MAX},
        {"-2147483648", INT32_MIN},                    {"-2147483649", INT32_MIN},
        {"99999999999999999999999999", INT32_MAX},     {"-99999999999999999999999999", INT32_MIN},
        {"007", 7},           {"1 2", 1},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ParseInt32(text), expected) << "\"" << text << "\"";
}

// Only records with uci 1 are printed, so HIDDEN is left out. The listing shows the default, not
// the current value: S prints 5 after being set to 7. A spin's line ends at max with no trailing
// blank, while combo, check, string and button lines end in a blank. The null entry among the
// combo's values is skipped, and a button prints no default.
TEST(OptionTable, ListingOfEachKind) {
    cOptions table;
    table.AddOption(1, "S", "5", OPTION_SPIN, -3, 9);
    table.AddOption(1, "C", "B", OPTION_COMBO, 0, 3, {"A", nullptr, "B", "D"});
    table.AddOption(1, "K", "true", OPTION_CHECK, 0, 0);
    table.AddOption(1, "T", "x y", OPTION_STRING, 0, 0);
    table.AddOption(1, "U", "false", OPTION_BUTTON, 0, 0);
    table.AddOption(0, "HIDDEN", "1", OPTION_SPIN, 0, 5);
    table.SetOption("S", "7");
    testing::internal::CaptureStdout();
    table.PrintUciOptions();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "option name S type spin default 5 min -3 max 9\n"
              "option name C type combo default B var A var B var D \n"
              "option name K type check default true \n"
              "option name T type string default x y \n"
              "option name U type button \n");
}

// Each text is cut to fit its field, with room left for the terminating zero. Of the 20 combo
// values only MAX_COMBO_VARS - 1 are kept, and the last slot stays empty to end the list. A value
// is cut at its first line feed.
TEST(OptionTable, RecordsAreFilledWithBounds) {
    cOptions table;
    std::string longName(300, 'N'), longText(300, 'v'), longVar(100, 'c');
    table.AddOption(1, longName.c_str(), longText.c_str(), OPTION_COMBO, 0, 40,
                    {longVar.c_str(), "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l",
                     "m", "n", "o", "p", "q", "r", "s"});
    const cOption& option = table.options[0];
    EXPECT_EQ(std::string(option.name), std::string(OPTION_NAME_SIZE - 1, 'N'));
    EXPECT_EQ(std::string(option.defaultValue), std::string(OPTION_VALUE_SIZE - 1, 'v'));
    EXPECT_EQ(std::string(option.vars[0]), std::string(OPTION_VAR_SIZE - 1, 'c'));
    EXPECT_STREQ(option.vars[MAX_COMBO_VARS - 2], "n");  // 15 values kept
    EXPECT_STREQ(option.vars[MAX_COMBO_VARS - 1], "");
    table.SetOption(option.name, "line\nrest");
    EXPECT_EQ(option.value, "line");  // cut at the line feed
}

// MAX_OPTIONS records fill the table exactly. One more ends the process with exit code 1 and a
// message on standard output. The child flushes stdout first and then points it at stderr, where
// the death-test matcher reads the message.
TEST(OptionTableDeathTest, OverflowEndsTheProcessWithCodeOne) {
    cOptions table;
    for (int i = 0; i < MAX_OPTIONS; ++i)
        table.AddOption(0, ("P" + std::to_string(i)).c_str(), "0", OPTION_SPIN, 0, 1);
    EXPECT_EQ(table.optionCount, MAX_OPTIONS);
    // The message goes to standard output; the child sends it to the error
    // stream, where the death test can see it.
    EXPECT_EXIT(
        {
            std::fflush(stdout);
            dup2(2, 1);
            table.AddOption(0, "ONE_TOO_MANY", "0", OPTION_SPIN, 0, 1);
        },
        ::testing::ExitedWithCode(1), "^Demasiadas opciones\n$");
}

}  // namespace
