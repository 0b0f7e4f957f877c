// The UCI front end: move and square text, FEN set-up, information lines,
// the clock, the input poll, the command loop and its handlers, the option
// table that fills the engine parameters (eval/params.h) before every search.
// The search reaches the clock, input and output through the cSearchHost
// record that InstallSearchHost hands down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "board/board.h"
#include "eval/params.h"  // cEngineParams, engineParams: the options fill them

class cConfigFile;

// ---------------------------------------------------------------------------
// Text, FEN, clock and input poll

class cUci {
public:
    // Text of a move word into buf (at least 7 bytes); returns buf.
    char* MoveToText(cMove move, char* buf);
    // Prints the move's text followed by one blank.
    void PrintMove(cMove move);
    // Prints one "info depth ... pv ..." line for the given principal variation.
    void PrintInfo(const cMove* pv, int depth, int score);
    // Sets up pos from FEN text; on failure prints "Error FEN\n" and leaves pos unchanged.
    void SetFen(cPosition* pos, const char* fen);
    // Frees the tables and ends the process with exit code 0.
    [[noreturn]] void Quit();
    // The move of pos whose text is given, or 0 when none matches.
    cMove ParseMove(cPosition* pos, const char* text);
    // 0x88 square of the first two characters ("e4"), or -1.
    int SquareFromText(const char* text);
    // Monotonic milliseconds (wraps after 49 days; take differences only).
    uint32_t GetTime();
    // Acts on "quit", "stop" and "ponderhit" read while searching and answers
    // "isready" at once; every other line is dropped. Never blocks.
    void PollInput();
};

extern cUci uci;

// Score of the last information line printed outside SEARCH_STOP.
extern int32_t lastInfoScore;

// Non-zero when a whole input line (or the end of input) is waiting.
uint32_t InputAvailable();

// The one reader of standard input. Blocks until a whole line is there and
// copies it, without its line end and without the white space at its start
// and end (a CR from a Windows GUI among it), into buf as a zero-ended
// string. Characters beyond size - 1 are dropped, never returned as a line
// of their own. Returns false, with buf empty, at the end of input.
// The search's blocking wait after its last pondering iteration reads here too.
bool ReadInputLine(char* buf, size_t size);

// Longest command line the loop takes (white space before the first word
// aside). A longer line is ignored whole: a command cut short could do
// something other than what it says (a folder list or a move list cut off).
constexpr size_t MAX_COMMAND_LINE = size_t(4) << 20;


// ---------------------------------------------------------------------------
// Option table

constexpr int32_t OPTION_SPIN = 0;
constexpr int32_t OPTION_COMBO = 1;
constexpr int32_t OPTION_CHECK = 2;
constexpr int32_t OPTION_STRING = 3;
constexpr int32_t OPTION_BUTTON = 4;

constexpr int MAX_OPTIONS = 128;
constexpr int MAX_COMBO_VARS = 16;            // 15 values and the empty end mark
constexpr size_t OPTION_NAME_SIZE = 64;
constexpr size_t OPTION_VALUE_SIZE = 128;
constexpr size_t OPTION_VAR_SIZE = 32;
constexpr size_t OPTION_STRING_BUFFER = 2048; // GetStringOption's buffer

struct cOption {
    char name[OPTION_NAME_SIZE];
    char defaultValue[OPTION_VALUE_SIZE];
    std::string value;                         // any length: a folder list may be long
    int32_t type;
    int32_t min;
    int32_t max;                               // a combo's value count
    char vars[MAX_COMBO_VARS][OPTION_VAR_SIZE];
    uint8_t uci;                               // 1 when listed to the GUI
};

class cOptions {
public:
    cOptions();
    virtual ~cOptions();
    cOptions(const cOptions&) = delete;
    cOptions& operator=(const cOptions&) = delete;

    void AddEngineParameters();
    void AddUciOptions();
    // Appends one record; for a combo, vars are its value texts (nulls skipped).
    // A table already full prints "Demasiadas opciones\n" and ends the process.
    void AddOption(uint8_t uci, const char* name, const char* defaultValue, int32_t type,
                   int32_t min, int32_t max, std::initializer_list<const char*> vars = {});
    void PrintUciOptions();
    void PrintOption(const cOption* option);
    // The record the name names, case and white space runs aside (see
    // OptionNameEquals in uci/uci_internal.h), or null.
    cOption* FindOption(const char* name);
    // True when found and its value reads as true (IsTrueText).
    bool GetBoolOption(const char* name);
    // The number at the start of the value, without overflow; a spin's number is
    // clamped to its min..max. 0 when not found.
    int32_t GetIntOption(const char* name);
    // Copies the value into buf (size bytes, zero-ended); unchanged when not found.
    char* GetStringOption(const char* name, char* buf, size_t size = OPTION_STRING_BUFFER);
    // The whole value, however long; empty when not found.
    std::string GetStringOption(const char* name);
    int32_t TakeButtonPress(const char* name);
    // Stores the value text, cut at its first line feed, whatever its length.
    void SetOption(const char* name, const char* value);
    // Stores "true"; the name is cut at its first line feed.
    void PressButton(const char* name);
    // Does the table work the options ask for now rather than at the next
    // search: a transposition table and an evaluation cache of the set sizes
    // made ready, and a pressed "Clear Hash" cleared (and the press taken).
    // The "setoption" handler calls it, and start-up for the defaults. False
    // when the transposition table of the Hash size could not be allocated:
    // the engine keeps the table it has (the next search tries again).
    bool PrepareTables();
    // True when the name names Hash.
    bool IsHashOption(const char* name);
    // Says that the Hash size set cannot be allocated, and what the engine
    // plays with instead: one "info string" line.
    void SayHashNotAllocated();
    // True when the name names NalimovPath or NalimovCache.
    bool IsTablebaseOption(const char* name);
    // True when the name names Hash, NalimovCache or NalimovPath: setting one
    // may give memory back that a table file found none of.
    bool IsMemoryOption(const char* name);
    // Runs the tablebase pass with the NalimovPath and NalimovCache set now:
    // the "setoption" of either calls it, so that the "readyok" after it
    // comes once the tables are read and their lines said, and the next
    // search finds them ready.
    void PrepareTablebases();
    // Empties the transposition table and the evaluation cache when the
    // tables in use changed since the last search, and notes the tables.
    void ForgetScoresOfOtherTables();
    // Fills engineParams and applies the table sizes; side is the colour to move.
    // Runs the tablebase pass, and empties the transposition table and the
    // evaluation cache when the tables in use changed since the last search.
    void ApplyOptions(int side);

    cOption options[MAX_OPTIONS];
    int32_t optionCount;
    cConfigFile* configFile;
    // The tables the transposition table's scores were made with
    // (TablebaseSetVersion), once ApplyOptions has run.
    bool searchedBefore = false;
    uint32_t searchedTables = 0;
};

extern cOptions engineOptions;

// ---------------------------------------------------------------------------
// Start-up and the command loop

// Limits of "go": the search-move list holds at most 511 moves and its ending 0.
constexpr int MAX_SEARCH_MOVES = 512;

// The game position that "position" sets up and "go" searches a copy of.
// The start position is set up at start-up, so it is always valid.
extern cPosition gamePosition;

constexpr const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w AHah - 0 0";

// Hands the search the clock, input, output, Quit and the option table it
// reaches through its cSearchHost record; InitEngine does it first.
void InstallSearchHost();
void InitEngine();
[[noreturn]] void UciLoop();
void ReadAndDispatchLine();
void DispatchCommand(const char* line);
void CmdUci();
void CmdPosition(const char* text);
void CmdSetOption(const char* text);
// In uci/go.cpp: parse the limits, search, print "bestmove".
void CmdGo(const char* text);
// In uci/go.cpp: fills list (MAX_SEARCH_MOVES words) from the text after "searchmoves".
void ParseSearchMoves(const char* text, cMove* list);
// In uci/go.cpp: the private benchmark command.
void CmdBench();
