// Everything the run does for one spam copy.
#pragma once

#include <string_view>

#include "analysis/header_set.h"
#include "app/run_context.h"
#include "output/complaint_files.h"

namespace app {

// The values of one spam copy, made afresh for each.
struct CopyState {
  analysis::HeaderSet headers;
  analysis::ComplaintTargets targets;
  output::ComplaintFiles complaints;
};

void ProcessSpamCopy(RunContext& run, std::string_view path);

}  // namespace app
