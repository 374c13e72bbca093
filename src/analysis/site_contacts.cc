/*
 * Finds whom to write to about an advertised site: the contact for its hosting and the one for its
 * domain's registrar. Hosting contacts come from the contacts table first, then from those looked
 * up for the host's address, and a contact is taken only when AddressLineHolds accepts its length.
 * SiteLabel needs HostingContact's result to show the address.
 */
#include "analysis/site_contacts.h"

namespace analysis {
namespace {

constexpr std::string_view kFromTable = "from the contacts table";

std::string_view TableContact(const AbuseContacts* table, const AdvertisedSite& site,
                              const SiteContact& found) {
  if (table == nullptr) return {};
  std::string_view contact;
  // The full host is tried before the site name, so an entry for the host itself wins; the address
  // comes last.
  if (!site.numeric) contact = AbuseContactForName(*table, site.host);
  if (contact.empty() && !site.numeric) contact = AbuseContactForName(*table, site.name);
  if (contact.empty() && found.host_address_known) {
    contact = AbuseContactForAddress(*table, found.host_address);
  }
  return contact;
}

}  // namespace

SiteContact HostingContact(const AddressRules& rules, const AdvertisedSite& site) {
  SiteContact found;
  if (site.numeric) {
    found.host_address = site.address;
    found.host_address_known = true;
  } else if (rules.hosts != nullptr) {
    for (const LookedUpHost& host : *rules.hosts) {
      if (host.host != site.host) continue;
      found.host_address = host.address;
      found.host_address_known = true;
      break;
    }
  }
  if (std::string_view contact = TableContact(rules.contacts, site, found); !contact.empty()) {
    if (AddressLineHolds(rules, contact.size())) {
      found.address = contact;
      found.source = kFromTable;
    }
    // A table contact that does not fit is not replaced by a looked-up one; the host address is
    // still returned.
    return found;
  }
  if (!found.host_address_known) return found;
  const LookedUpContact* contact = FindLookedUpContact(rules, found.host_address);
  if (contact != nullptr && AddressLineHolds(rules, contact->contact.size())) {
    found.address = contact->contact;
    found.source = "from " + contact->source;
  }
  return found;
}

std::string SiteLabel(const AdvertisedSite& site, const SiteContact& hosting) {
  if (site.numeric) return site.name;
  std::string label = site.name + " (" + site.host;
  if (hosting.host_address_known) {
    label += ' ';
    label += FormatIpAddress(hosting.host_address).view();
  }
  return label + ")";
}

SiteContact RegistrarContact(const AddressRules& rules, const AdvertisedSite& site) {
  SiteContact found;
  if (site.numeric || rules.registrars == nullptr) return found;
  for (const LookedUpRegistrar& registrar : *rules.registrars) {
    if (registrar.domain != site.name) continue;
    if (!AddressLineHolds(rules, registrar.contact.size())) break;
    found.address = registrar.contact;
    found.source = "from " + registrar.source;
    break;
  }
  return found;
}

}  // namespace analysis
