// The UCI front end: move and square text, FEN set-up, information lines,
// the clock and the input poll, the command loop and its handlers.
#pragma once

#include <cstdint>

#include "board/board.h"

class cUci {
public:
    // Text of a move word into buf (at least 6 bytes); returns buf.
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
    // Monotonic milliseconds.
    uint32_t GetTime();
    // Acts on "quit", "stop" and "ponderhit" read while searching.
    void PollInput();
};

extern cUci uci;

// Non-zero when a whole input line (or the end of input) is waiting.
uint32_t InputAvailable();
