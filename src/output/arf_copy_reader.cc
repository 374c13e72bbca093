#include "output/arf_copy_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/file_system.h"
#include "util/ascii.h"
#include "util/header_lines.h"

namespace output {
namespace {

// A header field longer than this is redacted as the body is, in pieces:
// the copy is outside input, and its encoded words are then left as they are.
constexpr size_t kLongestHeldField = 1 << 20;

bool Redacting(const CopyReader& reader) { return !reader.redact.patterns.empty(); }

// The bytes just decided are what a later match looks back at.
void KeepBehind(CopyReader& reader, std::string_view decided) {
  if (decided.size() >= kRedactLookBehind) {
    reader.behind.assign(decided.substr(decided.size() - kRedactLookBehind));
    return;
  }
  reader.behind.append(decided);
  if (reader.behind.size() > kRedactLookBehind) {
    reader.behind.erase(0, reader.behind.size() - kRedactLookBehind);
  }
}

// Moves the decided part of `hold` to `out`. The last `longest` bytes can
// only be decided when the following bytes are known, unless `final`.
void FlushHold(CopyReader& reader, bool final) {
  std::string& hold = reader.hold;
  const RedactList& list = reader.redact;
  size_t keep = list.longest;
  size_t limit = final ? hold.size() : (hold.size() > keep ? hold.size() - keep : 0);
  size_t i = list.patterns.empty() ? limit : 0;
  size_t emitted = 0;
  RedactScan scan{list, hold};
  while ((i = NextRedactionStart(scan, i, limit)) < limit) {
    size_t local = RedactionAt(list, reader.behind, hold, i);
    if (local == 0) {
      ++i;
      continue;
    }
    reader.out.append(hold, emitted, i - emitted);
    reader.out += "redacted";
    i += local;
    emitted = i;
    ++reader.replaced;
  }
  reader.out.append(hold, emitted, i - emitted);
  KeepBehind(reader, std::string_view(hold).substr(0, i));
  hold.erase(0, i);
  reader.field_scan = reader.field_scan > i ? reader.field_scan - i : 0;
}

// A copy's body needs GMime to find its encoded parts only when its header
// block says it has parts or an encoding: most spam is read without it.
bool NamesEncodedParts(std::string_view field) {
  if (!util::StartsWithNoCase(field, "content-")) return false;
  std::string lower(field.substr(0, 4096));
  for (char& c : lower) c = util::AsciiLower(c);
  return lower.starts_with("content-type:") ? lower.find("multipart") != std::string::npos ||
                                                  lower.find("message/") != std::string::npos
                                            : lower.starts_with("content-transfer-encoding:") &&
                                                  lower.find("7bit") == std::string::npos &&
                                                  lower.find("8bit") == std::string::npos;
}

// Moves the whole header fields at the start of `hold` to `out`, each
// redacted whole; with `final`, what is left too.
void FlushFields(CopyReader& reader, bool final) {
  std::string& hold = reader.hold;
  if (!Redacting(reader)) {
    FlushHold(reader, final);
    return;
  }
  size_t start = 0;
  auto emit = [&reader, &hold, &start](size_t end) {
    const std::string_view field = std::string_view(hold).substr(start, end - start);
    if (NamesEncodedParts(field)) reader.may_hold_encoded_parts = true;
    const std::string redacted = RedactedField(reader.redact, field, reader.replaced);
    reader.out += redacted;
    KeepBehind(reader, redacted);
    start = end;
  };
  for (size_t scan = reader.field_scan;;) {
    size_t lf = hold.find('\n', scan);
    // A field ends at a line end that no blank or tab continues.
    if (lf == std::string::npos || lf + 1 == hold.size()) {
      reader.field_scan = (lf == std::string::npos ? hold.size() : lf) - start;
      break;
    }
    scan = lf + 1;
    if (!util::StartsContinuation(hold[lf + 1])) emit(lf + 1);
  }
  if (final) {
    emit(hold.size());
    reader.field_scan = 0;
  }
  hold.erase(0, start);
  if (hold.size() > kLongestHeldField) FlushHold(reader, false);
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
    FlushFields(reader, false);
    return;
  }
  reader.hold.append(reader.raw, i + 1);
  if (reader.headers_only) {
    // The empty line is still held: at least two bytes always are.
    reader.hold.resize(reader.hold.size() - (reader.block_end.line_length + 1));
    FlushFields(reader, true);
    reader.finished = true;
    return;
  }
  FlushFields(reader, true);
  reader.in_body = true;
  if (Redacting(reader)) {
    // The body is read again from its first byte, through the redaction.
    reader.next -= static_cast<int64_t>(got - i - 1);
    return;
  }
  reader.out.append(reader.raw + i + 1, got - i - 1);
}

// The next body bytes, redacted, into `out`; false at the copy's end.
bool TakeBodyBytes(CopyReader& reader) {
  if (!reader.parts_read && reader.may_hold_encoded_parts) {
    reader.parts_read = true;
    // A copy GMime cannot open again is still redacted byte by byte.
    EncodedPartReplacements(reader.path, reader.begin, reader.end, reader.redact,
                            reader.replacements);
  }
  std::vector<CopyReplacement>& replacements = reader.replacements;
  while (reader.next_replacement < replacements.size() &&
         (replacements[reader.next_replacement].begin < reader.next ||
          replacements[reader.next_replacement].end > reader.end)) {
    ++reader.next_replacement;  // not where a part of this copy can lie
  }
  const CopyReplacement* replacement = reader.next_replacement < replacements.size()
                                           ? &replacements[reader.next_replacement]
                                           : nullptr;
  if (replacement != nullptr && replacement->begin == reader.next) {
    FlushHold(reader, true);
    reader.out += replacement->bytes;
    reader.replaced += replacement->addresses;
    KeepBehind(reader, replacement->bytes);
    reader.next = replacement->end;
    ++reader.next_replacement;
    return true;
  }
  const int64_t stop = replacement != nullptr ? replacement->begin : reader.end;
  if (stop <= reader.next) {
    FlushHold(reader, true);
    return false;
  }
  size_t want = static_cast<size_t>(std::min<int64_t>(stop - reader.next, kCopyBufferSize));
  size_t got = 0;
  reader.err = platform::ReadAt(reader.fd, reader.raw, want, reader.next, got);
  if (reader.err != 0) return false;
  if (got == 0) {  // the file shrank under us: its end is the copy's end
    reader.end = reader.next;
    FlushHold(reader, true);
    return false;
  }
  reader.next += static_cast<int64_t>(got);
  reader.hold.append(reader.raw, got);
  FlushHold(reader, false);
  return true;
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
  reader.parts_read = false;
  reader.replacements.clear();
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
  reader.field_scan = 0;
  reader.may_hold_encoded_parts = false;
  reader.next_replacement = 0;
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
    if (reader.in_body && Redacting(reader)) {
      if (!TakeBodyBytes(reader)) {
        if (reader.err != 0) return -1;
        reader.finished = true;
      }
      continue;
    }
    int64_t left = reader.end - reader.next;
    if (left <= 0) {
      if (!reader.in_body) FlushFields(reader, true);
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
