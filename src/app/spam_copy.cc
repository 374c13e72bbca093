#include "app/spam_copy.h"

#include <cstdio>
#include <memory>

#include "analysis/address_selection.h"
#include "analysis/header_scanner.h"
#include "app/feedback_report.h"
#include "output/activity_log.h"
#include "output/review.h"
#include "util/text_file_reader.h"

namespace app {
namespace {

using analysis::ComplaintKind;

void OpenSource(util::TextReader& reader, const input::SpamCopyRef& source) {
  if (source.fd >= 0) {
    util::OpenTextRangeOf(reader, source.fd, source.path, source.begin, source.end);
  } else if (source.begin == 0 && source.end < 0) {
    util::OpenRegularTextFile(reader, source.path);
  } else {
    util::OpenTextRange(reader, source.path, source.begin, source.end);
  }
}

bool Wanted(const RunContext& run, const CopyState& copy, ComplaintKind kind) {
  return analysis::KindWanted(copy.targets, run.kind_switches, kind);
}

void StartComplaint(RunContext& run, CopyState& copy, ComplaintKind kind) {
  const settings::Settings& s = run.settings;
  if (!s.Mail.SendCommand.empty()) {
    char digest[17];
    std::snprintf(digest, sizeof digest, "%016llx",
                  static_cast<unsigned long long>(copy.evidence.header_digest));
    run.made_complaints.push_back(
        {std::string(run.next_complaint_name.view()), digest, run.current_copy_index});
  }
  if (s.Mail.ReportArf) {
    // A report is written whole when the copy's complaints are known; its
    // name is taken now, in the order of the plain form.
    std::string& path = copy.report_paths[kind];
    path.assign(s.OutputDir.view());
    path += run.next_complaint_name.view();
    run.next_complaint_name = output::NextComplaintName(run.next_complaint_name);
    copy.complaints.written[kind] = true;
    output::MakeAddressLine(copy.targets, kind, s.UseMail);
    return;
  }
  output::OpenComplaintFile(copy.complaints, kind, s.OutputDir, run.next_complaint_name);
  output::MakeAddressLine(copy.targets, kind, s.UseMail);
  if (!s.Mail.ForwardWholeCopy) {
    output::WriteComplaintHead(copy.complaints, kind, s, copy.headers, copy.targets);
    return;
  }
  OpenSource(copy.header_reader, copy.source);
  output::WriteComplaintHead(copy.complaints, kind, s, copy.headers, copy.targets,
                             &copy.header_reader);
  util::CloseTextFile(copy.header_reader);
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

// Only abuse contacts and abuse@ registrable domains give two different
// sites one address; without them a second complaint is told apart by site.
bool SitesMayShareAnAddress(const RunContext& run) {
  return run.rules.contacts != nullptr || run.rules.complain_to_abuse;
}

// Whether a complaint of the copy already goes to the kind's (completed)
// address: abuse contacts and abuse@ registrable domains can give two sites
// one address.
bool AddressAlreadyUsed(const RunContext& run, const CopyState& copy, ComplaintKind kind) {
  util::ShortText line = AddressLineOf(run, analysis::TargetOf(copy.targets, kind));
  for (int made = 0; made < analysis::kKindCount; ++made) {
    if (!copy.complaints.written[made]) continue;
    if (analysis::TargetOf(copy.targets, static_cast<ComplaintKind>(made)) == line) return true;
  }
  return false;
}

// The Origin complaint of a copy whose walk found the origin: screened,
// reviewed, and not made when a complaint of the copy already goes to the
// same address.
void ReportOrigin(RunContext& run, CopyState& copy, bool show_summary) {
  analysis::ComplaintTargets& targets = copy.targets;
  const analysis::ReceivedHop& origin = copy.evidence.walk.origin;
  bool accepted = analysis::SelectOriginTarget(targets, origin, run.excluded, run.rules);
  if (run.interactive_mode) {
    output::ReviewOrigin(copy.headers, targets, origin, show_summary,
                         analysis::OriginContactSource(run.rules, origin));
    // A confirmed or typed address is the user's own: the classic rules.
    accepted = accepted && analysis::AcceptExtraTarget(targets, run.kind_switches,
                                                       analysis::kOriginKind, false, run.excluded);
  }
  if (accepted) {
    if (AddressAlreadyUsed(run, copy, analysis::kOriginKind)) return;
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

  OpenSource(file, source);
  copy.source = source;
  // The Received chain is read for the origin, a report's fields and the
  // digest that tells a complaint sent in an earlier run.
  analysis::MailEvidence* evidence = nullptr;
  if (s.Mail.MailOrigin || s.Mail.ReportArf || !s.Mail.SendCommand.empty()) {
    evidence = &copy.evidence;
  }
  if (s.Mail.MailOrigin) copy.evidence.relays = &run.relays;
  if (s.Mail.ForwardWholeCopy) {
    analysis::ScanHeadersWhole(file, copy.headers, copy.targets, evidence);
  } else {
    analysis::ScanHeaders(file, copy.headers, copy.targets, evidence);
  }
  copy.sites = copy.targets;
  analysis::StripNewsPrefix(copy.sites);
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
        // Like a site named twice, an address reached twice gets one
        // complaint, and no record.
        if (SitesMayShareAnAddress(run) && AddressAlreadyUsed(run, copy, kind)) {
          copy.targets.*analysis::kKinds[kind].enabled = false;
          continue;
        }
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
    if (!s.Mail.ReportArf) ForwardBody(run, copy, file);
    if (path_accepted) WriteLogRecord(run, copy, analysis::kPathKind);
    if (s.Mail.ReportArf) WriteFeedbackReports(run, copy);
    for (int kind = 0; kind < analysis::kKindCount; ++kind) {
      if (!made.written[kind]) continue;
      if (!s.Mail.ReportArf) {
        output::FinishComplaintFile(copy.complaints, static_cast<ComplaintKind>(kind), s.UseMail);
      }
      ++run.counters.MessagesCreated;
    }
  }
  util::CloseTextFile(file);
  ++run.counters.ArticlesReported;
}

}  // namespace app
