// Keys and typed lines from standard input, for the address review.
//
// On a terminal a key is read without echo and without waiting for Enter,
// with Ctrl-C and the other signal keys still working; a line is read with
// echo and the terminal's own line editing. The terminal's modes are put back
// after every read, and also when the run ends by a signal or a fatal error.
// From a pipe or a file a key is one byte and a line ends at LF.
#pragma once

#include <cstddef>

namespace platform {

// What ReadKey gives for a key that produces no single character: a cursor
// or function key (an escape sequence, read whole) or a character of more
// than one byte.
inline constexpr char kNoCharacterKey = '\0';

// What ReadKey gives at the end of input: the Enter key, so that a scripted
// review always comes to an end.
inline constexpr char kEnterKey = '\n';

// Flushes the console and reads one key.
char ReadKey();

// Flushes the console and reads one line without its line end. Keeps at most
// `capacity` bytes in `buffer` and drops the rest of the line; returns the
// number kept. The end of input reads as an empty line.
size_t ReadLine(char* buffer, size_t capacity);

}  // namespace platform
