#include "output/arf_copy_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/file_system.h"
#include "util/header_lines.h"

namespace output {
namespace {

// Moves the decided part of `hold` to `out`. The last longest + 2 bytes can
// only be decided when the following bytes are known, unless `final`.
void FlushHold(CopyReader& reader, bool final) {
  std::string& hold = reader.hold;
  const RedactList& list = reader.redact;
  size_t keep = list.longest + 2;
  size_t limit = final ? hold.size() : (hold.size() > keep ? hold.size() - keep : 0);
  size_t i = list.patterns.empty() ? limit : 0;
  size_t emitted = 0;
  while (i < limit) {
    size_t k = RedactionAt(list, reader.behind, hold, i);
    if (k == kNoRedaction) {
      ++i;
      continue;
    }
    reader.out.append(hold, emitted, i - emitted);
    reader.out += "redacted";
    i += list.patterns[k].local_length;
    emitted = i;
    ++reader.replaced;
  }
  reader.out.append(hold, emitted, i - emitted);
  // The bytes just decided are what a later match looks back at.
  reader.behind.append(hold, 0, i);
  if (reader.behind.size() > kRedactLookBehind) {
    reader.behind.erase(0, reader.behind.size() - kRedactLookBehind);
  }
  hold.erase(0, i);
}

// Takes `got` raw header-block bytes; finds the empty line that ends the
// header block.
void TakeHeaderBytes(CopyReader& reader, size_t got) {
  size_t i = 0;
  bool ended = false;
  for (; i < got; ++i) {
    if (util::EndsHeaderBlock(reader.block_end, reader.raw[i])) {
      ended = true;
      break;
    }
  }
  if (!ended) {
    reader.hold.append(reader.raw, got);
    FlushHold(reader, false);
    return;
  }
  reader.hold.append(reader.raw, i + 1);
  if (reader.headers_only) {
    // The empty line is still held: at least two bytes always are.
    reader.hold.resize(reader.hold.size() - (reader.block_end.line_length + 1));
    FlushHold(reader, true);
    reader.finished = true;
    return;
  }
  FlushHold(reader, true);
  reader.out.append(reader.raw + i + 1, got - i - 1);
  reader.in_body = true;
}

}  // namespace

int OpenCopy(CopyReader& reader, std::string_view path, int64_t begin, int64_t end,
             const std::vector<std::string>& redact) {
  reader.path.assign(path);
  int err = 0;
  reader.fd = platform::OpenForReading(path, err);
  if (reader.fd < 0) return err;
  int64_t size = 0;
  err = platform::FileSize(reader.fd, size);
  if (err != 0) {
    CloseCopy(reader);
    return err;
  }
  reader.end = (end < 0 || end > size) ? size : end;
  reader.begin = std::clamp<int64_t>(begin, 0, reader.end);
  reader.headers_only = false;
  reader.redact = MakeRedactList(redact);
  RewindCopy(reader);
  return 0;
}

void SetHeadersOnly(CopyReader& reader, bool headers_only) {
  reader.headers_only = headers_only;
  RewindCopy(reader);
}

void RewindCopy(CopyReader& reader) {
  reader.next = reader.begin;
  reader.in_body = false;
  reader.finished = false;
  reader.block_end = util::HeaderBlockEnd();
  reader.behind.clear();
  reader.hold.clear();
  reader.out.clear();
  reader.out_pos = 0;
  reader.replaced = 0;
  reader.err = 0;
}

ptrdiff_t ReadCopy(CopyReader& reader, char* buffer, size_t size) {
  for (;;) {
    if (reader.out_pos < reader.out.size()) {
      size_t n = std::min(size, reader.out.size() - reader.out_pos);
      std::memcpy(buffer, reader.out.data() + reader.out_pos, n);
      reader.out_pos += n;
      if (reader.out_pos == reader.out.size()) {
        reader.out.clear();
        reader.out_pos = 0;
      }
      return static_cast<ptrdiff_t>(n);
    }
    if (reader.finished) return 0;
    int64_t left = reader.end - reader.next;
    if (left <= 0) {
      if (!reader.in_body) FlushHold(reader, true);
      reader.finished = true;
      continue;
    }
    // The body passes straight into the caller's buffer.
    bool direct = reader.in_body;
    char* target = direct ? buffer : reader.raw;
    size_t want = static_cast<size_t>(std::min<int64_t>(left, direct ? size : kCopyBufferSize));
    size_t got = 0;
    reader.err = platform::ReadAt(reader.fd, target, want, reader.next, got);
    if (reader.err != 0) return -1;
    if (got == 0) {  // the file shrank under us: its end is the copy's end
      reader.end = reader.next;
      continue;
    }
    reader.next += static_cast<int64_t>(got);
    if (direct) return static_cast<ptrdiff_t>(got);
    TakeHeaderBytes(reader, got);
  }
}

void CloseCopy(CopyReader& reader) {
  if (reader.fd >= 0) platform::CloseFile(reader.fd);
  reader.fd = -1;
}

}  // namespace output
