// Which of the addresses a copy advertises get complaints: one per
// registrable domain (or per address, for a host given as one).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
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

// A copy's sites, found from its links only as far as they are wanted:
// finding a host's registrable domain in the suffix list costs more than
// the rest of choosing, and a copy may hold thousands of links.
struct SiteFinder {
  SiteFinder() = default;
  explicit SiteFinder(LinkList&& read);  // keeps the links, not their index
  std::vector<FoundLink> links;
  size_t next_link = 0;                   // the first link not read yet
  std::vector<AdvertisedSite> found;      // in order of first appearance, each once
  std::unordered_set<std::string> names;  // of `found`
  // The links were let go with some unread (DropLinks): a site beyond
  // `found` needs the copy's links read again.
  bool links_dropped = false;
};

// Lets go of the links (and the names) once `found` holds the sites wanted,
// so that only the sites are kept.
void DropLinks(SiteFinder& finder);

// Reads links until `found` holds `count` sites or no link is left.
// Skipped: mail addresses, what is no link (a host named in text, a
// picture's or a frame's source), addresses that are not public (private,
// loopback, documentation ...) and hosts without a registrable domain.
void FindSites(SiteFinder& finder, size_t count);

// The first `limit` sites of the copy that `skip` is false for; `skip`
// (BADNAME, the reporter's own domains) sees the domain or the address
// text. Finds more sites when it skips some.
std::vector<AdvertisedSite> KeepAdvertisedSites(
    SiteFinder& finder, const std::function<bool(std::string_view name)>& skip, int limit);

}  // namespace analysis
