// "Advertised sites": which sites a copy advertises that may get complaints,
// as the run's settings choose them.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "analysis/advertised_sites.h"
#include "app/run_context.h"
#include "input/mailbox.h"

namespace app {

// The copy's advertised sites in order of first appearance, at most "Site
// limit: " of them; skipped are names BADNAME refuses and the domains of
// the reporter's own addresses ("Reporter: ", "Redact: "). A copy that
// cannot be read advertises nothing (the walk reports it). Read by the
// run's reader ahead while a pass has one.
std::vector<analysis::AdvertisedSite> ChooseAdvertisedSites(RunContext& run,
                                                            const input::SpamCopyRef& source);

// The two steps of it. Reading needs nothing of the run but the limit, so
// another thread may do it: the copy's links, read through a descriptor of
// its own (never `source.fd`), and its first `limit` sites. Screening reads
// BADNAME, which a run reads again when it changes, and finds more sites
// when it skips some.
analysis::SiteFinder ReadAdvertisedSites(const input::SpamCopyRef& source, int limit);
std::vector<analysis::AdvertisedSite> ScreenAdvertisedSites(RunContext& run,
                                                            analysis::SiteFinder& sites);

// Whether `name`, a registrable domain, is that of the address of
// "Reporter: " or of one of "Redact: ": the reporter's own, which never
// gets a complaint.
bool IsReportersDomain(const settings::MailSettings& mail, std::string_view name);

// The copy's sites before screening, read ahead or now, as
// ChooseAdvertisedSites starts from them.
analysis::SiteFinder FindAdvertisedSites(RunContext& run, const input::SpamCopyRef& source);
// The first `limit` sites that the run's screening keeps and `pass_over`
// (when given) does not; `pass_over` sees each site the screening keeps, in
// order, and a site passed over takes no place under the limit.
std::vector<analysis::AdvertisedSite> ScreenSitesUpTo(
    RunContext& run, analysis::SiteFinder& sites, int limit,
    const std::function<bool(std::string_view name)>& pass_over);

}  // namespace app
