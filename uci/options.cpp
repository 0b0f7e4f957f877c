// The option table: registration, the UCI listing, "setoption" with the table
// work it asks for, and the conversion of the option texts into the engine
// parameters at every search.
#include <strings.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "eval/eval.h"
#include "search/search.h"
#include "tablebase/tablebase.h"
#include "uci/config_file.h"
#include "uci/uci.h"
#include "uci/uci_internal.h"

cOptions engineOptions;

namespace {

const char* const TYPE_WORDS[] = {"spin", "combo", "check", "string", "button"};

// Copies text into a field of size bytes, cutting it at the first line feed
// and at the field's end.
void CopyField(char* field, size_t size, const char* text) {
    size_t length = 0;
    while (text[length] != '\0' && text[length] != '\n' && length + 1 < size)
        ++length;
    std::memcpy(field, text, length);
    field[length] = '\0';
}

std::string LineOf(const char* text) { return std::string(text, std::strcspn(text, "\n")); }

int32_t Percent128(int32_t n) { return n * 128 / 100; }
int32_t PercentScore(int32_t n) { return n * 256 / 100; }

// "ALL" 0, "NON_PV" 1, anything else 2; in any case, as UCI reads values.
int32_t PruneMode(const char* text) {
    if (strcasecmp(text, "ALL") == 0)
        return PRUNE_EVERYWHERE;
    if (strcasecmp(text, "NON_PV") == 0)
        return PRUNE_NON_PV;
    return PRUNE_OFF;
}

}  // namespace

bool OptionNameEquals(const char* optionName, const char* text) {
    const char* a = SkipWhiteSpace(optionName);
    const char* b = SkipWhiteSpace(text);
    for (;;) {
        if (IsWhiteSpace(*a) || IsWhiteSpace(*b)) {
            // A blank between two words matches any run of white space; white
            // space after the last word matches the end.
            const char* nextA = SkipWhiteSpace(a);
            const char* nextB = SkipWhiteSpace(b);
            const bool bothBlank = IsWhiteSpace(*a) && IsWhiteSpace(*b);
            if (!bothBlank && (*nextA != '\0' || *nextB != '\0'))
                return false;
            a = nextA;
            b = nextB;
            continue;
        }
        if (*a == '\0' || *b == '\0')
            return *a == *b;
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
        ++a;
        ++b;
    }
}

bool IsTrueText(const char* text) { return text[0] == 't' || text[0] == 'T'; }

cSetOptionText SplitSetOption(const char* text) {
    cSetOptionText split;
    const char* start = SkipWhiteSpace(text);
    const char* nameEnd = start;  // one past the last character of the name so far
    for (const char* p = start; *p != '\0';) {
        const char* end = p;
        while (*end != '\0' && !IsWhiteSpace(*end))
            ++end;
        if (end - p == 5 && strncasecmp(p, "value", 5) == 0) {
            split.hasValue = true;
            const char* value = SkipWhiteSpace(end);
            const char* valueEnd = value + std::strlen(value);
            while (valueEnd > value && IsWhiteSpace(valueEnd[-1]))
                --valueEnd;
            split.value.assign(value, valueEnd);
            break;
        }
        nameEnd = end;
        p = SkipWhiteSpace(end);
    }
    split.name.assign(start, nameEnd);
    return split;
}

int32_t ParseInt32(const char* text) {
    text = SkipWhiteSpace(text);
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    int64_t n = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        n = n * 10 + (*text - '0');
        if (n > int64_t(INT32_MAX) + 1)
            n = int64_t(INT32_MAX) + 1;  // saturate; more digits change nothing
    }
    if (negative)
        n = -n;
    if (n > INT32_MAX)
        n = INT32_MAX;
    return static_cast<int32_t>(n);
}

cOptions::cOptions() : options{}, optionCount(0), configFile(nullptr) {
    std::memset(&engineParams, 0, sizeof engineParams);
    // Made before main: memory refused leaves the engine without the file's
    // table, never ends it. Not with a nothrow new, which reports a refusal
    // by an exception of its own, and that needs memory too.
    void* memory = std::malloc(sizeof(cConfigFile));
    if (memory == nullptr)
        return;
    try {
        configFile = new (memory) cConfigFile("tovrek.cfg", "=", ";", "EndcConfigFile");
    } catch (const std::bad_alloc&) {
        std::free(memory);
    }
}

cOptions::~cOptions() {
    if (configFile != nullptr) {
        configFile->~cConfigFile();
        std::free(configFile);
    }
    configFile = nullptr;
}

void cOptions::AddOption(uint8_t uci, const char* name, const char* defaultValue, int32_t type,
                         int32_t min, int32_t max, std::initializer_list<const char*> vars) {
    if (optionCount >= MAX_OPTIONS) {
        std::fputs("Demasiadas opciones\n", stdout);
        ExitEngine(1);
    }
    cOption& option = options[optionCount];
    option = cOption{};
    option.uci = uci;
    CopyField(option.name, sizeof option.name, name);
    CopyField(option.defaultValue, sizeof option.defaultValue, defaultValue);
    // Made at start-up, where memory refused ends the engine with its
    // message. A value longer than the string holds in place needs memory of
    // its own: asked for first without an exception, which would need more.
    const size_t length = std::strcspn(defaultValue, "\n");
    if (length > option.value.capacity()) {
        void* room = std::malloc(length + 1);
        if (room == nullptr)
            ExitForWantOfMemory(length + 1);
        std::free(room);
    }
    option.value.assign(defaultValue, length);
    option.type = type;
    option.min = min;
    option.max = max;
    if (type == OPTION_COMBO) {
        int stored = 0;
        for (const char* var : vars) {
            if (stored >= max || stored >= MAX_COMBO_VARS - 1)
                break;
            if (var)
                CopyField(option.vars[stored++], OPTION_VAR_SIZE, var);
        }
        option.vars[stored][0] = '\0';
    }
    ++optionCount;
}

void cOptions::AddEngineParameters() {
    AddOption(0, "AGGRESSIVENESS", "130", OPTION_SPIN, 0, 300);
    AddOption(0, "COWARDICE", "100", OPTION_SPIN, 0, 300);
    AddOption(0, "PASSED_PAWNS_MIDDLE", "100", OPTION_SPIN, 0, 300);
    AddOption(0, "PASSED_PAWNS_END", "140", OPTION_SPIN, 0, 300);
    AddOption(0, "PAWN_STRUCTURE_MIDDLE", "150", OPTION_SPIN, 0, 300);
    AddOption(0, "PAWN_STRUCTURE_END", "150", OPTION_SPIN, 0, 300);
    AddOption(0, "MOBILITY_MIDDLE", "160", OPTION_SPIN, 0, 300);
    AddOption(0, "MOBILITY_END", "150", OPTION_SPIN, 0, 300);
    AddOption(0, "DEVELOPMENT", "130", OPTION_SPIN, 0, 300);
    AddOption(0, "STATIC_EVAL_CACHE", "true", OPTION_CHECK, 0, 0);
    AddOption(0, "STATIC_EVAL_CACHE_SIZE", "4", OPTION_SPIN, 1, 128);
    AddOption(0, "NULLMOVE", "true", OPTION_CHECK, 0, 0);
    AddOption(0, "STATIC_PRUNING_DEPTH", "3", OPTION_SPIN, 1, 6);
    AddOption(0, "NULL_MOVE_REDUCTION_MIDDLE", "3", OPTION_SPIN, 1, 3);
    AddOption(0, "NULL_MOVE_REDUCTION_END", "2", OPTION_SPIN, 1, 3);
    AddOption(0, "LATE_MOVE_REDUCTION", "ALL", OPTION_COMBO, 0, 3, {"ALL", "NON_PV", "OFF"});
    AddOption(0, "REDUCE_ON", "KNOWLEDGE_AND_HISTORY", OPTION_COMBO, 0, 3,
              {"KNOWLEDGE", "HISTORY", "KNOWLEDGE_AND_HISTORY"});
    AddOption(0, "FUTILITY_PRUNING", "ALL", OPTION_COMBO, 0, 3, {"ALL", "NON_PV", "OFF"});
    AddOption(0, "FUTILITY_MARGIN0", "100", OPTION_SPIN, 0, 1000);
    AddOption(0, "FUTILITY_MARGIN1", "150", OPTION_SPIN, 0, 1000);
    AddOption(0, "FUTILITY_MARGIN2", "300", OPTION_SPIN, 0, 1000);
    AddOption(0, "CHECK_EXTENSION", "60", OPTION_SPIN, 0, 60);
    AddOption(0, "REPLAY_TO_CHECK_EXTENSION_1", "45", OPTION_SPIN, 0, 60);
    AddOption(0, "REPLAY_TO_CHECK_EXTENSION_2", "20", OPTION_SPIN, 0, 60);
    AddOption(0, "MATE_THREAT_EXTENSION", "45", OPTION_SPIN, 0, 60);
    AddOption(0, "PAWN_ON_7TH_RANK_EXTENSION", "45", OPTION_SPIN, 0, 60);
    AddOption(0, "THREAT_DEPTH", "5", OPTION_SPIN, 0, 20);
    AddOption(0, "CHECKS_IN_QUIESCENCE_SEARCH", "3", OPTION_SPIN, 0, 20);
    AddOption(0, "HASH_QUIESCENCE_SEARCH", "true", OPTION_CHECK, 0, 0);
}

void cOptions::AddUciOptions() {
    AddOption(1, "NalimovPath", "c:\\tb", OPTION_STRING, 0, 0);
    AddOption(1, "NalimovCache", "4", OPTION_SPIN, 1, 128);
    AddOption(1, "Hash", "64", OPTION_SPIN, 4, 1024);
    AddOption(1, "Clear Hash", "false", OPTION_BUTTON, 0, 0);
    AddOption(1, "Ponder", "false", OPTION_CHECK, 0, 0);
}

void cOptions::PrintUciOptions() {
    for (int32_t i = 0; i < optionCount; ++i)
        PrintOption(&options[i]);
}

void cOptions::PrintOption(const cOption* option) {
    if (option->uci != 1)
        return;
    const char* word = option->type >= 0 && option->type <= OPTION_BUTTON ? TYPE_WORDS[option->type] : "";
    cLineBuilder<OPTION_NAME_SIZE + OPTION_VALUE_SIZE + MAX_COMBO_VARS * (OPTION_VAR_SIZE + 5) + 64> line;
    line.Append("option name %s type %s ", option->name, word);
    if (option->type != OPTION_BUTTON)
        line.Append("default %s ", option->defaultValue);
    if (option->type == OPTION_SPIN)
        line.Append("min %d max %d", option->min, option->max);
    if (option->type == OPTION_COMBO)
        for (int i = 0; i < MAX_COMBO_VARS && option->vars[i][0] != '\0'; ++i)
            line.Append("var %s ", option->vars[i]);
    line.Append("\n");
    line.Write();
}

cOption* cOptions::FindOption(const char* name) {
    for (int32_t i = 0; i < optionCount; ++i)
        if (OptionNameEquals(options[i].name, name))
            return &options[i];
    return nullptr;
}

bool cOptions::GetBoolOption(const char* name) {
    const cOption* option = FindOption(name);
    return option && IsTrueText(option->value.c_str());
}

int32_t cOptions::GetIntOption(const char* name) {
    const cOption* option = FindOption(name);
    if (!option)
        return 0;
    int32_t n = ParseInt32(option->value.c_str());
    if (option->type == OPTION_SPIN) {
        if (n < option->min)
            n = option->min;
        if (n > option->max)
            n = option->max;
    }
    return n;
}

char* cOptions::GetStringOption(const char* name, char* buf, size_t size) {
    const cOption* option = FindOption(name);
    if (option && size > 0)
        CopyField(buf, size, option->value.c_str());
    return buf;
}

std::string cOptions::GetStringOption(const char* name) {
    const cOption* option = FindOption(name);
    return option ? option->value : std::string();
}

int32_t cOptions::TakeButtonPress(const char* name) {
    cOption* option = FindOption(name);
    if (!option || !IsTrueText(option->value.c_str()))
        return 0;
    option->value = "false";
    return 1;
}

void cOptions::SetOption(const char* name, const char* value) {
    cOption* option = FindOption(name);
    if (option)
        option->value = LineOf(value);
}

void cOptions::PressButton(const char* name) {
    cOption* option = FindOption(LineOf(name).c_str());
    if (option)
        option->value = "true";
}

bool cOptions::PrepareTables() {
    // The table steps of ApplyOptions, in its order: done here, they leave
    // the next search nothing to allocate, fault in or clear.
    bool hashMade = true;
    if (FindOption("Hash")) {
        const int32_t megabytes = GetIntOption("Hash");
        // While table files wait for memory, a smaller hash table takes the
        // present one's place now, so that its memory is back before they
        // are tried again, not only at the next search.
        if (TablesRefusedForMemory() && cHashTable::BucketCountFor(megabytes) < cHashTable::bucketCount)
            hashMade = cHashTable::ResizeHashTable(megabytes);
        else
            hashMade = cHashTable::PrepareHashTable(megabytes);
    }
    if (TakeButtonPress("Clear Hash"))
        cHashTable::ClearHashTable();
    if (FindOption("STATIC_EVAL_CACHE_SIZE"))
        PrepareEvalCache(GetBoolOption("STATIC_EVAL_CACHE") ? 1 : 0, GetIntOption("STATIC_EVAL_CACHE_SIZE"));
    return hashMade;
}

bool cOptions::IsHashOption(const char* name) {
    const cOption* option = FindOption(name);
    return option != nullptr && option == FindOption("Hash");
}

void cOptions::SayHashNotAllocated() {
    const uint64_t kept = uint64_t(cHashTable::bucketCount) * sizeof(cHashBucket) >> 20;
    if (cHashTable::table != nullptr)
        std::printf("info string Hash %d MB cannot be allocated: the engine keeps its hash table of %llu MB\n",
                    int(GetIntOption("Hash")), static_cast<unsigned long long>(kept));
    else
        std::printf("info string Hash %d MB cannot be allocated: the engine plays without a hash table\n",
                    int(GetIntOption("Hash")));
}

bool cOptions::IsTablebaseOption(const char* name) {
    const cOption* option = FindOption(name);
    return option != nullptr && (option == FindOption("NalimovPath") || option == FindOption("NalimovCache"));
}

bool cOptions::IsMemoryOption(const char* name) {
    return IsTablebaseOption(name) || IsHashOption(name);
}

void cOptions::PrepareTablebases() {
    // The whole folder list, however long: a folder deep in the file tree
    // must not be cut off.
    const std::string path = GetStringOption("NalimovPath");
    nalimov.Init(path.c_str(), GetIntOption("NalimovCache"));
    ForgetScoresOfOtherTables();
}

void cOptions::ForgetScoresOfOtherTables() {
    // Evaluations and hash entries made with other tables than these would
    // bring their scores into the next search: when the tables in use changed
    // since the last search, both go. Nothing changed, nothing is cleared.
    const uint32_t tables = TablebaseSetVersion();
    if (searchedBefore && tables != searchedTables) {
        cHashTable::ClearHashTable();
        ClearEvalCache();
    }
    searchedTables = tables;
}

void cOptions::ApplyOptions(int side) {
    cEngineParams& p = engineParams;
    p.kingSafetyWeight[side & 1] = Percent128(GetIntOption("COWARDICE"));
    p.kingSafetyWeight[(side & 1) ^ 1] = Percent128(GetIntOption("AGGRESSIVENESS"));
    p.passedPawnsMg = Percent128(GetIntOption("PASSED_PAWNS_MIDDLE"));
    p.passedPawnsEg = Percent128(GetIntOption("PASSED_PAWNS_END"));
    p.pawnStructureMg = Percent128(GetIntOption("PAWN_STRUCTURE_MIDDLE"));
    p.pawnStructureEg = Percent128(GetIntOption("PAWN_STRUCTURE_END"));
    p.mobilityMg = Percent128(GetIntOption("MOBILITY_MIDDLE"));
    p.mobilityEg = Percent128(GetIntOption("MOBILITY_END"));
    p.spaceWeight = 0;
    p.developmentWeight = Percent128(GetIntOption("DEVELOPMENT"));
    p.evalCacheOn = GetBoolOption("STATIC_EVAL_CACHE") ? 1 : 0;
    p.evalCacheMb = GetIntOption("STATIC_EVAL_CACHE_SIZE");
    p.nullMoveOn = GetBoolOption("NULLMOVE") ? 1 : 0;
    p.staticPruningDepth = GetIntOption("STATIC_PRUNING_DEPTH") * ONE_PLY;
    p.nullReductionMg = GetIntOption("NULL_MOVE_REDUCTION_MIDDLE");
    p.nullReductionEg = GetIntOption("NULL_MOVE_REDUCTION_END");

    char text[OPTION_STRING_BUFFER] = {};
    p.lmrMode = PruneMode(GetStringOption("LATE_MOVE_REDUCTION", text));
    std::memset(text, 0, sizeof text);
    GetStringOption("REDUCE_ON", text);
    if (strncasecmp(text, "KNOWLEDGE_AND_HISTORY", 21) == 0)
        p.reduceOn = REDUCE_BY_KNOWLEDGE | REDUCE_BY_HISTORY;
    else if (strncasecmp(text, "KNOWLEDGE", 9) == 0)
        p.reduceOn = REDUCE_BY_KNOWLEDGE;
    else
        p.reduceOn = REDUCE_BY_HISTORY;
    std::memset(text, 0, sizeof text);
    p.futilityMode = PruneMode(GetStringOption("FUTILITY_PRUNING", text));

    p.futilityMargin0 = PercentScore(GetIntOption("FUTILITY_MARGIN0"));
    p.futilityMargin1 = PercentScore(GetIntOption("FUTILITY_MARGIN1"));
    p.futilityMargin2 = PercentScore(GetIntOption("FUTILITY_MARGIN2"));
    p.checkExtension = GetIntOption("CHECK_EXTENSION");
    p.oneReplyExtension = GetIntOption("REPLAY_TO_CHECK_EXTENSION_1");
    p.twoRepliesExtension = GetIntOption("REPLAY_TO_CHECK_EXTENSION_2");
    p.mateThreatExtension = GetIntOption("MATE_THREAT_EXTENSION");
    p.pawnOn7thExtension = GetIntOption("PAWN_ON_7TH_RANK_EXTENSION");
    p.threatDepth = GetIntOption("THREAT_DEPTH") * ONE_PLY;
    p.qsCheckPlies = GetIntOption("CHECKS_IN_QUIESCENCE_SEARCH");
    p.qsHash = GetBoolOption("HASH_QUIESCENCE_SEARCH") ? 1 : 0;
    p.ponder = GetBoolOption("Ponder") ? 1 : 0;

    const cHashBucket* hashBefore = cHashTable::table;
    cHashTable::ResizeHashTable(GetIntOption("Hash"));
    // A hash table of another size gives memory back (or takes it): the
    // pass below tries the tables that found none again.
    if (cHashTable::table != hashBefore)
        RetryTablesRefusedForMemory();
    if (TakeButtonPress("Clear Hash"))
        cHashTable::ClearHashTable();
    ResizeEvalCache();
    // The pass over the folders finds files added, removed or changed since
    // the last one; files that stay the same cost it a stat each.
    PrepareTablebases();
    searchedBefore = true;
}
