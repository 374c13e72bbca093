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

// "Advertised sites": what one Site complaint of a copy reports.
struct SiteReport {
  std::string domain;  // the registrable domain, or the numeric host
  std::string url;     // the first address of it the copy gives
  std::string contact_source;
  bool registrar = false;  // to the domain's registrar, not the hosting network
};

// The values of one spam copy, made afresh for each.
struct CopyState {
  analysis::HeaderSet headers;
  analysis::ComplaintTargets targets;
  output::ComplaintFiles complaints;
  util::TextReader header_reader;   // "Forward whole copy": the header block read again
  analysis::MailEvidence evidence;  // "Mail origin", reports: the Received chain
  input::SpamCopyRef source;
  analysis::ComplaintTargets sites;  // the derived sites, before they became addresses
  std::string report_paths[analysis::kComplaintSlots];  // "Report format: ARF": each slot's file
  SiteReport site_reports[analysis::kMaxSiteComplaints];
  // Where the Origin complaint's address came from; empty when the user
  // typed it, or when not said (no lookups).
  std::string origin_contact_source;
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
