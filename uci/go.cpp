// Placeholder "go" until the search lands: answers at once with a null move.
#include <cstdio>

#include "uci/uci.h"

void CmdGo(const char*) { std::fputs("bestmove 0000 \n", stdout); }

void ParseSearchMoves(const char*, cMove* list) { list[0] = 0; }

void CmdBench() {}
