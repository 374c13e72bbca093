/*
 * Tests an address against a fixed table of prefixes and reports it public when no entry contains
 * it.
 */
#include "lookup/public_address.h"

#include <string_view>

namespace lookup {
namespace {

// Each entry must be text that ParseIpPrefix accepts: one that fails to parse is passed over and
// excludes nothing.
constexpr std::string_view kNotPublic[] = {
    "0.0.0.0/8",       "10.0.0.0/8",     "100.64.0.0/10",   "127.0.0.0/8",
    "169.254.0.0/16",  "172.16.0.0/12",  "192.0.0.0/24",    "192.0.2.0/24",
    "192.168.0.0/16",  "198.18.0.0/15",  "198.51.100.0/24", "203.0.113.0/24",
    "224.0.0.0/4",     "240.0.0.0/4",    "::/127",          "100::/64",
    "2001:db8::/32",   "fc00::/7",       "fe80::/10",       "ff00::/8",
};

}  // namespace

bool IsPublicAddress(const analysis::IpAddress& address) {
  for (std::string_view text : kNotPublic) {
    analysis::IpPrefix prefix;
    if (analysis::ParseIpPrefix(text, prefix) && analysis::PrefixContains(prefix, address)) return false;
  }
  return true;
}

}  // namespace lookup
