// Everything the run does for one spam copy.
#pragma once

#include <memory>
#include <string>

#include "analysis/complaint_kinds.h"
#include "analysis/header_set.h"
#include "analysis/mail_evidence.h"
#include "app/run_context.h"
#include "input/mailbox.h"
#include "output/complaint_files.h"
#include "output/complaint_writer.h"
#include "util/text_file_reader.h"

namespace app {

// The values of one spam copy, made afresh for each.
struct CopyState {
  analysis::HeaderSet headers;
  analysis::ComplaintTargets targets;
  output::ComplaintFiles complaints;
  util::TextReader header_reader;   // "Forward whole copy": the header block read again
  analysis::MailEvidence evidence;  // "Mail origin", reports: the Received chain
  input::SpamCopyRef source;
  analysis::ComplaintTargets sites;  // the derived sites, before they became addresses
  std::string report_paths[analysis::kKindCount];  // "Report format: ARF": each kind's file
  int index = -1;  // in the walk's list of the spam-copy directory; -1: a mailbox's
  std::unique_ptr<output::ComplaintWriter> writer;
};

// `index`: the copy's place in the walk's list of the spam-copy directory,
// -1 for a mailbox message.
void ProcessSpamCopy(RunContext& run, const input::SpamCopyRef& source, int index);

}  // namespace app
