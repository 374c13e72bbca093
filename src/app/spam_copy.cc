#include "app/spam_copy.h"

#include <memory>

#include "analysis/address_selection.h"
#include "analysis/header_scanner.h"
#include "output/activity_log.h"
#include "output/review.h"
#include "util/text_file_reader.h"

namespace app {
namespace {

using analysis::ComplaintKind;

bool Wanted(const RunContext& run, const CopyState& copy, ComplaintKind kind) {
  return analysis::KindWanted(copy.targets, run.kind_switches, kind);
}

void StartComplaint(RunContext& run, CopyState& copy, ComplaintKind kind) {
  const settings::Settings& s = run.settings;
  output::OpenComplaintFile(copy.complaints, kind, s.OutputDir, run.next_complaint_name);
  output::MakeAddressLine(copy.targets, kind, s.UseMail);
  const bool whole = s.Mail.ForwardWholeCopy;
  output::WriteComplaintHead(copy.complaints, kind, s, copy.headers, copy.targets,
                             whole ? &copy.whole_header_block : nullptr);
}

// The body lines go to every complaint made for the copy, cut to 255 as they
// are read, or whole with "Forward whole copy".
void ForwardBody(RunContext& run, CopyState& copy, util::TextReader& file) {
  auto forward = [&](const auto& line) {
    for (int kind = 0; kind < analysis::kKindCount; ++kind) {
      if (copy.complaints.written[kind]) {
        output::WriteComplaintBodyLine(copy.complaints, static_cast<ComplaintKind>(kind), line);
      }
    }
  };
  if (run.settings.Mail.ForwardWholeCopy) {
    std::string line;
    while (util::ReadWholeLine(file, line)) forward(line);
    return;
  }
  util::ShortText line;
  while (!util::AtEnd(file)) {
    util::ReadTextLine(file, line);
    forward(line);
  }
}

void WriteLogRecord(RunContext& run, const CopyState& copy, ComplaintKind kind) {
  output::WriteLogRecord(run.log, run.start_day, kind, copy.headers, copy.targets,
                         copy.complaints.written[kind]);
}

// The address line a kind's complaint would get.
util::ShortText AddressLineOf(const RunContext& run, const util::ShortText& target) {
  util::ShortText line(run.settings.UseMail ? "mail " : "To: ");
  line += target;
  return line;
}

// The Origin complaint of a copy whose walk found the origin: screened,
// reviewed, and not made when a complaint of the copy already goes to the
// same address.
void ReportOrigin(RunContext& run, CopyState& copy, bool show_summary) {
  analysis::ComplaintTargets& targets = copy.targets;
  const analysis::ReceivedHop& origin = copy.evidence.walk.origin;
  bool accepted = analysis::SelectOriginTarget(targets, origin, run.excluded, run.rules);
  if (run.interactive_mode) {
    output::ReviewOrigin(copy.headers, targets, origin, show_summary);
    // A confirmed or typed address is the user's own: the classic rules.
    accepted = accepted && analysis::AcceptExtraTarget(targets, run.kind_switches,
                                                       analysis::kOriginKind, false, run.excluded);
  }
  if (accepted) {
    util::ShortText line = AddressLineOf(run, targets.OriginTarget);
    for (int kind = 0; kind < analysis::kOriginKind; ++kind) {
      if (!copy.complaints.written[kind]) continue;
      if (analysis::TargetOf(targets, static_cast<ComplaintKind>(kind)) == line) return;
    }
    StartComplaint(run, copy, analysis::kOriginKind);
  }
  WriteLogRecord(run, copy, analysis::kOriginKind);
}

}  // namespace

void ProcessSpamCopy(RunContext& run, const input::SpamCopyRef& source) {
  // The buffers of a copy's reader and files are too large for the stack;
  // made without value-initialisation, which would clear them at every copy.
  std::unique_ptr<util::TextReader> reader(new util::TextReader);
  std::unique_ptr<CopyState> state(new CopyState);
  util::TextReader& file = *reader;
  CopyState& copy = *state;
  const settings::Settings& s = run.settings;
  const bool interactive = run.interactive_mode;

  if (source.begin == 0 && source.end < 0) {
    util::OpenRegularTextFile(file, source.path);
  } else {
    util::OpenTextRange(file, source.path, source.begin, source.end);
  }
  analysis::MailEvidence* evidence = nullptr;
  if (s.Mail.MailOrigin) {
    copy.evidence.relays = &run.relays;
    evidence = &copy.evidence;
  }
  if (s.Mail.ForwardWholeCopy) {
    analysis::ScanHeadersWhole(file, copy.headers, copy.targets, copy.whole_header_block, evidence);
  } else {
    analysis::ScanHeaders(file, copy.headers, copy.targets, evidence);
  }
  bool dialogue = false;
  const bool path_accepted = analysis::AcceptPathTarget(copy.targets, run.excluded, run.rules);
  if (path_accepted) {
    if (interactive) output::ReviewPathTarget(copy.headers, copy.targets);
    StartComplaint(run, copy, analysis::kPathKind);
    if (interactive) {
      output::ReviewExtraTargets(copy.headers, copy.targets, run.kind_switches);
      dialogue = true;
    }
    for (ComplaintKind kind : analysis::kExtraKinds) {
      if (!Wanted(run, copy, kind)) continue;
      // In interactive mode every remaining target was typed by the user.
      if (analysis::AcceptExtraTarget(copy.targets, run.kind_switches, kind, !interactive,
                                      run.excluded, run.rules)) {
        StartComplaint(run, copy, kind);
      }
      WriteLogRecord(run, copy, kind);
    }
  }
  // The origin does not depend on the Path rule: mail spam often has no
  // usable Path or Message-ID site.
  if (evidence != nullptr && evidence->walk.done) {
    ReportOrigin(run, copy, !dialogue);
    dialogue = dialogue || interactive;
  }
  if (dialogue) TakeProgressAnchorBelowDialogue(run.anchor);

  const output::ComplaintFiles& made = copy.complaints;
  if (path_accepted || made.written[analysis::kOriginKind]) {
    ForwardBody(run, copy, file);
    if (path_accepted) WriteLogRecord(run, copy, analysis::kPathKind);
    for (int kind = 0; kind < analysis::kKindCount; ++kind) {
      if (!made.written[kind]) continue;
      output::FinishComplaintFile(copy.complaints, static_cast<ComplaintKind>(kind), s.UseMail);
      ++run.counters.MessagesCreated;
    }
  }
  util::CloseTextFile(file);
  ++run.counters.ArticlesReported;
}

}  // namespace app
