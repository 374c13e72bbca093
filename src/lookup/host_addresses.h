// The addresses of advertised host names, whose networks' abuse desks are
// then looked up. Not kept between runs: DNS keeps its own answers.
#pragma once

#include <string>
#include <vector>

#include "analysis/ip_address.h"
#include "lookup/resolver.h"

namespace lookup {

struct HostAddress {
  bool found = false;  // false: no public address, or no answer
  analysis::IpAddress address;
  bool failed = false;  // no answer: the name's lookup failed, or lookups are off
};

// The first public address of each host in `hosts` (A before AAAA; an
// IPv4-mapped IPv6 address counts as IPv4), one result per host, in order;
// duplicates are asked once. Asked through the loop with the context's
// options (DNS server, limits). A name whose answer failed (SERVFAIL,
// REFUSED, damaged) fails alone; a DNS server that answers nothing turns
// the context's lookups off and the hosts not yet asked get nothing.
std::vector<HostAddress> FirstPublicAddresses(const std::vector<std::string>& hosts,
                                              Context& context);

// Of a DNS answer's addresses, the first public IPv4 one, else the first
// public IPv6 one.
HostAddress FirstPublicAddress(const std::vector<analysis::IpAddress>& addresses);

}  // namespace lookup
