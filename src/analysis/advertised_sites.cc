/*
 * Reduces the links of a copy to distinct sites, keeping the first link seen for each.
 */
#include "analysis/advertised_sites.h"

#include "analysis/registrable_domain.h"

namespace analysis {

std::vector<AdvertisedSite> SelectAdvertisedSites(
    const LinkList& links, const std::function<bool(std::string_view name)>& skip, int limit) {
  std::vector<AdvertisedSite> sites;
  for (const FoundLink& link : links.links) {
    // Only kept sites count towards the limit; a limit of 0 gives none.
    if (static_cast<int>(sites.size()) >= limit) break;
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
    bool known = false;
    for (const AdvertisedSite& earlier : sites) known = known || earlier.name == site.name;
    if (known || (skip && skip(site.name))) continue;
    site.host = link.host;
    site.url = link.text;
    sites.push_back(std::move(site));
  }
  return sites;
}

}  // namespace analysis
