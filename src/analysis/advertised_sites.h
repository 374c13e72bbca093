// Which of the addresses a copy advertises get complaints: one per
// registrable domain (or per address, for a host given as one).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/ip_address.h"
#include "analysis/link_scanner.h"

namespace analysis {

struct AdvertisedSite {
  // The registrable domain by the ICANN section of the Public Suffix List,
  // or the address text ("192.0.2.1", "[2001:db8::1]") of a numeric host.
  std::string name;
  std::string host;  // the first host seen under it
  std::string url;   // the first address seen under it
  bool numeric = false;
  IpAddress address;  // when numeric
};

// The sites of the web addresses of `links` in order of first appearance,
// each once, at most `limit` of them. Skipped: mail addresses, addresses
// that are not public (private, loopback, documentation ...), hosts without
// a registrable domain, and every name `skip` is true for (BADNAME, the
// reporter's own domains), which sees the domain or the address text.
std::vector<AdvertisedSite> SelectAdvertisedSites(
    const LinkList& links, const std::function<bool(std::string_view name)>& skip, int limit);

}  // namespace analysis
