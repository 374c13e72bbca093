#include "output/redaction.h"

#include <algorithm>
#include <cstring>

#include "util/ascii.h"
#include "util/gmime_handles.h"

namespace output {
namespace {

using util::AsciiLower;
using util::IsAsciiAlnum;

// Bytes that join what comes before a listed address into a longer one:
// "xpat@", "a.pat@", "p-pat@" name other mailboxes. "=", "/", "?" and the
// like separate it (a URL's "?to=pat@example.org", a DKIM "i=").
bool JoinsLocalPart(char c) { return IsAsciiAlnum(c) || (c != '\0' && std::strchr("._-+", c)); }

bool IsDomainByte(char c) { return IsAsciiAlnum(c) || c == '-' || c == '_'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = AsciiLower(c);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The byte at text[at], read through one level of percent-encoding; `size`
// gets the bytes it takes (0 past the end).
char DecodedAt(std::string_view text, size_t at, size_t& size) {
  if (at >= text.size()) {
    size = 0;
    return '\0';
  }
  if (text[at] == '%' && at + 2 < text.size()) {
    int high = HexValue(text[at + 1]);
    int low = HexValue(text[at + 2]);
    if (high >= 0 && low >= 0) {
      size = 3;
      return static_cast<char>(high * 16 + low);
    }
  }
  size = 1;
  return text[at];
}

// The byte `n` places before text[at] (1: the one right before); '\n' where
// nothing is known.
char RawBefore(std::string_view behind, std::string_view text, size_t at, size_t n) {
  if (n <= at) return text[at - n];
  size_t back = n - at;
  return back <= behind.size() ? behind[behind.size() - back] : '\n';
}

// The byte before text[at], a percent-encoded one decoded.
char ByteBefore(std::string_view behind, std::string_view text, size_t at) {
  if (RawBefore(behind, text, at, 3) == '%') {
    int high = HexValue(RawBefore(behind, text, at, 2));
    int low = HexValue(RawBefore(behind, text, at, 1));
    if (high >= 0 && low >= 0) return static_cast<char>(high * 16 + low);
  }
  return RawBefore(behind, text, at, 1);
}

// Matches `lower` at text[at], each byte as it is or percent-encoded.
// Returns the text bytes it takes (0: no match); `local` gets those of the
// first `local_length` pattern bytes.
size_t MatchAt(std::string_view text, size_t at, const RedactPattern& pattern, size_t& local) {
  size_t i = at;
  for (size_t j = 0; j < pattern.lower.size(); ++j) {
    if (j == pattern.local_length) local = i - at;
    size_t size;
    char c = DecodedAt(text, i, size);
    if (size == 0 || AsciiLower(c) != pattern.lower[j]) return 0;
    i += size;
  }
  return i - at;
}

}  // namespace

RedactList MakeRedactList(const std::vector<std::string>& addresses) {
  RedactList list;
  for (const std::string& address : addresses) {
    size_t at = address.rfind('@');
    if (at == std::string::npos || at == 0 || at + 1 == address.size()) continue;
    std::string lower(address);
    for (char& c : lower) c = AsciiLower(c);
    list.patterns.push_back({lower, at, false});
    lower[at] = '=';
    list.patterns.push_back({lower, at, true});
    // Every byte percent-encoded, and two more bytes that decide the match.
    list.longest = std::max(list.longest, 3 * (lower.size() + 2));
    list.reach = std::max(list.reach, 3 * lower.size());
    const auto first = static_cast<unsigned char>(lower[0]);
    list.starts[first] = true;
    list.starts[static_cast<unsigned char>(first >= 'a' && first <= 'z' ? first - 32 : first)] =
        true;
    list.starts['%'] = true;
  }
  return list;
}

namespace {

size_t Find(std::string_view text, char c, size_t from) {
  if (from >= text.size()) return text.size();
  const void* found = std::memchr(text.data() + from, c, text.size() - from);
  return found == nullptr ? text.size()
                          : static_cast<size_t>(static_cast<const char*>(found) - text.data());
}

}  // namespace

size_t NextRedactionStart(RedactScan& scan, size_t from, size_t limit) {
  const std::string_view text = scan.text;
  if (from >= limit) return from;  // a match just taken may end past the limit
  while (from < limit) {
    if (!scan.searched || scan.at_sign < from) scan.at_sign = Find(text, '@', from);
    if (!scan.searched || scan.percent < from) scan.percent = Find(text, '%', from);
    scan.searched = true;
    const size_t anchor = std::min(scan.at_sign, scan.percent);
    // A match starting here has this anchor within reach.
    size_t i = anchor > from + scan.list.reach ? anchor - scan.list.reach : from;
    for (const size_t end = std::min({anchor + 1, limit, text.size()}); i < end; ++i) {
      if (scan.list.starts[static_cast<unsigned char>(text[i])]) return i;
    }
    if (anchor >= text.size()) break;
    from = anchor + 1;
  }
  return limit;
}

size_t RedactionAt(const RedactList& list, std::string_view behind, std::string_view text,
                   size_t at) {
  if (!list.starts[static_cast<unsigned char>(text[at])]) return 0;
  for (const RedactPattern& pattern : list.patterns) {
    size_t local = 0;
    const size_t taken = MatchAt(text, at, pattern, local);
    if (taken == 0) continue;
    const char before = ByteBefore(behind, text, at);
    size_t size;
    const char after = DecodedAt(text, at + taken, size);
    if (pattern.verp) {
      // Inside another address: its "@" after it; "xpat=example.org@" is
      // the VERP form of another address.
      if (!IsAsciiAlnum(before) && size > 0 && after == '@') return local;
      continue;
    }
    if (JoinsLocalPart(before)) continue;
    if (size > 0) {
      if (IsDomainByte(after)) continue;
      // "pat@example.org.uk" is not "pat@example.org"; a full stop ending a
      // sentence is no part of it.
      size_t next_size;
      const char next = DecodedAt(text, at + taken + size, next_size);
      if (after == '.' && next_size > 0 && IsDomainByte(next)) continue;
    }
    return local;
  }
  return 0;
}

std::string Redacted(const RedactList& list, std::string_view text, int& count) {
  std::string out;
  size_t emitted = 0;
  if (list.patterns.empty()) return std::string(text);
  RedactScan scan{list, text};
  for (size_t i = NextRedactionStart(scan, 0, text.size()); i < text.size();
       i = NextRedactionStart(scan, i, text.size())) {
    size_t local = RedactionAt(list, {}, text, i);
    if (local == 0) {
      ++i;
      continue;
    }
    out.append(text, emitted, i - emitted);
    out += "redacted";
    i += local;
    emitted = i;
    ++count;
  }
  out.append(text, emitted, std::string_view::npos);
  return out;
}

namespace {

// The length of the RFC 2047 encoded word "=?CHARSET?E?TEXT?=" at
// text[at], 0 when none stands there.
size_t EncodedWordAt(std::string_view text, size_t at) {
  if (text.compare(at, 2, "=?") != 0) return 0;
  size_t charset_end = text.find('?', at + 2);
  if (charset_end == std::string_view::npos || charset_end == at + 2) return 0;
  if (charset_end + 2 >= text.size() || text[charset_end + 2] != '?') return 0;
  const char encoding = AsciiLower(text[charset_end + 1]);
  if (encoding != 'b' && encoding != 'q') return 0;
  size_t end = text.find("?=", charset_end + 3);
  if (end == std::string_view::npos) return 0;
  for (size_t i = at + 2; i < end; ++i) {
    if (static_cast<unsigned char>(text[i]) <= ' ') return 0;
  }
  return end + 2 - at;
}

bool IsFoldingBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// UTF-8 text as base64 encoded words of at most 75 characters, cut between
// characters, parted by `fold`.
std::string EncodedWords(const std::string& text, std::string_view fold) {
  constexpr size_t kBytesPerWord = 45;  // 60 base64 characters
  std::string out;
  for (size_t start = 0; start < text.size();) {
    size_t end = std::min(text.size(), start + kBytesPerWord);
    while (end < text.size() && end > start + 1 &&
           (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
      --end;
    }
    util::GCharPtr base64(
        g_base64_encode(reinterpret_cast<const guchar*>(text.data() + start), end - start));
    if (!out.empty()) out += fold;
    out += "=?UTF-8?B?";
    out += base64.get();
    out += "?=";
    start = end;
  }
  return out;
}

}  // namespace

std::string RedactedField(const RedactList& list, std::string_view field, int& count) {
  std::string plain = Redacted(list, field, count);
  if (list.patterns.empty() || plain.find("=?") == std::string::npos) return plain;
  const std::string_view fold = plain.find('\r') != std::string::npos ? "\r\n " : "\n ";
  std::string out;
  size_t emitted = 0;
  for (size_t i = 0; i < plain.size();) {
    size_t length = EncodedWordAt(plain, i);
    if (length == 0) {
      ++i;
      continue;
    }
    // A run of encoded words parted by blanks only: the blanks are no part
    // of the text, so an address may run from one word into the next.
    const size_t start = i;
    size_t end = i + length;
    for (;;) {
      size_t next = end;
      while (next < plain.size() && IsFoldingBlank(plain[next])) ++next;
      size_t more = next < plain.size() ? EncodedWordAt(plain, next) : 0;
      if (more == 0) break;
      end = next + more;
    }
    util::EnsureGMime();
    const std::string run(plain, start, end - start);
    const std::string decoded =
        util::TakeGString(g_mime_utils_header_decode_text(nullptr, run.c_str()));
    int found = 0;
    const std::string redacted = Redacted(list, decoded, found);
    if (found > 0) {
      out.append(plain, emitted, start - emitted);
      out += EncodedWords(redacted, fold);
      emitted = end;
      count += found;
    }
    i = end;
  }
  out.append(plain, emitted, std::string::npos);
  return out;
}

}  // namespace output
