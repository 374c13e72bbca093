/*
 * Collects output in one buffer and writes it when the buffer is full, on a flush and at closing.
 * Each opening goes through Begin, which registers the writer's address so that a fatal failure
 * elsewhere can still save buffered text; CloseTextFile withdraws it, so the writer must not move
 * or go away in between. `settled` counts finished bytes from the buffer's start and has to be
 * reset or recounted whenever those bytes leave. Text for the console goes straight to the
 * platform layer.
 */
#include "util/text_file_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/console.h"
#include "platform/error.h"
#include "platform/file_system.h"

namespace util {
namespace {

void FlushBuffer(TextWriter& writer) {
  if (writer.used == 0) return;
  size_t used = writer.used;
  // Emptied before the write, so that if the write fails, FlushOnFatal finds nothing left to write
  // a second time.
  writer.used = 0;
  if (writer.to_console) {
    platform::ConsoleWrite(std::string_view(writer.buffer, used));
    return;
  }
  int err = platform::WriteAll(writer.fd, writer.buffer, used);
  if (err != 0) platform::Fatal(platform::Failure::kWrite, err, "writing", writer.path);
}

// On a fatal failure elsewhere: keep what the buffer holds, quietly.
void FlushOnFatal(void* context) {
  auto& writer = *static_cast<TextWriter*>(context);
  // With 300 bytes used and 200 settled, a holding writer saves 200 and drops the other 100.
  size_t size = writer.holding ? std::min(writer.settled, writer.used) : writer.used;
  writer.used = 0;
  if (size == 0) return;
  if (writer.to_console) {
    platform::ConsoleWrite(std::string_view(writer.buffer, size));
  } else {
    // The result is ignored because the run is already ending on another failure.
    platform::WriteAll(writer.fd, writer.buffer, size);
  }
}

void Begin(TextWriter& writer, std::string_view path, int fd) {
  writer.path.assign(path);
  writer.fd = fd;
  writer.used = 0;
  writer.holding = false;
  writer.settled = 0;
  platform::RegisterFlush(FlushOnFatal, &writer);
}

}  // namespace

namespace {

// Opens the writer's file with `open`, or the console for an empty path.
// False for the console.
bool OpenWriter(TextWriter& writer, std::string_view path, int (*open)(std::string_view, int&),
                std::string_view operation) {
  writer.to_console = path.empty();
  if (writer.to_console) {
    Begin(writer, "standard output", -1);
    return false;
  }
  int err = 0;
  int fd = open(path, err);
  // Comes before Begin, so a file that did not open is never registered.
  if (fd < 0) platform::Fatal(platform::Failure::kOpen, err, operation, path);
  Begin(writer, path, fd);
  return true;
}

}  // namespace

void CreateTextFile(TextWriter& writer, std::string_view path) {
  OpenWriter(writer, path, platform::CreateReplacing, "creating");
}

void CreateTextFileKeeping(TextWriter& writer, std::string_view path) {
  OpenWriter(writer, path, platform::CreateOrExtend, "creating");
}

void AppendTextFile(TextWriter& writer, std::string_view path) {
  // The console has no old content to examine.
  if (!OpenWriter(writer, path, platform::OpenForUpdate, "opening")) return;
  int fd = writer.fd;
  int err = 0;
  int64_t size = 0;
  err = platform::FileSize(fd, size);
  if (err != 0) platform::Fatal(platform::Failure::kRead, err, "examining", path);
  // A file of 1000 bytes is examined from 872 on, one of 50 bytes from its start.
  int64_t tail_start = size > 128 ? size - 128 : 0;
  char tail[128];
  size_t got = 0;
  err = platform::ReadAt(fd, tail, static_cast<size_t>(size - tail_start), tail_start, got);
  if (err != 0) platform::Fatal(platform::Failure::kRead, err, "reading", path);
  if (const void* mark = std::memchr(tail, 26, got)) {
    // A mark at index 100 of that tail cuts the 1000-byte file to 972 bytes.
    size = tail_start + (static_cast<const char*>(mark) - tail);
    err = platform::TruncateTo(fd, size);
    if (err != 0) platform::Fatal(platform::Failure::kWrite, err, "truncating", path);
  }
  // Follows the truncation, so the first append lands at the shortened end.
  err = platform::AppendFromNowOn(fd);
  if (err != 0) platform::Fatal(platform::Failure::kOther, err, "opening", path);
}

void WriteText(TextWriter& writer, std::string_view text) {
  // The console keeps its own buffer; going through it at once keeps these
  // lines in order with everything else the run writes there.
  if (writer.to_console) {
    platform::ConsoleWrite(text);
    return;
  }
  while (!text.empty()) {
    // Tested only while text remains, so a buffer filled exactly stays unwritten until more
    // arrives.
    if (writer.used == kWriterBufferSize) {
      if (writer.holding && writer.settled > 0) {
        // Frees at least one byte, so the loop moves on while unfinished text stays in memory.
        FlushSettledText(writer);
      } else {
        FlushBuffer(writer);
      }
    }
    size_t n = std::min(text.size(), kWriterBufferSize - writer.used);
    std::memcpy(writer.buffer + writer.used, text.data(), n);
    writer.used += n;
    text.remove_prefix(n);
  }
}

void WriteTextLine(TextWriter& writer, std::string_view line) {
  // Most lines of a file fit into the buffer whole: one copy and the line end.
  if (!writer.to_console && line.size() + 2 <= kWriterBufferSize - writer.used) {
    char* at = writer.buffer + writer.used;
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!line.empty()) std::memcpy(at, line.data(), line.size());
    at[line.size()] = '\r';
    at[line.size() + 1] = '\n';
    writer.used += line.size() + 2;
    return;
  }
  WriteText(writer, line);
  WriteText(writer, "\r\n");
}

void WriteUntrustedLine(TextWriter& writer, std::string_view line) {
  if (writer.to_console && platform::ConsoleIsTerminal()) {
    platform::ConsoleWriteVisible(line);
    // Written apart from the line, since ConsoleWriteVisible would have to treat this CR as a
    // control byte too.
    platform::ConsoleWrite("\r\n");
    return;
  }
  WriteTextLine(writer, line);
}

void FlushTextFile(TextWriter& writer) {
  FlushBuffer(writer);
  // The count refers to bytes that are no longer in the buffer.
  writer.settled = 0;
}

void FlushSettledText(TextWriter& writer) {
  size_t size = std::min(writer.settled, writer.used);
  if (size == 0) return;
  size_t rest = writer.used - size;
  // Shortens the buffer for a moment so that FlushBuffer writes just the settled part. With 500
  // used and 300 settled, 300 go out, 200 move to the front and `used` ends at 200.
  writer.used = size;
  FlushBuffer(writer);
  // The two regions overlap when the rest is longer than the settled part, hence memmove.
  std::memmove(writer.buffer, writer.buffer + size, rest);
  writer.used = rest;
  writer.settled = 0;
}

void SyncSettledText(TextWriter& writer) {
  // Has to come first, as a sync covers only what was already written to the file.
  FlushSettledText(writer);
  if (writer.to_console) {
    platform::ConsoleFlush();
    return;
  }
  int err = platform::SyncFile(writer.fd);
  // A file system that cannot sync (EINVAL) has nothing more to give.
  if (err != 0 && err != EINVAL) {
    platform::Fatal(platform::Failure::kWrite, err, "writing", writer.path);
  }
}

void CloseTextFile(TextWriter& writer) {
  FlushBuffer(writer);
  // Without this a later fatal failure would call FlushOnFatal on a writer that may no longer
  // exist.
  platform::UnregisterFlush(&writer);
  if (!writer.to_console && writer.fd >= 0) {
    int err = platform::CloseFile(writer.fd);
    writer.fd = -1;
    // Some file systems report a failed write only at closing, so this result counts as a write
    // failure.
    if (err != 0) platform::Fatal(platform::Failure::kWrite, err, "closing", writer.path);
  }
  writer.fd = -1;
}

}  // namespace util
