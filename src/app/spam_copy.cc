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

// The body lines go to every complaint still wanted, cut to 255 as they are
// read, or whole with "Forward whole copy".
void ForwardBody(RunContext& run, CopyState& copy, util::TextReader& file) {
  auto forward = [&](const auto& line) {
    output::WriteComplaintBodyLine(copy.complaints, analysis::kPathKind, line);
    for (ComplaintKind kind : analysis::kExtraKinds) {
      if (Wanted(run, copy, kind)) output::WriteComplaintBodyLine(copy.complaints, kind, line);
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

}  // namespace

void ProcessSpamCopy(RunContext& run, const input::SpamCopyRef& source) {
  // The buffers of a copy's reader and files are too large for the stack;
  // made without value-initialisation, which would clear them at every copy.
  std::unique_ptr<util::TextReader> reader(new util::TextReader);
  std::unique_ptr<CopyState> state(new CopyState);
  util::TextReader& file = *reader;
  CopyState& copy = *state;
  const bool interactive = run.interactive_mode;

  if (source.begin == 0 && source.end < 0) {
    util::OpenRegularTextFile(file, source.path);
  } else {
    util::OpenTextRange(file, source.path, source.begin, source.end);
  }
  if (run.settings.Mail.ForwardWholeCopy) {
    analysis::ScanHeadersWhole(file, copy.headers, copy.targets, copy.whole_header_block);
  } else {
    analysis::ScanHeaders(file, copy.headers, copy.targets);
  }
  if (analysis::AcceptPathTarget(copy.targets, run.excluded)) {
    if (interactive) output::ReviewPathTarget(copy.headers, copy.targets);
    StartComplaint(run, copy, analysis::kPathKind);
    if (interactive) {
      output::ReviewExtraTargets(copy.headers, copy.targets, run.kind_switches);
      TakeProgressAnchorBelowDialogue(run.anchor);
    }

    for (ComplaintKind kind : analysis::kExtraKinds) {
      if (!Wanted(run, copy, kind)) continue;
      // In interactive mode every remaining target was typed by the user.
      if (analysis::AcceptExtraTarget(copy.targets, run.kind_switches, kind, !interactive,
                                      run.excluded)) {
        StartComplaint(run, copy, kind);
      }
      WriteLogRecord(run, copy, kind);
    }

    ForwardBody(run, copy, file);
    WriteLogRecord(run, copy, analysis::kPathKind);

    output::FinishComplaintFile(copy.complaints, analysis::kPathKind, run.settings.UseMail);
    ++run.counters.MessagesCreated;
    for (ComplaintKind kind : analysis::kExtraKinds) {
      if (!Wanted(run, copy, kind)) continue;
      output::FinishComplaintFile(copy.complaints, kind, run.settings.UseMail);
      ++run.counters.MessagesCreated;
    }
  }
  util::CloseTextFile(file);
  ++run.counters.ArticlesReported;
}

}  // namespace app
