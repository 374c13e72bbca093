// A listed address can hide in a body part's transfer encoding (base64,
// quoted-printable), where no byte of the copy shows it: a calendar
// invitation names its invitee that way. Such a part is decoded by GMime,
// redacted, and encoded again with the same transfer encoding; every other
// part stays as it is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/redaction.h"
#include "util/gmime_handles.h"

namespace output {

// Bytes [begin, end) of the copy's file to write as `bytes` instead.
struct CopyReplacement {
  int64_t begin = 0;
  int64_t end = 0;
  std::string bytes;
  int addresses = 0;  // listed addresses the replaced bytes held
};

// The replacements for the encoded parts of bytes [begin, end) of `path`
// that hold a listed address once decoded, in file order. A copy GMime
// cannot read as a message gets none. Returns 0 or an errno value.
int EncodedPartReplacements(const std::string& path, int64_t begin, int64_t end,
                            const RedactList& list, std::vector<CopyReplacement>& replacements);

// The decoded content of a leaf part redacted and set back on it, encoded
// as before when GMime writes it. Returns the addresses replaced.
int RedactPartContent(GMimePart* part, const RedactList& list);

}  // namespace output
