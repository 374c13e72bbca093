#include "output/redaction.h"

#include <algorithm>
#include <cstring>

#include "util/ascii.h"

namespace output {
namespace {

using util::AsciiLower;
using util::IsAsciiAlnum;

// A byte that may continue a local part: a listed address preceded by one is
// the tail of some other address.
bool IsLocalPartByte(char c) {
  return IsAsciiAlnum(c) || (c != '\0' && std::strchr("!#$%&'*+-/=?^_`{|}~.", c) != nullptr);
}

bool IsDomainByte(char c) { return IsAsciiAlnum(c) || c == '-' || c == '_'; }

// The byte `n` places before text[at] (1: the one right before); '\n' where
// nothing is known.
char ByteBefore(std::string_view behind, std::string_view text, size_t at, size_t n) {
  if (n <= at) return text[at - n];
  size_t back = n - at;
  return back <= behind.size() ? behind[behind.size() - back] : '\n';
}

// "i=" or "header.i=" right before text[at]: a DKIM signer's identity.
bool AfterDkimIdentity(std::string_view behind, std::string_view text, size_t at) {
  if (ByteBefore(behind, text, at, 1) != '=' || AsciiLower(ByteBefore(behind, text, at, 2)) != 'i') {
    return false;
  }
  char third = ByteBefore(behind, text, at, 3);
  return third == '.' || !IsLocalPartByte(third);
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
    list.longest = std::max(list.longest, lower.size());
  }
  return list;
}

size_t RedactionAt(const RedactList& list, std::string_view behind, std::string_view text,
                   size_t at) {
  const char before = ByteBefore(behind, text, at, 1);
  const char first = AsciiLower(text[at]);
  for (size_t k = 0; k < list.patterns.size(); ++k) {
    const RedactPattern& pattern = list.patterns[k];
    const std::string& lower = pattern.lower;
    if (lower[0] != first || at + lower.size() > text.size()) continue;
    bool same = true;
    for (size_t j = 1; j < lower.size() && same; ++j) same = AsciiLower(text[at + j]) == lower[j];
    if (!same) continue;
    const size_t after = at + lower.size();
    if (pattern.verp) {
      // Inside another address: a local part before it, its "@" after it.
      if (IsLocalPartByte(before) && after < text.size() && text[after] == '@') return k;
      continue;
    }
    if (IsLocalPartByte(before) && !AfterDkimIdentity(behind, text, at)) continue;
    if (after < text.size()) {
      if (IsDomainByte(text[after])) continue;
      // "pat@example.org.uk" is not "pat@example.org"; a full stop ending a
      // sentence is no part of it.
      if (text[after] == '.' && after + 1 < text.size() && IsDomainByte(text[after + 1])) continue;
    }
    return k;
  }
  return kNoRedaction;
}

std::string Redacted(const RedactList& list, std::string_view text, int& count) {
  std::string out;
  size_t emitted = 0;
  for (size_t i = 0; i < text.size();) {
    size_t k = list.patterns.empty() ? kNoRedaction : RedactionAt(list, {}, text, i);
    if (k == kNoRedaction) {
      ++i;
      continue;
    }
    out.append(text, emitted, i - emitted);
    out += "redacted";
    i += list.patterns[k].local_length;
    emitted = i;
    ++count;
  }
  out.append(text, emitted, std::string_view::npos);
  return out;
}

}  // namespace output
