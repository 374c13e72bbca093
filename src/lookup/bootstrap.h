// The RDAP service registry (RFC 9224): which registry's service answers
// for an address or a domain.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "analysis/ip_address.h"

namespace lookup {

struct AddressService {
  analysis::IpPrefix prefix;
  std::string base;  // the service URL chosen for it, ending in "/"
};

struct DomainService {
  std::string suffix;  // lower case, no dots at the ends ("com", "co.uk")
  std::string base;
};

struct Bootstrap {
  std::vector<AddressService> addresses;  // IPv4 and IPv6 together
  std::vector<DomainService> domains;
};

// Which of the three registry files a text is.
enum class BootstrapFile { kIpv4, kIpv6, kDns };

// Adds the services of one registry file to `bootstrap`. False when the text
// is not such a file (nothing is added then). Of a service's URLs an https
// one is taken before an http one; others are never used.
bool ReadBootstrapFile(std::string_view text, BootstrapFile file, Bootstrap& bootstrap);

// The base URL for an address: the service of the longest prefix holding
// it; empty when none does. `prefix`, when given, is set to that prefix.
std::string ServiceForAddress(const Bootstrap& bootstrap, const analysis::IpAddress& address,
                              analysis::IpPrefix* prefix = nullptr);

// The base URL for a domain name: the longest suffix that ends it at a label
// boundary (letter case ignored); empty when none does.
std::string ServiceForDomain(const Bootstrap& bootstrap, std::string_view domain);

}  // namespace lookup
