// "Advertised sites": which sites a copy advertises that may get complaints,
// as the run's settings choose them.
#pragma once

#include <vector>

#include "analysis/advertised_sites.h"
#include "app/run_context.h"
#include "input/mailbox.h"

namespace app {

// The copy's advertised sites in order of first appearance, at most "Site
// limit: " of them; skipped are names BADNAME refuses and the domains of
// the reporter's own addresses ("Reporter: ", "Redact: "). A copy that
// cannot be read advertises nothing (the walk reports it).
std::vector<analysis::AdvertisedSite> ChooseAdvertisedSites(RunContext& run,
                                                            const input::SpamCopyRef& source);

// The two steps of it. Reading needs nothing of the run, so another thread
// may do it: every site of the copy before screening, read through a
// descriptor of its own (never `source.fd`). Screening reads BADNAME, which
// a run reads again when it changes.
std::vector<analysis::AdvertisedSite> ReadAdvertisedSites(const input::SpamCopyRef& source);
std::vector<analysis::AdvertisedSite> ScreenAdvertisedSites(
    RunContext& run, std::vector<analysis::AdvertisedSite> sites);

}  // namespace app
