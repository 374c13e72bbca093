// The addresses a copy's body advertises: its text/plain and text/html
// parts at any depth (attached messages too), decoded from their transfer
// encoding and charset by GMime and read as streams, so a copy is never
// held whole. A copy that is not MIME is one text/plain part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "analysis/link_scanner.h"

typedef struct _GMimeObject GMimeObject;
typedef struct _GMimeStream GMimeStream;

namespace analysis {

// An HTML part larger than this once decoded is read by the text scanner
// alone: the HTML parser needs a document whole in memory.
inline constexpr size_t kMaxHtmlPartSize = size_t{4} << 20;

// Each returns 0, or an errno value (platform::kNotRegularFile for a file
// that is no regular file) when the copy cannot be read; what was found
// before a failure stays in `list`.
int ReadObjectLinks(GMimeObject* object, LinkList& list);
// How a copy's header block reaches the MIME parser: cut down to its
// Content- fields when it is plain (cheaper; what the program does), or
// whole (for checking that both give the same parts).
enum class HeaderBlock { kContentFieldsAlone, kWhole };

// A copy in a seekable stream, from its current position to its end.
int ReadStreamLinks(GMimeStream* stream, LinkList& list,
                    HeaderBlock block = HeaderBlock::kContentFieldsAlone);
int ReadFileLinks(std::string_view path, LinkList& list);
// The copy at [begin, end) of a file (end -1: to its end). The file is
// opened afresh: a mailbox's own descriptor has a reader's position in it.
int ReadRangeLinks(std::string_view path, int64_t begin, int64_t end, LinkList& list);

}  // namespace analysis
