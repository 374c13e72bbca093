/*
 * Cuts a file, or a byte range of one, into lines through one buffer that Fill reloads. The
 * opening calls end in Start, which loads the first buffer and settles which byte ends a line;
 * that choice holds until the next opening. Before a line is taken, HasByte or HasData brings the
 * position to its first byte, reloading when the buffer is used up. The line is then gathered
 * across refills, and PassLineEnd steps over its end.
 */
#include "util/text_file_reader.h"

#include <cstring>
#include <vector>

#include "platform/error.h"
#include "platform/file_system.h"

namespace util {
namespace {

// Overwrites the buffer, so callers must have used up its bytes first. An `end` of 0 afterwards is
// how they learn that the file or range is over.
void Fill(TextReader& reader) {
  size_t want = kReaderBufferSize;
  if (reader.limit >= 0) {
    // With a limit of 100 and 70 bytes already passed, only 30 are asked for, so a range never
    // runs into what follows it.
    int64_t left = reader.limit - reader.offset_after_buffer;
    if (left < static_cast<int64_t>(want)) want = left > 0 ? static_cast<size_t>(left) : 0;
  }
  size_t got = 0;
  if (want > 0) {
    // A borrowed descriptor is read at an explicit offset and an owned one from where it stands,
    // which is why AdoptTextRange has to seek.
    int err = reader.borrowed ? platform::ReadAt(reader.fd, reader.buffer, want,
                                                 reader.offset_after_buffer, got)
                              : platform::ReadSome(reader.fd, reader.buffer, want, got);
    if (err != 0) platform::Fatal(platform::Failure::kRead, err, "reading", reader.path);
  }
  reader.pos = 0;
  reader.end = got;
  reader.offset_after_buffer += static_cast<int64_t>(got);
}

// Whether the file holds a CR anywhere: the first buffer usually tells; only a
// large file without CR in its first buffer is looked through further.
void DecideLineEnd(TextReader& reader) {
  if (std::memchr(reader.buffer, '\r', reader.end) != nullptr) {
    reader.line_end = TextReader::LineEnd::kCr;
    return;
  }
  // This stands unless a CR turns up below, also when the size cannot be learned.
  reader.line_end = TextReader::LineEnd::kLf;
  int64_t size = 0;
  if (reader.limit >= 0) {
    size = reader.limit;
  } else if (platform::FileSize(reader.fd, size) != 0) {
    return;
  }
  if (size <= reader.offset_after_buffer) return;
  // A range is looked through only up to its own end.
  const int64_t stop = reader.limit >= 0 ? reader.limit : INT64_MAX;
  // The search needs memory of its own, since the reader's buffer still holds the first lines, not
  // yet read.
  std::vector<char> buffer(kReaderBufferSize);
  char* scratch = buffer.data();
  int64_t offset = reader.offset_after_buffer;
  for (;;) {
    size_t want = buffer.size();
    if (stop - offset < static_cast<int64_t>(want)) want = static_cast<size_t>(stop - offset);
    if (want == 0) return;
    size_t got = 0;
    int err = platform::ReadAt(reader.fd, scratch, want, offset, got);
    if (err != 0) platform::Fatal(platform::Failure::kRead, err, "reading", reader.path);
    if (got == 0) return;
    if (std::memchr(scratch, '\r', got) != nullptr) {
      reader.line_end = TextReader::LineEnd::kCr;
      return;
    }
    offset += static_cast<int64_t>(got);
  }
}

// Brings the reader to the first byte of the next line; false at the
// physical end.
bool HasByte(TextReader& reader) {
  // A second round is needed when the LF left over from a CR LF was the only byte of the new
  // buffer.
  for (;;) {
    if (reader.pos == reader.end) {
      Fill(reader);
      if (reader.end == 0) return false;
    }
    if (reader.skip_lf) {
      reader.skip_lf = false;
      if (reader.buffer[reader.pos] == '\n') {
        ++reader.pos;
        continue;
      }
    }
    return true;
  }
}

// Brings the reader to the first byte of the next line, or to the end.
bool HasData(TextReader& reader) {
  if (reader.data_ended) return false;
  // Byte 26 is not stepped over; `data_ended` makes the end final for later calls.
  if (!HasByte(reader) || reader.buffer[reader.pos] == 26) {
    reader.data_ended = true;
    return false;
  }
  return true;
}

// Moves past the line end found at `segment` bytes from the reader's
// position; with CR ends, an LF right after the CR belongs to it, even when
// it comes with the next buffer.
void PassLineEnd(TextReader& reader, size_t segment, bool cr_ends) {
  // With `pos` 10 and a segment of 5 the CR is at 15, so `pos` becomes 16, or 17 when an LF stands
  // there.
  reader.pos += segment + 1;
  if (!cr_ends) return;
  if (reader.pos < reader.end) {
    if (reader.buffer[reader.pos] == '\n') ++reader.pos;
  } else {
    reader.skip_lf = true;
  }
}

// `max` counts the whole line, not one piece: with 70 characters held and a `max` of 72, two more
// are kept. A line already at `max` takes nothing.
void Keep(ShortText& line, const char* data, size_t size, int max) {
  size_t room = max > line.size() ? static_cast<size_t>(max - line.size()) : 0;
  if (room > 0) line += std::string_view(data, size < room ? size : room);
}

// Sets the reader to the bytes from `begin` up to `end` of its open file.
void Start(TextReader& reader, int64_t begin, int64_t end) {
  reader.pos = reader.end = 0;
  reader.offset_after_buffer = begin;
  // An `end` before `begin` gives an empty range instead of a negative length.
  reader.limit = end < 0 ? -1 : (end > begin ? end : begin);
  reader.data_ended = false;
  reader.skip_lf = false;
  reader.line_end = TextReader::LineEnd::kUndecided;
  // The limit and offset must be set before this, and the buffer must be filled before
  // DecideLineEnd looks into it.
  Fill(reader);
  DecideLineEnd(reader);
}

void Open(TextReader& reader, std::string_view path, int (*open)(std::string_view, int&),
          int64_t begin, int64_t end) {
  int err = 0;
  int fd = open(path, err);
  if (fd < 0) platform::Fatal(platform::Failure::kOpen, err, "opening", path);
  AdoptTextRange(reader, fd, path, begin, end);
}

}  // namespace

void AdoptTextRange(TextReader& reader, int fd, std::string_view path, int64_t begin, int64_t end) {
  reader.path.assign(path);
  if (begin < 0) begin = 0;
  reader.borrowed = false;
  reader.fd = fd;
  // A `begin` of 0 does not move the descriptor, so it must already stand at the file's first
  // byte.
  if (begin > 0) {
    int err = platform::SeekTo(reader.fd, begin);
    if (err != 0) platform::Fatal(platform::Failure::kRead, err, "reading", path);
  }
  Start(reader, begin, end);
}

void OpenTextFile(TextReader& reader, std::string_view path) {
  Open(reader, path, platform::OpenForReading, 0, -1);
}

void OpenRegularTextFile(TextReader& reader, std::string_view path) {
  Open(reader, path, platform::OpenRegularForReading, 0, -1);
}

void OpenTextRange(TextReader& reader, std::string_view path, int64_t begin, int64_t end) {
  Open(reader, path, platform::OpenRegularForReading, begin, end);
}

// May refill the buffer and pass a leftover LF, but takes nothing from the next line.
bool AtEnd(TextReader& reader) { return !HasData(reader); }

// Text beyond `max` is dropped while the loop still runs to the line end, so the next call starts
// on a new line.
void ReadTextLine(TextReader& reader, ShortText& line, int max) {
  line.Clear();
  if (!HasData(reader)) return;
  const bool cr_ends = reader.line_end == TextReader::LineEnd::kCr;
  const char terminator = cr_ends ? '\r' : '\n';
  for (;;) {
    const char* start = reader.buffer + reader.pos;
    size_t available = reader.end - reader.pos;
    const char* stop = static_cast<const char*>(std::memchr(start, terminator, available));
    size_t segment = stop != nullptr ? static_cast<size_t>(stop - start) : available;
    // Only bytes before the line end are searched, so a 26 in the following line waits for the
    // next call. Of "abc", 26, "def" just "abc" is returned.
    if (const void* mark = std::memchr(start, 26, segment)) {
      Keep(line, start, static_cast<size_t>(static_cast<const char*>(mark) - start), max);
      reader.data_ended = true;
      return;
    }
    Keep(line, start, segment, max);
    if (stop != nullptr) {
      PassLineEnd(reader, segment, cr_ends);
      return;
    }
    reader.pos = reader.end;
    Fill(reader);
    if (reader.end == 0) {
      reader.data_ended = true;
      return;
    }
  }
}

bool ReadWholeLine(TextReader& reader, std::string& line) {
  line.clear();
  // HasByte rather than HasData, because a 26 must not stop a whole copy.
  if (!HasByte(reader)) return false;
  const bool cr_ends = reader.line_end == TextReader::LineEnd::kCr;
  const char terminator = cr_ends ? '\r' : '\n';
  for (;;) {
    const char* start = reader.buffer + reader.pos;
    size_t available = reader.end - reader.pos;
    const char* stop = static_cast<const char*>(std::memchr(start, terminator, available));
    size_t segment = stop != nullptr ? static_cast<size_t>(stop - start) : available;
    line.append(start, segment);
    if (stop != nullptr) {
      PassLineEnd(reader, segment, cr_ends);
      return true;
    }
    reader.pos = reader.end;
    Fill(reader);
    // A last line without a line end still counts: "a", CR, LF, "b" gives "a", then "b", then
    // false.
    if (reader.end == 0) return true;
  }
}

void SkipTextLine(TextReader& reader) {
  ShortText ignored;
  ReadTextLine(reader, ignored, 0);
}

void OpenTextRangeOf(TextReader& reader, int fd, std::string_view path, int64_t begin,
                     int64_t end) {
  reader.path.assign(path);
  reader.fd = fd;
  // Must be set before Start, whose first Fill already chooses the way of reading by it.
  reader.borrowed = true;
  Start(reader, begin < 0 ? 0 : begin, end);
}

void CloseTextFile(TextReader& reader) {
  if (reader.fd >= 0 && !reader.borrowed) platform::CloseFile(reader.fd);
  // Clearing the descriptor makes a second close harmless.
  reader.fd = -1;
  reader.borrowed = false;
}

}  // namespace util
