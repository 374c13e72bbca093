// The links of an HTML part, read with an HTML5 parser (gumbo): the href of
// a and area, the src of img and iframe, the action of form, the URL of a
// meta refresh, relative ones resolved against the document's <base href>;
// and the addresses in the text the document shows.
#pragma once

#include <string>
#include <string_view>

#include "analysis/link_scanner.h"

namespace analysis {

// The parser's time grows with the square of the nesting depth (100,000
// nested elements took over a minute), so a document with more start tags
// than this is read by the text scanner alone, which still finds every
// absolute address, quoted attributes included.
inline constexpr size_t kMaxHtmlElements = 10000;

// Reads one whole document (UTF-8) into `list`, in document order.
void ScanHtml(std::string_view html, LinkList& list);

// `reference` made absolute against `base` (an absolute http, https or ftp
// URL, or "" for none): "" when it cannot be, or when it names the document
// itself ("#top"). An absolute reference comes back unchanged, trimmed.
std::string ResolveReference(std::string_view base, std::string_view reference);

}  // namespace analysis
