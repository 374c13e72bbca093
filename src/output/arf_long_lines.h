// A copy with a line longer than SMTP carries (998 bytes before the CR LF)
// cannot be attached as it is: every mail path on the way would refuse the
// report. Such a copy is attached as GMime re-encodes it for a 7-bit
// transport: its body parts quoted-printable or base64, its over-long header
// fields folded, the reporter's addresses redacted as elsewhere.
#pragma once

#include <cstdint>
#include <string>

#include "output/arf_copy_reader.h"
#include "output/mail_line.h"
#include "output/redaction.h"

namespace output {

// Whether what `reader` hands out (as it is set now) holds a line longer
// than kLongestMailLine; the reader is rewound. 0 or an errno value in `err`.
bool HasLongLine(CopyReader& reader, char* chunk, size_t chunk_size, int& err);

// Writes bytes [begin, end) of `path` re-encoded to `fd` (CR LF lines), or
// its header block alone with `headers_only`. Returns 0 or an errno value.
int WriteReencodedCopy(int fd, const std::string& path, int64_t begin, int64_t end,
                       bool headers_only, const RedactList& redact);

}  // namespace output
