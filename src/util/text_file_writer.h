// Writes a text file through one buffer; every line ends with CR LF. An empty
// file name writes to the console instead.
#pragma once

#include <string>
#include <string_view>

#include "util/short_text.h"

namespace util {

inline constexpr size_t kWriterBufferSize = 1 << 16;

struct TextWriter {
  int fd = -1;
  bool to_console = false;
  std::string path;
  size_t used = 0;
  // With `holding`, only the first `settled` bytes of the buffer may reach
  // the file on a fatal failure: the rest describes work not yet finished.
  bool holding = false;
  size_t settled = 0;
  char buffer[kWriterBufferSize];
};

// Creates (or replaces) the file; a failure ends the run. A symbolic link at
// the name is replaced, not followed.
void CreateTextFile(TextWriter& writer, std::string_view path);

// Creates the file, but an existing one is written at its end rather than
// emptied; for files whose old content must never be lost.
void CreateTextFileKeeping(TextWriter& writer, std::string_view path);

// Opens an existing file to continue at its end; a byte 26 among its last 128
// bytes is removed first, together with everything after it. From then on
// every write goes to the end as it is then: another process appending to the
// same file loses nothing.
void AppendTextFile(TextWriter& writer, std::string_view path);

void WriteText(TextWriter& writer, std::string_view text);
void WriteTextLine(TextWriter& writer, std::string_view line);
inline void WriteTextLine(TextWriter& writer, const ShortText& line) {
  WriteTextLine(writer, line.view());
}
inline void WriteTextLine(TextWriter& writer, const char* line) {
  WriteTextLine(writer, std::string_view(line));
}
// A line from outside: written unchanged to a file, but on a console that is
// a terminal its control bytes are shown in caret form.
void WriteUntrustedLine(TextWriter& writer, std::string_view line);
inline void WriteUntrustedLine(TextWriter& writer, const ShortText& line) {
  WriteUntrustedLine(writer, line.view());
}

// Writes what the buffer holds with one write; a failure ends the run.
void FlushTextFile(TextWriter& writer);

// Writes the settled bytes with one write and keeps the rest at the
// buffer's start; a failure ends the run.
void FlushSettledText(TextWriter& writer);

// Writes the settled bytes and makes the file whole on disk (fsync); a
// failure ends the run. The console is only flushed.
void SyncSettledText(TextWriter& writer);

// Flushes and closes; a failure ends the run.
void CloseTextFile(TextWriter& writer);

}  // namespace util
