// The reporter's own addresses hidden in what a report attaches (RFC 6590):
// the local part of each listed address becomes "redacted", where it stands
// alone, as a DKIM "i=" or "header.i=" value, and in its VERP form inside
// another address ("bounce-77-pat=example.org@list.example").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace output {

struct RedactPattern {
  std::string lower;    // the text to find, lower case
  size_t local_length;  // bytes of it replaced by "redacted"
  bool verp;            // "LOCAL=DOMAIN" inside another address, before its "@"
};

struct RedactList {
  std::vector<RedactPattern> patterns;
  size_t longest = 0;  // bytes of the longest pattern
};

// The patterns of `addresses`; an address without "@" cannot be redacted
// and is ignored.
RedactList MakeRedactList(const std::vector<std::string>& addresses);

inline constexpr size_t kNoRedaction = static_cast<size_t>(-1);
// Bytes looked back at before a match.
inline constexpr size_t kRedactLookBehind = 8;

// The pattern that matches at text[at] (kNoRedaction for none). `behind`
// holds the bytes before text[0], the last one nearest. The caller makes
// sure enough bytes follow unless the text ends there.
size_t RedactionAt(const RedactList& list, std::string_view behind, std::string_view text,
                   size_t at);

// `text` with every listed address redacted; `count` is raised by the
// number replaced.
std::string Redacted(const RedactList& list, std::string_view text, int& count);

}  // namespace output
