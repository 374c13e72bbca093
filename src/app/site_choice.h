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

}  // namespace app
