// Helpers shared by the files of the UCI front end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Frees the transposition table and the pawn hash and ends the process.
[[noreturn]] void ExitEngine(int code);

// Decimal number at the start of text (white space and a sign allowed, no
// digits give 0), saturated to the 32-bit range instead of overflowing.
int32_t ParseInt32(const char* text);

// One output line built in a fixed buffer (cut at its end, never overrun) and
// written in one piece, so that a GUI never reads half a line.
template <size_t SIZE>
class cLineBuilder {
public:
    template <typename... Args>
    void Append(const char* format, Args... args) {
        // Without arguments the text is taken as it is, never as a format.
        int n;
        if constexpr (sizeof...(Args) == 0)
            n = std::snprintf(text + length, SIZE - length, "%s", format);
        else
            n = std::snprintf(text + length, SIZE - length, format, args...);
        if (n > 0)
            length = length + static_cast<size_t>(n) < SIZE ? length + static_cast<size_t>(n) : SIZE - 1;
    }
    void Write() { std::fwrite(text, 1, length, stdout); }

private:
    char text[SIZE] = {};
    size_t length = 0;
};
