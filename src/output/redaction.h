// The reporter's own addresses hidden in what a report carries (RFC 6590):
// the local part of each listed address becomes "redacted", where it stands
// alone (a DKIM "i=" value and a URL's "?to=" value included), in its VERP
// form inside another address ("bounce-77-pat=example.org@list.example"),
// with any of its bytes percent-encoded as URLs carry them
// ("pat%40example%2Eorg"), and inside RFC 2047 encoded words of a header
// field.
#pragma once

#include <array>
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
  // The most bytes a match and the bytes after it that decide it can take,
  // every byte percent-encoded.
  size_t longest = 0;
  size_t reach = 0;                // the most bytes from a match's start to its "@" or "%"
  std::array<bool, 256> starts{};  // bytes a match can begin with
};

// The patterns of `addresses`; an address without "@" cannot be redacted
// and is ignored.
RedactList MakeRedactList(const std::vector<std::string>& addresses);

// Bytes looked back at before a match.
inline constexpr size_t kRedactLookBehind = 8;

// Finds where matches may begin in a text, quickly: every match holds an
// "@" or a "%" (its own, or its VERP form's "@" right after it) within
// `reach` bytes of its start, so only the bytes up to `reach` before each of
// those are looked at; most bytes of a copy are passed over by memchr.
struct RedactScan {
  const RedactList& list;
  std::string_view text;
  size_t at_sign = 0;  // the next "@" at or after the last search start
  size_t percent = 0;  // the next "%"
  bool searched = false;
};

// The first position from `from` on, below `limit`, where a match may
// begin; `limit` for none (`from` itself when it lies past `limit`). `text` may go on past `limit`
// (the bytes a match near the limit needs).
size_t NextRedactionStart(RedactScan& scan, size_t from, size_t limit);

// The bytes of the local part to replace// The bytes of the local part to replace by "redacted"
// when a listed address matches at text[at]; 0 for none. `behind` holds the bytes before text[0],
// the last one nearest. The caller makes sure `list.longest` bytes follow unless the text ends
// there.
size_t RedactionAt(const RedactList& list, std::string_view behind, std::string_view text,
                   size_t at);

// `text` with every listed address redacted; `count` is raised by the
// number replaced.
std::string Redacted(const RedactList& list, std::string_view text, int& count);

// A header field (name, colon, value, folded lines and their line ends)
// redacted: as `Redacted`, and a run of encoded words whose decoded text
// holds a listed address is written again as UTF-8 encoded words of the
// redacted text, folded with the field's own line end.
std::string RedactedField(const RedactList& list, std::string_view field, int& count);

}  // namespace output
