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
// each once. Skipped: mail addresses, addresses that are not public
// (private, loopback, documentation ...) and hosts without a registrable
// domain.
std::vector<AdvertisedSite> SitesOfLinks(const LinkList& links);

// The first `limit` of `sites` that `skip` is false for; `skip` (BADNAME,
// the reporter's own domains) sees the domain or the address text. Apart
// from SitesOfLinks because that part reads only the copy, and this one
// reads the run's lists.
std::vector<AdvertisedSite> KeepAdvertisedSites(
    std::vector<AdvertisedSite> sites, const std::function<bool(std::string_view name)>& skip,
    int limit);

// Both in one.
std::vector<AdvertisedSite> SelectAdvertisedSites(
    const LinkList& links, const std::function<bool(std::string_view name)>& skip, int limit);

}  // namespace analysis
