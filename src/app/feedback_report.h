// "Report format: ARF": a copy's complaints written as feedback reports
// (RFC 5965) instead of the plain form.
#pragma once

#include "app/run_context.h"
#include "app/spam_copy.h"

namespace app {

// Writes a report for each complaint made for the copy, under the name the
// complaint took; the copy's targets hold the address lines as the plain
// form has them.
void WriteFeedbackReports(RunContext& run, const CopyState& copy);

}  // namespace app
