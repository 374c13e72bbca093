// The interactive review of complaint addresses (/M).
#pragma once

#include <string_view>

#include "analysis/complaint_kinds.h"
#include "analysis/header_set.h"
#include "analysis/received_field.h"

namespace output {

// First pass: confirm or replace the completed PathTarget.
void ReviewPathTarget(const analysis::HeaderSet& headers, analysis::ComplaintTargets& targets);

// Second pass: drop the scan's other targets and take up to one address per
// extra kind from the user instead.
void ReviewExtraTargets(const analysis::HeaderSet& headers, analysis::ComplaintTargets& targets,
                        analysis::KindSwitches& switches);

// "Mail origin": shows "Origin: ADDRESS (REVERSE NAME)" (below the copy's
// header lines when no other dialogue showed them), then "Contact " and
// `contact_source` when that is given, and, when the origin has an address
// to complain to, asks for it as for the other kinds.
void ReviewOrigin(const analysis::HeaderSet& headers, analysis::ComplaintTargets& targets,
                  const analysis::ReceivedHop& origin, bool show_summary,
                  std::string_view contact_source = {});

}  // namespace output
