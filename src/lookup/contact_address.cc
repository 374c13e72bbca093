/*
 * Judges an abuse address by its text alone, with nothing looked up; the first test that fails
 * refuses it.
 */
#include "lookup/contact_address.h"

#include "util/ascii.h"

namespace lookup {
namespace {

bool ContainsNoCase(std::string_view text, std::string_view part) {
  // Adding on the left avoids an unsigned underflow: a text shorter than `part` gets no round and
  // so false.
  for (size_t i = 0; i + part.size() <= text.size(); ++i) {
    if (util::StartsWithNoCase(text.substr(i), part)) return true;
  }
  return false;
}

}  // namespace

bool IsUsableContact(std::string_view address) {
  if (address.empty() || address.size() > 254) return false;
  for (char c : address) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte <= 32 || byte == 127) return false;
  }
  size_t at = address.find('@');
  if (at == std::string_view::npos || at == 0 || address.find('@', at + 1) != std::string_view::npos) {
    return false;
  }
  std::string_view domain = address.substr(at + 1);
  size_t dot = domain.find('.');
  // An empty domain, as in "a@", has no dot and is refused before back() needs a character; "a@.c"
  // and "a@b." fail too.
  if (dot == std::string_view::npos || dot == 0 || domain.back() == '.') return false;
  for (std::string_view placeholder : {"redacted", "not disclosed", "please query"}) {
    if (ContainsNoCase(address, placeholder)) return false;
  }
  return !util::EqualsNoCase(address, "removed@lacnic.net") &&
         !util::EqualsNoCase(address, "no-email@apnic.net");
}

}  // namespace lookup
