// Start-up, the command loop and the handlers of "uci", "position",
// "setoption" and "quit".
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "eval/eval.h"
#include "search/search.h"
#include "tablebase/tablebase.h"
#include "uci/line_reader.h"
#include "uci/uci.h"
#include "uci/uci_internal.h"

cUci uci;
cPosition gamePosition;

namespace {

constexpr const char* ENGINE_NAME = "Tovrek";
constexpr const char* ENGINE_VERSION = "8.1.1";
constexpr const char* ENGINE_AUTHOR = "Quillane";

// Longest move token "position" takes; longer ones are reported, not looked up.
constexpr size_t MOVE_TOKEN_SIZE = 12;

char commandLine[MAX_COMMAND_LINE];

bool StartsWith(const char* text, const char* word) { return strncasecmp(text, word, std::strlen(word)) == 0; }

// Text one character after a keyword of the given length (the separator is
// skipped unread), or the empty end when the line ends right after it.
const char* TextAfter(const char* line, size_t length) {
    return line[length] == '\0' ? line + length : line + length + 1;
}

// "setoption" and "name" with any white space between them: where "name"
// begins, or null.
const char* SetOptionName(const char* line) {
    if (!StartsWith(line, "setoption") || !IsWhiteSpace(line[9]))
        return nullptr;
    const char* name = SkipWhiteSpace(line + 9);
    return StartsWith(name, "name") ? name : nullptr;
}

}  // namespace

[[noreturn]] void ExitEngine(int code) {
    cHashTable::FreeHashTable();
    cPawnHash::FreePawnHash();
    std::exit(code);
}

void cUci::Quit() { ExitEngine(0); }

void InstallSearchHost() {
    searchHost = {
        [] { return uci.GetTime(); },
        [] { uci.PollInput(); },
        [](const cMove* pv, int depth, int score) { uci.PrintInfo(pv, depth, score); },
        [](cMove move) { uci.PrintMove(move); },
        [] { uci.Quit(); },
        ReadInputLine,
        [](int side) { engineOptions.ApplyOptions(side); },
    };
}

void InitEngine() {
    InstallSearchHost();  // what the search needs of the front end, before any search
    cPawnHash::AllocPawnHash(1);
    InitBoardTables();  // geometry tables, the seeded generator and the hash keys
    cHashTable::ResizeHashTable(32);
    InitKingSafetyTables();
    // What every tablebase pass reads, made while memory is surely there: a
    // pass under a tight memory limit then only ever leaves tables out.
    InitTablebaseStatics();
    engineOptions.AddEngineParameters();
    engineOptions.AddUciOptions();
    engineOptions.PrepareTables();  // the default sizes, ready for the first search
    // A position is always there, so "go" or "position moves ..." before any
    // set-up work on the start position rather than on an empty record.
    uci.SetFen(&gamePosition, START_FEN);
}

void UciLoop() {
    for (;;)
        ReadAndDispatchLine();
}

void ReadAndDispatchLine() {
    bool cut = false;
    if (!lineReader::ReadLine(commandLine, sizeof commandLine, true, &cut))
        std::snprintf(commandLine, sizeof commandLine, "quit");
    else if (cut)
        return;  // longer than any command: its cut head is never acted on
    DispatchCommand(commandLine);
}

void DispatchCommand(const char* line) {
    line = SkipWhiteSpace(line);
    if (StartsWith(line, "ucinewgame"))
        return;
    if (StartsWith(line, "uci"))
        CmdUci();
    else if (StartsWith(line, "isready"))
        std::fputs("readyok\n", stdout);
    else if (StartsWith(line, "position"))
        CmdPosition(TextAfter(line, 8));
    else if (StartsWith(line, "quit"))
        uci.Quit();
    else if (StartsWith(line, "go"))
        CmdGo(TextAfter(line, 2));
    else if (const char* name = SetOptionName(line))
        CmdSetOption(TextAfter(name, 4));
    else if (StartsWith(line, "bench"))
        CmdBench();
}

void CmdUci() {
    searchControl.state = SEARCH_IDLE;
    uci.SetFen(&gamePosition, START_FEN);
#ifdef TOVREK_OPTIMIZED
    std::printf("id name %s %s %s\n", ENGINE_NAME, ENGINE_VERSION, "Optimized");
#else
    std::printf("id name %s %s\n", ENGINE_NAME, ENGINE_VERSION);
#endif
    std::printf("id author %s\n", ENGINE_AUTHOR);
    engineOptions.PrintUciOptions();
    std::fputs("uciok\n", stdout);
}

void CmdPosition(const char* text) {
    const char* cursor = SkipWhiteSpace(text);
    if (StartsWith(cursor, "startpos")) {
        cursor = SkipWhiteSpace(cursor + 8);
        uci.SetFen(&gamePosition, START_FEN);
    } else if (StartsWith(cursor, "fen")) {
        cursor = SkipWhiteSpace(cursor + 3);
        // The FEN ends where "moves" begins: the move list is never read as
        // FEN fields.
        const char* end = cursor;
        while (*end != '\0' && !StartsWith(end, "moves"))
            ++end;
        // Its fields may stand apart by any white space, as all tokens may;
        // the reader takes them one blank apart.
        std::string fen;
        for (const char* p = cursor; p < end;) {
            if (IsWhiteSpace(*p)) {
                fen += ' ';
                while (p < end && IsWhiteSpace(*p))
                    ++p;
            } else {
                fen += *p++;
            }
        }
        uci.SetFen(&gamePosition, fen.c_str());
        cursor = end;
    }

    cursor = SkipWhiteSpace(cursor);
    if (!StartsWith(cursor, "moves"))
        return;
    cursor = SkipWhiteSpace(cursor + 5);
    while (*cursor != '\0') {
        const char* end = cursor;
        while (*end != '\0' && !IsWhiteSpace(*end))
            ++end;
        size_t length = static_cast<size_t>(end - cursor);
        cMove move = 0;
        if (length < MOVE_TOKEN_SIZE) {
            char token[MOVE_TOKEN_SIZE];
            std::memcpy(token, cursor, length);
            token[length] = '\0';
            move = uci.ParseMove(&gamePosition, token);
            // A move that leaves its own king attacked is not a move.
            if (move != 0 && !IsLegalByMake(&gamePosition, move))
                move = 0;
        }
        if (move != 0) {
            cUndo undo;
            cMoveMaker::MakeMove(&gamePosition, move, &undo);
        } else {
            std::printf("Illegal move: %.*s\n", static_cast<int>(length), cursor);
        }
        cursor = SkipWhiteSpace(end);
    }
}

void CmdSetOption(const char* text) {
    const cSetOptionText split = SplitSetOption(text);
    if (split.hasValue)
        engineOptions.SetOption(split.name.c_str(), split.value.c_str());
    else
        engineOptions.PressButton(split.name.c_str());
    // The table work the option asks for is done now, before the "readyok"
    // that a GUI sends "isready" for, and not on the next search's clock.
    // A new hash size or table cache can give memory back: tables that
    // found none are tried again, by the "readyok" after this.
    const bool memoryOption = engineOptions.IsMemoryOption(split.name.c_str());
    if (memoryOption)
        RetryTablesRefusedForMemory();
    // A Hash that does not fit is said once, here, before the "readyok".
    if (!engineOptions.PrepareTables() && engineOptions.IsHashOption(split.name.c_str()))
        engineOptions.SayHashNotAllocated();
    if (engineOptions.IsTablebaseOption(split.name.c_str()) || (memoryOption && TablesRefusedForMemory()))
        engineOptions.PrepareTablebases();
}
