// Everything the run does for one spam copy.
#pragma once

#include <string>

#include "analysis/header_set.h"
#include "analysis/mail_evidence.h"
#include "app/run_context.h"
#include "input/mailbox.h"
#include "output/complaint_files.h"

namespace app {

// The values of one spam copy, made afresh for each.
struct CopyState {
  analysis::HeaderSet headers;
  analysis::ComplaintTargets targets;
  output::ComplaintFiles complaints;
  std::string whole_header_block;   // "Forward whole copy": the header lines as they came
  analysis::MailEvidence evidence;  // "Mail origin": the Received chain
};

void ProcessSpamCopy(RunContext& run, const input::SpamCopyRef& source);

}  // namespace app
