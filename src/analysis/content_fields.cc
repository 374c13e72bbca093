/*
 * Copies the Content- fields out of a header block in one pass, line by line, and gives up at the
 * first line that is not plain. A continuation line shares the fate of the field above it. On a
 * false return `fields` may hold part of the block and `block_size` is not set, so neither can be
 * used.
 */
#include "analysis/content_fields.h"

#include "util/ascii.h"
#include "util/header_lines.h"

namespace analysis {
namespace {

// A field name the parser takes as it is: no blank before the ":", no
// control or 8-bit byte.
bool IsPlainFieldName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte >= 0x7f) return false;
  }
  return true;
}

}  // namespace

bool ContentFields(std::string_view head, std::string& fields, size_t& block_size) {
  fields.clear();
  bool keep = false;
  for (size_t pos = 0;;) {
    const size_t lf = head.find('\n', pos);
    if (lf == std::string_view::npos) return false;  // the block goes on past `head`
    const std::string_view line = head.substr(pos, lf + 1 - pos);
    std::string_view text = line.substr(0, line.size() - 1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (text.find('\r') != std::string_view::npos || text.find('\0') != std::string_view::npos) {
      return false;
    }
    if (util::IsEmptyHeaderLine(line.substr(0, line.size() - 1))) {
      fields.append(line);
      block_size = lf + 1;
      return true;
    }
    if (util::IsContinuationLine(text)) {
      if (pos == 0) return false;
    } else {
      const size_t colon = text.find(':');
      if (colon == std::string_view::npos || !IsPlainFieldName(text.substr(0, colon))) {
        return false;
      }
      keep = util::StartsWithNoCase(text, "Content-");
    }
    // Continuation lines leave `keep` alone: "Subject: a", " b", "Content-Type: x" and the empty
    // line give the last two.
    if (keep) fields.append(line);
    pos = lf + 1;
  }
}

}  // namespace analysis
