// "Report format: ARF": a copy's complaint written as a feedback report
// (RFC 5965) instead of the plain form.
#pragma once

#include <string_view>

#include "analysis/complaint_kinds.h"
#include "app/run_context.h"
#include "app/spam_copy.h"

namespace app {

// Writes the kind's report to `path`; the copy's targets hold the address
// line as the plain form has it.
void WriteFeedbackReport(RunContext& run, const CopyState& copy, analysis::ComplaintKind kind,
                         std::string_view path);

}  // namespace app
