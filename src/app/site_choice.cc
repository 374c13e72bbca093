/*
 * Turns one spam copy into a list of sites in two steps joined by a SiteFinder: reading fills it
 * with the copy's links and first sites, and screening then filters those by name. Screening takes
 * the finder by reference because it may have to search the remaining links when a name is
 * dropped. The finder comes from the reader ahead if the run has one, otherwise from a direct
 * read; FindAdvertisedSites first tries the sites handed over earlier.
 */
#include "app/site_choice.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "analysis/body_links.h"
#include "analysis/excluded_names.h"
#include "analysis/registrable_domain.h"
#include "app/copy_walk.h"
#include "app/sites_ahead.h"

namespace app {
namespace {

// The registrable domain of the address in `mailbox` ("Pat <pat@x.example>").
std::string DomainOfMailbox(std::string_view mailbox) {
  size_t at = mailbox.rfind('@');
  if (at == std::string_view::npos) return {};
  std::string_view host = mailbox.substr(at + 1);
  if (host.ends_with(">")) host.remove_suffix(1);
  util::ShortText domain;
  return analysis::RegistrableDomain(host, domain) ? std::string(domain.view()) : std::string();
}

}  // namespace

bool IsReportersDomain(const settings::MailSettings& mail, std::string_view name) {
  if (!mail.Reporter.empty() && DomainOfMailbox(mail.Reporter) == name) return true;
  // The comparison is exact, so `name` must be spelled as RegistrableDomain spells it; an entry
  // without '@' gives an empty domain and matches no real name.
  for (const std::string& address : mail.Redact) {
    if (DomainOfMailbox(address) == name) return true;
  }
  return false;
}

analysis::SiteFinder ReadAdvertisedSites(const input::SpamCopyRef& source, int limit) {
  analysis::LinkList links;
  analysis::ReadRangeLinks(source.path, source.begin, source.end, links);
  // The finder takes over the links, so `links` must not be used after this.
  analysis::SiteFinder sites(std::move(links));
  analysis::FindSites(sites, static_cast<size_t>(limit));
  return sites;
}

std::vector<analysis::AdvertisedSite> ScreenAdvertisedSites(RunContext& run,
                                                            analysis::SiteFinder& sites) {
  const settings::MailSettings& mail = run.settings.Mail;
  return analysis::KeepAdvertisedSites(
      sites,
      [&run, &mail](std::string_view name) {
        return analysis::IsExcludedName(run.excluded, name) || IsReportersDomain(mail, name);
      },
      mail.SiteLimit);
}

std::vector<analysis::AdvertisedSite> ChooseAdvertisedSites(RunContext& run,
                                                            const input::SpamCopyRef& source) {
  analysis::SiteFinder sites = run.sites_ahead != nullptr
                                   ? run.sites_ahead->Take(source)
                                   : ReadAdvertisedSites(source, run.settings.Mail.SiteLimit);
  return ScreenAdvertisedSites(run, sites);
}

}  // namespace app

namespace app {

analysis::SiteFinder FindAdvertisedSites(RunContext& run, const input::SpamCopyRef& source) {
  // Asked before the reader ahead, so that a copy with handed sites is not read again.
  if (std::optional<analysis::SiteFinder> handed = TakeHandedSites(run, source))
    return std::move(*handed);
  return run.sites_ahead != nullptr ? run.sites_ahead->Take(source)
                                    : ReadAdvertisedSites(source, run.settings.Mail.SiteLimit);
}

std::vector<analysis::AdvertisedSite> ScreenSitesUpTo(
    RunContext& run, analysis::SiteFinder& sites, int limit,
    const std::function<bool(std::string_view name)>& pass_over) {
  const settings::MailSettings& mail = run.settings.Mail;
  return analysis::KeepAdvertisedSites(
      sites,
      [&run, &mail, &pass_over](std::string_view name) {
        if (analysis::IsExcludedName(run.excluded, name) || IsReportersDomain(mail, name))
          return true;
        // An empty `pass_over` tests false and drops nothing; the earlier return keeps it from
        // seeing names already refused.
        return pass_over && pass_over(name);
      },
      limit);
}

}  // namespace app
