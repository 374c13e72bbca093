#include "analysis/advertised_sites.h"

#include <utility>

#include "analysis/registrable_domain.h"

namespace analysis {

SiteFinder::SiteFinder(LinkList&& read) : links(std::move(read.links)) {}

void FindSites(SiteFinder& finder, size_t count) {
  while (finder.found.size() < count && finder.next_link < finder.links.size()) {
    const FoundLink& link = finder.links[finder.next_link++];
    // Only what the copy links to is its own: a host it names in text or
    // a picture it loads may be anyone's.
    if (link.mail || link.role != LinkRole::kLink) continue;
    AdvertisedSite site;
    if (link.numeric) {
      if (!IsPublicAddress(link.address)) continue;
      site.name = link.host;
      site.numeric = true;
      site.address = link.address;
    } else {
      util::ShortText domain;
      if (!IcannRegistrableDomain(link.host, domain)) continue;
      site.name = domain.view();
    }
    if (!finder.names.insert(site.name).second) continue;
    site.host = link.host;
    site.url = link.text;
    finder.found.push_back(std::move(site));
  }
}

void DropLinks(SiteFinder& finder) {
  finder.links_dropped = finder.links_dropped || finder.next_link < finder.links.size();
  std::vector<FoundLink>().swap(finder.links);
  std::unordered_set<std::string>().swap(finder.names);
  finder.next_link = 0;
}

std::vector<AdvertisedSite> KeepAdvertisedSites(
    SiteFinder& finder, const std::function<bool(std::string_view name)>& skip, int limit) {
  std::vector<AdvertisedSite> kept;
  for (size_t i = 0; static_cast<int>(kept.size()) < limit; ++i) {
    // Sites are found only as far as the ones skipped leave places free.
    if (i == finder.found.size()) FindSites(finder, i + static_cast<size_t>(limit) - kept.size());
    if (i == finder.found.size()) break;
    if (skip && skip(finder.found[i].name)) continue;
    kept.push_back(finder.found[i]);
  }
  return kept;
}

}  // namespace analysis
