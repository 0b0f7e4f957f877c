// Helpers shared by the files of the UCI front end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// UCI white space: blank, tab, line feed, vertical tab, form feed, carriage
// return. Any run of it separates two tokens.
inline bool IsWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline const char* SkipWhiteSpace(const char* text) {
    while (IsWhiteSpace(*text))
        ++text;
    return text;
}

// True when text names the option: case is ignored, any run of white space
// stands for the one blank between two words, and white space before and
// after the name does not count ("clear   hash" names "Clear Hash").
bool OptionNameEquals(const char* optionName, const char* text);

// A check option's or a button's text that reads as true: it starts with
// "t" in either case ("true", "True", "TRUE").
bool IsTrueText(const char* text);

// The text after "setoption name", split where the word "value" (in any
// case) stands as a token of its own: the name before it and the value after
// it, both without the white space around them. Inside the value, white space
// is kept as it is (a folder name may hold blanks). Without "value", hasValue
// is false and the whole text is the name.
struct cSetOptionText {
    std::string name;
    std::string value;
    bool hasValue = false;
};
cSetOptionText SplitSetOption(const char* text);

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
