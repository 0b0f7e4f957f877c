// The "go" command: its limits, the search-move list, the search and the
// "bestmove" answer; and the private "bench" command.
#include <climits>
#include <cstdio>
#include <cstring>

#include "search/search.h"
#include "uci/uci.h"
#include "uci/uci_internal.h"

namespace {

// Text one character after the keyword (the separator), or the end of the
// text when the keyword ends it.
const char* AfterKeyword(const char* at, size_t length) {
    const char* p = at + length;
    return *p != '\0' ? p + 1 : p;
}

// The signed decimal number after the first occurrence of keyword, leading
// white space skipped; 0 when the keyword or the number is missing. Numbers
// beyond 32 bits are held at the nearest bound.
int32_t ReadNumber(const char* text, const char* keyword) {
    const char* at = std::strstr(text, keyword);
    if (at == nullptr) return 0;
    const char* p = AfterKeyword(at, std::strlen(keyword));
    while (IsWhiteSpace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t value = 0;
    while (*p >= '0' && *p <= '9') {
        if (value <= INT32_MAX) value = value * 10 + (*p - '0');
        ++p;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// A limit that must be positive to mean anything; a negative one counts as not given.
uint32_t ReadLimit(const char* text, const char* keyword) {
    const int32_t v = ReadNumber(text, keyword);
    return v > 0 ? static_cast<uint32_t>(v) : 0;
}

bool IsMoveTextStart(const char* t) {
    return t[0] >= 'a' && t[0] <= 'h' && t[1] >= '1' && t[1] <= '8' && t[2] >= 'a' && t[2] <= 'h' &&
           t[3] >= '1' && t[3] <= '8';
}

}  // namespace

void ParseSearchMoves(const char* text, cMove* list) {
    int count = 0;
    const char* p = text;
    while (IsWhiteSpace(*p)) ++p;
    // The last slot is kept for the ending 0; further moves are left out.
    while (*p != '\0' && count < MAX_SEARCH_MOVES - 1) {
        char token[12];
        size_t n = 0;
        while (*p != '\0' && !IsWhiteSpace(*p) && n < 9) token[n++] = *p++;
        token[n] = '\0';
        if (n < 4 || !IsMoveTextStart(token)) break;
        list[count++] = uci.ParseMove(&gamePosition, token);
        while (IsWhiteSpace(*p)) ++p;
    }
    list[count] = 0;
}

void CmdGo(const char* text) {
    static cMove searchMoves[MAX_SEARCH_MOVES];
    searchMoves[0] = 0;
    const uint8_t infinite = std::strstr(text, "infinite") != nullptr ? 1 : 0;
    const uint8_t ponder = std::strstr(text, "ponder") != nullptr ? 1 : 0;
    const int32_t wtime = ReadNumber(text, "wtime");
    const int32_t btime = ReadNumber(text, "btime");
    const int32_t winc = ReadNumber(text, "winc");
    const int32_t binc = ReadNumber(text, "binc");
    const int32_t movestogo = ReadNumber(text, "movestogo");
    const uint32_t depth = ReadLimit(text, "depth");
    const uint32_t nodes = ReadLimit(text, "nodes");
    const uint32_t movetime = ReadLimit(text, "movetime");
    // "mate" is read by no rule: a mate search is a plain search.
    if (const char* at = std::strstr(text, "searchmoves"))
        ParseSearchMoves(AfterKeyword(at, std::strlen("searchmoves")), searchMoves);

    StartThinking(&gamePosition, infinite, wtime, btime, winc, binc, movestogo, ponder, depth, nodes,
                  movetime, searchMoves);

    const cSearchControl& sc = searchControl;
    std::fputs("bestmove ", stdout);
    uci.PrintMove(sc.bestMove);
    if (sc.ponderMove != NULL_MOVE && sc.ponderMove != NO_MOVE) {
        std::fputs("ponder ", stdout);
        uci.PrintMove(sc.ponderMove);
    }
    std::fputs("\n", stdout);
    searchControl.state = SEARCH_IDLE;
}

void CmdBench() {
    searchControl.state = SEARCH_IDLE;
    CmdPosition("fen Q7/1K6/8/8/7k/8/6p1/8 w - - 1 57 ");
    CmdGo("infinite");
    std::fputs("bestmove ", stdout);
    uci.PrintMove(searchControl.bestMove);
    std::fputs("\n", stdout);  // ends its line, so the next answer starts a line of its own
}
