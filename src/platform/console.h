// The console: text out on standard output, cursor control on a terminal,
// keys and lines in on standard input.
#pragma once

#include <string_view>

namespace platform {

// Output is buffered; it is flushed before any read, at progress updates and
// at exit.
void ConsoleWrite(std::string_view text);
// Text from outside (a spam copy, a file name, a registry's answer): its
// control bytes (below 32, and 127) are written in caret form, "^[" for ESC,
// and the C1 controls (U+0080-U+009F, and such bytes standing alone) and
// the format characters that reorder or hide text (U+202E, U+200B...) as
// their bytes in "\xC2\x9B" form, so that it can neither drive the
// terminal nor make a line read otherwise than it is. ASCII text and other
// characters are written as they are.
void ConsoleWriteVisible(std::string_view text);
void ConsoleLineEnd();
void ConsoleFlush();

// A console that went away (a closed standard output, a pipe whose reader
// ended) then fails its write with runtime error 101, after the open files
// were flushed, instead of a signal ending the run with their buffers lost.
// Call first thing, before any file is opened.
void ReportConsoleLossAsFailure();

// True when standard output is a terminal: only then are control sequences
// written.
bool ConsoleIsTerminal();

// True when nothing has been written since the last line end.
bool ConsoleAtLineStart();

// Cursor position, 1-based. On a terminal it is asked for with a position
// report; false when the terminal does not answer (or is no terminal).
bool ConsoleCursor(int& column, int& row);

// Moves to an absolute position (terminal only).
void ConsoleMoveTo(int column, int row);

// Moves `rows` rows up (negative: down) and to `column`, for terminals that
// gave no position report.
void ConsoleMoveRelative(int rows, int column);

// Clears from the cursor to the end of the row (terminal only).
void ConsoleClearToEndOfRow();

// Clears the cursor's row and puts the cursor at its start, where the next
// text stands as on a new line (terminal only): a row of passing text.
void ConsoleClearRow();

// The terminal itself moved to a new row: the echo of the Enter key that
// ended a typed line.
void ConsoleNoteEchoedLineEnd();

// Rows written below the point where ConsoleMarkRow was last called.
void ConsoleMarkRow();
int ConsoleRowsSinceMark();

}  // namespace platform
