// Everything the run does for one spam copy.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "analysis/complaint_kinds.h"
#include "analysis/header_set.h"
#include "analysis/mail_evidence.h"
#include "app/run_context.h"
#include "input/mailbox.h"
#include "output/complaint_record.h"
#include "output/complaint_writer.h"
#include "util/text_file_reader.h"

namespace app {

// The values of one spam copy, made afresh for each.
struct CopyState {
  analysis::HeaderSet headers;
  analysis::ComplaintTargets targets;
  std::vector<output::ComplaintRecord> complaints;  // the ones started, in their order
  util::TextReader header_reader;   // "Forward whole copy": the header block read again
  analysis::MailEvidence evidence;  // "Mail origin", reports: the Received chain
  input::SpamCopyRef source;
  int index = -1;  // in the walk's list of the spam-copy directory; -1: a mailbox's
  std::unique_ptr<output::ComplaintWriter> writer;
};

// `index`: the copy's place in the walk's list of the spam-copy directory,
// -1 for a mailbox message.
void ProcessSpamCopy(RunContext& run, const input::SpamCopyRef& source, int index);

// One line, when an origin of the run was a private address: it got no
// complaint, and the user's "Trusted relays: " lines need a relay more.
// Placed on a line of its own after whatever the console holds.
void TellPrivateOrigins(const RunContext& run);

}  // namespace app
