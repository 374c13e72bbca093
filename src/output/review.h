// The interactive review of complaint addresses (/M).
#pragma once

#include "analysis/complaint_kinds.h"
#include "analysis/header_set.h"

namespace output {

// First pass: confirm or replace the completed PathTarget.
void ReviewPathTarget(const analysis::HeaderSet& headers, analysis::ComplaintTargets& targets);

// Second pass: drop the scan's other targets and take up to one address per
// extra kind from the user instead.
void ReviewExtraTargets(const analysis::HeaderSet& headers, analysis::ComplaintTargets& targets,
                        analysis::KindSwitches& switches);

}  // namespace output
