// Reads a spam copy (a byte range of a file) as it is attached to a report:
// the header block with the reporter's addresses redacted field by field,
// then the body with them redacted too (an encoded part that holds one
// decoded, redacted and encoded again), or the header block alone. Reads
// through one buffer, so a copy of any size costs the same memory, but for
// one header field and one encoded part that holds a listed address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "output/arf_encoded_parts.h"
#include "output/redaction.h"
#include "util/header_lines.h"

namespace output {

inline constexpr size_t kCopyBufferSize = 1 << 16;

struct CopyReader {
  int fd = -1;
  std::string path;
  int64_t begin = 0;
  int64_t end = 0;            // resolved: never past the file's end
  int64_t next = 0;           // file offset of the next read
  bool headers_only = false;  // set through SetHeadersOnly
  RedactList redact;

  // Where the header block stands.
  bool in_body = false;
  bool finished = false;
  util::HeaderBlockEnd block_end;
  std::string behind;     // the last bytes emitted before `hold`
  std::string hold;       // bytes not yet decided on
  size_t field_scan = 0;  // bytes of `hold` known to hold no field end
  std::string out;        // bytes decided on, not yet handed out
  size_t out_pos = 0;

  // The encoded parts to write redacted, found when the body is first
  // reached; `next_replacement` is the first not yet passed.
  bool parts_read = false;
  bool may_hold_encoded_parts = false;  // the header block names MIME parts or an encoding
  std::vector<CopyReplacement> replacements;
  size_t next_replacement = 0;

  int replaced = 0;  // addresses redacted so far
  int err = 0;       // errno of a failed read
  char raw[kCopyBufferSize];
};

// Opens bytes [begin, end) of `path` (end -1: to the file's end), the whole
// copy to be read. Returns 0 or an errno value. Addresses without "@" cannot
// be redacted and are ignored.
int OpenCopy(CopyReader& reader, std::string_view path, int64_t begin, int64_t end,
             const std::vector<std::string>& redact);

// From the copy's first byte again: its header block alone, or the whole copy.
void SetHeadersOnly(CopyReader& reader, bool headers_only);

// The copy's size in bytes, as stored.
inline int64_t CopySize(const CopyReader& reader) { return reader.end - reader.begin; }

// Fills `buffer` with up to `size` bytes; 0 at the end, -1 when reading
// failed (reader.err holds why).
ptrdiff_t ReadCopy(CopyReader& reader, char* buffer, size_t size);

// Starts again at the copy's first byte.
void RewindCopy(CopyReader& reader);

void CloseCopy(CopyReader& reader);

}  // namespace output
