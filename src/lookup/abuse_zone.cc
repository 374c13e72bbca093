/*
 * Turns an address into the DNS name to query in a zone, and picks one contact out of TXT record
 * strings; neither function does the lookup itself.
 */
#include "lookup/abuse_zone.h"

#include "lookup/contact_address.h"

namespace lookup {

std::string ZoneQueryName(const analysis::IpAddress& address, std::string_view zone) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name;
  if (address.IsV4()) {
    // The IPv4 octets are the last four of the 16 bytes, read backwards.
    for (int i = 15; i >= 12; --i) name += std::to_string(address.bytes[i]) + ".";
  } else {
    for (int i = 15; i >= 0; --i) {
      // Low nibble first, as the whole address is reversed: 0x2a gives "a.2.".
      name += kHex[address.bytes[i] & 0xf];
      name += '.';
      name += kHex[address.bytes[i] >> 4];
      name += '.';
    }
  }
  while (zone.starts_with(".")) zone.remove_prefix(1);
  name += zone;
  return name;
}

std::string ContactFromTxt(const std::vector<std::string>& records, const ContactFilter& allowed) {
  for (const std::string& record : records) {
    std::string_view rest = record;
    while (true) {
      size_t comma = rest.find(',');
      std::string_view item = rest.substr(0, comma);
      size_t start = item.find_first_not_of(" \t");
      size_t end = item.find_last_not_of(" \t");
      // A blank item has no start, and substr(npos) would throw.
      item = start == std::string_view::npos ? std::string_view()
                                             : item.substr(start, end - start + 1);
      std::string_view usable = UsableContact(item);
      if (!usable.empty() && (!allowed || allowed(usable))) return std::string(usable);
      // Must precede the remove_prefix: npos + 1 wraps to 0 and would loop forever.
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return {};
}

}  // namespace lookup
