// Where an advertised site's complaints go: the network hosting it and,
// asked for, the registrar of its name. Never a guess at the advertised
// domain itself: the spammer owns it, and a complaint there would confirm
// the reporter's address.
#pragma once

#include <string>

#include "analysis/address_selection.h"
#include "analysis/advertised_sites.h"

namespace analysis {

struct SiteContact {
  std::string address;  // empty: no contact
  // "from the contacts table", "from RDAP SERVER" or "from ZONE"; empty
  // with no contact.
  std::string source;
  // The host's address the network's contact belongs to: a numeric site's
  // own, or the looked-up first public address of its host.
  IpAddress host_address;
  bool host_address_known = false;
};

// The hosting network's contact: the contacts table by host, domain, then
// the host's address; else the looked-up contact of the host's address. A
// contact too long for a whole address line is none.
SiteContact HostingContact(const AddressRules& rules, const AdvertisedSite& site);

// How a site is named to the user: "DOMAIN (HOST ADDRESS)" with the
// address its hosting contact was found for, "DOMAIN (HOST)" without one,
// or a numeric host alone.
std::string SiteLabel(const AdvertisedSite& site, const SiteContact& hosting);

// The registrar's contact of a named site ("Report registrars"); none for a
// numeric one, or one too long for a whole address line.
SiteContact RegistrarContact(const AddressRules& rules, const AdvertisedSite& site);

}  // namespace analysis
