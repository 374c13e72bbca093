#include "app/spam_copy.h"

#include "analysis/address_selection.h"
#include "analysis/header_scanner.h"
#include "analysis/header_set.h"
#include "app/progress.h"
#include "app/run_state.h"
#include "output/activity_log.h"
#include "output/complaint_files.h"
#include "output/review.h"
#include "settings/settings.h"
#include "util/text_file_reader.h"

namespace app {
namespace {

using analysis::ComplaintKind;
using analysis::g_targets;
using settings::g_settings;

util::TextReader g_spam_copy_file;  // SpamCopyFile

constexpr ComplaintKind kExtraKinds[] = {analysis::kSenderKind, analysis::kPostingHostKind,
                                         analysis::kMessageIdKind};

// Whether a kind is still wanted (and, after step 8, whether its file is open).
bool Wanted(ComplaintKind kind) {
  switch (kind) {
    case analysis::kSenderKind:
      return g_targets.SenderTargetEnabled;
    case analysis::kPostingHostKind:
      return g_targets.PostingHostTargetEnabled && g_settings.UsePostingHost;
    case analysis::kMessageIdKind:
      return g_targets.MessageIdTargetEnabled;
    default:
      return true;
  }
}

void StartComplaint(ComplaintKind kind) {
  output::OpenComplaintFile(kind);
  output::MakeAddressLine(kind);
  output::WriteComplaintHead(kind);
}

}  // namespace

void ClearCopyState() {
  analysis::g_headers = analysis::HeaderSet();
  analysis::g_targets = analysis::ComplaintTargets();
  for (bool& written : output::g_complaint_written) written = false;
}

void ProcessSpamCopy(std::string_view path) {
  util::TextReader& copy = g_spam_copy_file;
  util::OpenRegularTextFile(copy, path);
  ClearCopyState();
  analysis::ScanHeaders(copy);
  if (analysis::SettlePathTarget()) {
    if (g_interactive_mode) output::ReviewPathTarget();
    output::MakeAddressLine(analysis::kPathKind);
    output::OpenComplaintFile(analysis::kPathKind);
    output::WriteComplaintHead(analysis::kPathKind);
    if (g_interactive_mode) {
      output::ReviewExtraTargets();
      TakeProgressAnchorBelowDialogue();
    }

    for (ComplaintKind kind : kExtraKinds) {
      if (!Wanted(kind)) continue;
      // In interactive mode every remaining target was typed by the user.
      if (analysis::SettleExtraTarget(kind, !g_interactive_mode)) StartComplaint(kind);
      if (g_settings.LogEnabled) output::WriteLogRecord(kind);
    }

    util::ShortText line;
    while (!util::AtEnd(copy)) {
      util::ReadTextLine(copy, line);
      output::WriteComplaintBodyLine(analysis::kPathKind, line);
      for (ComplaintKind kind : kExtraKinds) {
        if (Wanted(kind)) output::WriteComplaintBodyLine(kind, line);
      }
    }
    if (g_settings.LogEnabled) output::WriteLogRecord(analysis::kPathKind);

    output::FinishComplaintFile(analysis::kPathKind);
    ++g_counters.MessagesCreated;
    for (ComplaintKind kind : kExtraKinds) {
      if (!Wanted(kind)) continue;
      output::FinishComplaintFile(kind);
      ++g_counters.MessagesCreated;
    }
  }
  util::CloseTextFile(copy);
  ++g_counters.ArticlesReported;
}

}  // namespace app
