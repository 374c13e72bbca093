// A site's domain that the registries say belongs to a real organisation:
// registered long before the run ("Site age limit: ") or held through a
// brand-protection registrar. A phish links to the brand it imitates far
// more often than to its own young domain; such a site gets no complaint
// of either kind, and says why.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "analysis/advertised_sites.h"
#include "app/run_context.h"
#include "input/mailbox.h"
#include "lookup/rdap_answer.h"

namespace app {

// Puts run.looked_up_domains in the order DomainFactsOf searches.
void SortLookedUpDomains(RunContext& run);
// What the registries said of `domain`; nullptr when nothing.
const lookup::DomainFacts* DomainFactsOf(const RunContext& run, std::string_view domain);

// Registered more than "Site age limit: " days before the run's date, or
// through a registrar of the brand-protection list. A date after the run's
// is no evidence of age.
bool IsRealOrganisations(const RunContext& run, const lookup::DomainFacts& facts);

// "registered DATE through REGISTRAR": DATE as YYYY-MM-DD or "on an unknown
// date"; REGISTRAR its name, else "IANA Registrar ID N", else "an unknown
// registrar".
std::string RegistrationText(const lookup::DomainFacts& facts);
// "Not reported: DOMAIN (" + RegistrationText + ")".
std::string NotReportedLine(std::string_view domain, const lookup::DomainFacts& facts);

// A site as the walk meets it: chosen, or passed over as a real
// organisation's (`not_reported` then points at what the registries said).
struct WalkSite {
  analysis::AdvertisedSite site;
  const lookup::DomainFacts* not_reported = nullptr;
};

// The copy's sites in order of first appearance: at most "Site limit: "
// chosen ones, and between them those passed over as real organisations',
// which take no place under the limit.
std::vector<WalkSite> ChooseWalkSites(RunContext& run, const input::SpamCopyRef& source);

}  // namespace app
