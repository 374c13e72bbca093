/*
 * Decides which of a copy's advertised sites are walked for complaints and which are passed over
 * because the looked-up facts show an old registration or a brand registrar. The facts are found
 * by binary search in run.looked_up_domains, so SortLookedUpDomains has to run after the last
 * domain is added and before the first search. ChooseWalkSites screens the sites with that test,
 * then merges chosen and passed-over ones into a single list.
 */
#include "app/site_standing.h"

#include <algorithm>

#include "app/site_choice.h"
#include "lookup/brand_registrars.h"
#include "util/calendar.h"

namespace app {
namespace {

int DigitsValue(std::string_view text) {
  int value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  return value;
}

bool DomainBefore(const RunContext::LookedUpDomain& a, std::string_view b) { return a.domain < b; }

}  // namespace

void SortLookedUpDomains(RunContext& run) {
  // Stable, so of two entries for one domain the one added first stays in front, and that is the
  // one lower_bound finds.
  std::stable_sort(run.looked_up_domains.begin(), run.looked_up_domains.end(),
                   [](const auto& a, const auto& b) { return a.domain < b.domain; });
}

const lookup::DomainFacts* DomainFactsOf(const RunContext& run, std::string_view domain) {
  const auto& domains = run.looked_up_domains;
  auto at = std::lower_bound(domains.begin(), domains.end(), domain, DomainBefore);
  // lower_bound gives the first domain not less than the one sought, which may be a different one,
  // hence the equality test. The pointer leads into the run's own list: adding or sorting entries
  // can make it stale.
  return at != domains.end() && at->domain == domain ? &at->facts : nullptr;
}

bool IsRealOrganisations(const RunContext& run, const lookup::DomainFacts& facts) {
  if (!facts.registrar_id.empty() && lookup::IsBrandRegistrar(facts.registrar_id)) return true;
  // The date is YYYY-MM-DD from 1900 to 2099, as the answer's reader keeps it.
  if (facts.registered.size() != 10) return false;
  std::string_view date = facts.registered;
  int32_t day = util::DayNumber(DigitsValue(date.substr(0, 4)), DigitsValue(date.substr(5, 2)),
                                DigitsValue(date.substr(8, 2)));
  // Strictly more than the limit: with a limit of 365, a domain registered 365 days before the run
  // fails and one of 366 days passes. A later date gives a negative difference.
  return run.start_day - day > run.settings.Mail.SiteAgeLimit;
}

std::string RegistrationText(const lookup::DomainFacts& facts) {
  std::string text = "registered ";
  text += facts.registered.empty() ? std::string("on an unknown date") : facts.registered;
  text += " through ";
  if (!facts.registrar_name.empty()) {
    text += facts.registrar_name;
  } else if (!facts.registrar_id.empty()) {
    text += "IANA Registrar ID " + facts.registrar_id;
  } else {
    text += "an unknown registrar";
  }
  return text;
}

std::string NotReportedLine(std::string_view domain, const lookup::DomainFacts& facts) {
  std::string line = "Not reported: ";
  line += domain;
  line += " (";
  line += RegistrationText(facts);
  line += ")";
  return line;
}

std::vector<WalkSite> ChooseWalkSites(RunContext& run, const input::SpamCopyRef& source) {
  const int limit = run.settings.Mail.SiteLimit;
  analysis::SiteFinder finder = FindAdvertisedSites(run, source);
  std::vector<std::string> passed_over;
  auto choose = [&run, &finder, &passed_over, limit] {
    // The screening can run twice, and names left from the first round would upset the merge
    // below.
    passed_over.clear();
    return ScreenSitesUpTo(run, finder, limit, [&run, &passed_over](std::string_view name) {
      const lookup::DomainFacts* facts = DomainFactsOf(run, name);
      if (facts == nullptr || !IsRealOrganisations(run, *facts)) return false;
      passed_over.emplace_back(name);
      return true;
    });
  };
  std::vector<analysis::AdvertisedSite> chosen = choose();
  if (static_cast<int>(chosen.size()) < limit && finder.links_dropped) {
    // Sites handed over without their links ran short: the copy's links
    // are read again for the rest.
    finder = ReadAdvertisedSites(source, limit);
    // The lambda holds the finder by reference, so this round screens the sites just read.
    chosen = choose();
  }
  // Both lists are in the order the finder found the sites: merged by it.
  std::vector<WalkSite> sites;
  // One cursor for each list, moved only on a match. If A, B, C were found, A and C chosen and B
  // passed over, the result is A, B with its facts, C; a found site in neither list is skipped.
  size_t next_chosen = 0, next_passed = 0;
  for (const analysis::AdvertisedSite& site : finder.found) {
    if (next_chosen < chosen.size() && chosen[next_chosen].name == site.name) {
      sites.push_back({chosen[next_chosen++], nullptr});
    } else if (next_passed < passed_over.size() && passed_over[next_passed] == site.name) {
      sites.push_back({site, DomainFactsOf(run, site.name)});
      ++next_passed;
    }
    if (next_chosen == chosen.size() && next_passed == passed_over.size()) break;
  }
  return sites;
}

}  // namespace app
