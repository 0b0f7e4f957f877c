// Start-up, the command loop and the handlers of "uci", "position",
// "setoption" and "quit".
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "eval/eval.h"
#include "search/search.h"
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

bool IsWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

const char* SkipWhiteSpace(const char* text) {
    while (IsWhiteSpace(*text))
        ++text;
    return text;
}

bool StartsWith(const char* text, const char* word) { return strncasecmp(text, word, std::strlen(word)) == 0; }

// Text one character after a keyword of the given length (the separator is
// skipped unread), or the empty end when the line ends right after it.
const char* TextAfter(const char* line, size_t length) {
    return line[length] == '\0' ? line + length : line + length + 1;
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
    if (!ReadInputLine(commandLine, sizeof commandLine))
        std::snprintf(commandLine, sizeof commandLine, "quit");
    DispatchCommand(commandLine);
}

void DispatchCommand(const char* line) {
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
    else if (StartsWith(line, "setoption name"))
        CmdSetOption(TextAfter(line, 14));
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
        std::string fen(cursor, end);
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
    const char* value = std::strstr(text, "value");
    if (value == nullptr) {
        engineOptions.PressButton(text);
        engineOptions.PrepareTables();
        return;
    }
    // The name ends before the separator in front of "value"; blanks inside
    // it (and a second blank before "value") belong to it.
    size_t nameLength = value == text ? 0 : static_cast<size_t>(value - text) - 1;
    if (nameLength >= OPTION_NAME_SIZE)
        return;  // longer than any option name
    char name[OPTION_NAME_SIZE];
    std::memcpy(name, text, nameLength);
    name[nameLength] = '\0';
    const char* valueText = value[5] == '\0' ? value + 5 : value + 6;
    engineOptions.SetOption(name, valueText);
    // The table work the option asks for is done now, before the "readyok"
    // that a GUI sends "isready" for, and not on the next search's clock.
    engineOptions.PrepareTables();
}
