// An abuse-contact DNS zone: TXT records under the reversed address.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "analysis/ip_address.h"
#include "lookup/rdap_answer.h"

namespace lookup {

// The name to ask: the reversed IPv4 octets, or the 32 reversed nibbles of
// an IPv6 address, then "." and the zone ("4.3.2.1.abuse.example").
std::string ZoneQueryName(const analysis::IpAddress& address, std::string_view zone);

// The contact in TXT records, each given as its strings joined: every
// record split at commas, blanks around an item dropped; the first usable
// address. Empty when there is none.
std::string ContactFromTxt(const std::vector<std::string>& records,
                           const ContactFilter& allowed = {});

}  // namespace lookup
