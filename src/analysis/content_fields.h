// A copy's header block cut down to its Content- fields, the only ones the
// MIME parser needs to find the copy's parts: parsed as a part, the copy's
// other fields (often a dozen or more) were each made into a library object
// and freed again, a sixth of the cost of reading a copy's links.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace analysis {

// `head` is the start of a copy. True when its whole header block is in
// `head` and plain: every line a field ("Name:" with a name of printable
// bytes) or a continuation of one, no NUL, no CR but before an LF, ended by
// an empty line. Then `fields` holds its Content- fields as written, the
// empty line last, and `block_size` is the block's length with that line.
// False for anything else: the parser then reads the block itself, as it
// reads what is not a header block at all.
bool ContentFields(std::string_view head, std::string& fields, size_t& block_size);

}  // namespace analysis
