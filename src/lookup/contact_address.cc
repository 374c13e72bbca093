/*
 * Decides whether a contact text is usable as a mail address. UsableContact drops a leading
 * "mailto:" and passes the rest to IsUsableContact, which checks length, the single "@", the two
 * sides of it and last the placeholder texts. No state is kept, and the result is a view into the
 * caller's text, which therefore has to outlive it.
 */
#include "lookup/contact_address.h"

#include "analysis/excluded_names.h"
#include "util/ascii.h"

namespace lookup {
namespace {

constexpr size_t kMaxAddressLength = 254;

bool ContainsNoCase(std::string_view text, std::string_view part) {
  // Adding on the left keeps the unsigned sizes from wrapping below zero when `part` is longer
  // than `text`; the loop then does not run.
  for (size_t i = 0; i + part.size() <= text.size(); ++i) {
    if (util::StartsWithNoCase(text.substr(i), part)) return true;
  }
  return false;
}

bool IsLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Dot-separated parts none of which is empty.
bool HasEmptyPart(std::string_view text) {
  return text.empty() || text.front() == '.' || text.back() == '.' ||
         text.find("..") != std::string_view::npos;
}

bool IsPlainLocalPart(std::string_view local) {
  // HasEmptyPart comes first because it rejects an empty text, as in "@example.org", on which
  // front() would be undefined.
  if (HasEmptyPart(local) || local.front() == '-') return false;
  for (char c : local) {
    if (!IsLetterOrDigit(c) && c != '.' && c != '_' && c != '+' && c != '-' && c != '=')
      return false;
  }
  return true;
}

}  // namespace

bool IsUsableContact(std::string_view address) {
  if (address.size() > kMaxAddressLength) return false;
  size_t at = address.find('@');
  if (at == std::string_view::npos || address.find('@', at + 1) != std::string_view::npos)
    return false;
  std::string_view domain = address.substr(at + 1);
  if (!IsPlainLocalPart(address.substr(0, at)) || HasEmptyPart(domain) ||
      domain.find('.') == std::string_view::npos || !analysis::IsHostName(domain)) {
    return false;
  }
  for (std::string_view placeholder : {"redacted", "not disclosed", "please query"}) {
    if (ContainsNoCase(address, placeholder)) return false;
  }
  return !util::EqualsNoCase(address, "removed@lacnic.net") &&
         !util::EqualsNoCase(address, "no-email@apnic.net");
}

std::string_view UsableContact(std::string_view text) {
  if (util::StartsWithNoCase(text, "mailto:")) text.remove_prefix(7);
  return IsUsableContact(text) ? text : std::string_view();
}

}  // namespace lookup
