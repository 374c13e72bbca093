#include "analysis/advertised_sites.h"

#include <unordered_set>

#include "analysis/registrable_domain.h"

namespace analysis {

std::vector<AdvertisedSite> SitesOfLinks(const LinkList& links) {
  std::vector<AdvertisedSite> sites;
  std::unordered_set<std::string> names;
  for (const FoundLink& link : links.links) {
    if (link.mail) continue;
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
    if (!names.insert(site.name).second) continue;
    site.host = link.host;
    site.url = link.text;
    sites.push_back(std::move(site));
  }
  return sites;
}

std::vector<AdvertisedSite> KeepAdvertisedSites(
    std::vector<AdvertisedSite> sites, const std::function<bool(std::string_view name)>& skip,
    int limit) {
  std::vector<AdvertisedSite> kept;
  for (AdvertisedSite& site : sites) {
    if (static_cast<int>(kept.size()) >= limit) break;
    if (skip && skip(site.name)) continue;
    kept.push_back(std::move(site));
  }
  return kept;
}

std::vector<AdvertisedSite> SelectAdvertisedSites(
    const LinkList& links, const std::function<bool(std::string_view name)>& skip, int limit) {
  return KeepAdvertisedSites(SitesOfLinks(links), skip, limit);
}

}  // namespace analysis
