// The one reader of file descriptor 0, shared by the command loop, the input
// poll of a running search and the search's blocking wait. It keeps its own
// buffer and reads with poll(2) and read(2), so asking whether a line is waiting
// never blocks and no stdio buffer hides input from the poll.
#pragma once

#include <cstddef>

namespace lineReader {

// True when a whole line, the head of a line longer than the reader's buffer,
// or the end of input is waiting. Never blocks.
bool LineWaiting();

// Reads one line into buf (zero-ended, without its line end and without the
// white space at its start and at its end: a CR before the line end, blanks
// and tabs). White space at the start never counts against size; characters
// beyond size - 1 are dropped, and cut (when given) tells whether any were.
// When mayBlock is false and only the head of an over-long line is buffered,
// that head is returned and the rest of the line is dropped as it arrives.
// Returns false at the end of input when no characters are left.
bool ReadLine(char* buf, size_t size, bool mayBlock, bool* cut = nullptr);

// Reads from fd from now on and forgets all buffered input (tests).
void Reset(int fd);

}  // namespace lineReader
