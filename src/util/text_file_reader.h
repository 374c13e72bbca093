// Reads a text file line by line through one buffer.
//
// A line ends at CR, and an LF right after the CR belongs to the line end; a
// lone LF stays in the line. A file holding no CR at all is a native text file
// of this host, and in it an LF ends a line. Byte 26 ends the data. A line
// longer than the receiving field is cut and the rest of it skipped. Reading
// at the end gives an empty line.
//
// A byte range of a file (one message of an mbox) reads as a file of its own.
// Whole lines (ReadWholeLine) are for forwarding a copy unchanged: never cut,
// and byte 26 is an ordinary byte in them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/short_text.h"

namespace util {

inline constexpr size_t kReaderBufferSize = 1 << 16;

struct TextReader {
  enum class LineEnd : uint8_t { kUndecided, kCr, kLf };
  int fd = -1;
  std::string path;
  size_t pos = 0;
  size_t end = 0;
  int64_t offset_after_buffer = 0;
  int64_t limit = -1;     // the physical end of an opened range; -1: the file's end
  bool borrowed = false;  // `fd` is the caller's: read at offsets, never closed
  bool data_ended = false;
  bool skip_lf = false;  // the CR of a CR LF was the last byte of the buffer
  LineEnd line_end = LineEnd::kUndecided;
  char buffer[kReaderBufferSize];
};

// Opens `path` for reading; a failure ends the run.
void OpenTextFile(TextReader& reader, std::string_view path);
// As OpenTextFile, for a file that anyone may have replaced: it is opened
// without waiting, and anything but a regular file (a FIFO, a device) ends
// the run with runtime error 5.
void OpenRegularTextFile(TextReader& reader, std::string_view path);

// Opens the bytes of `path` from `begin` up to `end` as a text file of their
// own: `end` is the physical end (-1: the file's end), and whether a CR occurs
// is decided within those bytes. A failure ends the run.
void OpenTextRange(TextReader& reader, std::string_view path, int64_t begin, int64_t end);

// As OpenTextRange through `fd`, an open descriptor of `path` that stays the
// caller's: a mailbox's messages are read without opening the file for each.
void OpenTextRangeOf(TextReader& reader, int fd, std::string_view path, int64_t begin, int64_t end);
// As OpenTextRange through `fd`, a descriptor of `path` the caller opened
// and hands over: CloseTextFile closes it.
void AdoptTextRange(TextReader& reader, int fd, std::string_view path, int64_t begin, int64_t end);

// True when no data is left (the physical end or a byte 26).
bool AtEnd(TextReader& reader);

// Reads the next line into `line`, keeping at most `max` characters.
void ReadTextLine(TextReader& reader, ShortText& line, int max = kMaxTextLength);

// Reads the next line whole into `line`, whose capacity is reused: no cut,
// byte 26 kept as an ordinary byte, line ends as above. False at the physical
// end. An opening is read either with this or with the reads above, not both.
bool ReadWholeLine(TextReader& reader, std::string& line);

// Passes over the next line.
void SkipTextLine(TextReader& reader);

void CloseTextFile(TextReader& reader);

}  // namespace util
