#include "app/run.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "analysis/excluded_names.h"
#include "app/contact_lookup.h"
#include "app/copy_walk.h"
#include "app/move_step.h"
#include "app/progress.h"
#include "app/run_context.h"
#include "app/send_step.h"
#include "app/spam_copy.h"
#include "input/mailbox.h"
#include "output/activity_log.h"
#include "output/complaint_files.h"
#include "packet/reply_packet.h"
#include "platform/console.h"
#include "platform/error.h"
#include "platform/file_system.h"
#include "settings/settings.h"
#include "util/calendar.h"
#include "util/file_helpers.h"
#include "util/text_helpers.h"
#include "version.h"

namespace app {

namespace {

constexpr std::string_view kVersionLine = "Version Alpha " TOLVA_VERSION " December 10, 1996";

void Say(std::string_view line) {
  platform::ConsoleWrite(line);
  platform::ConsoleLineEnd();
}

void WriteTitleBlock() {
  Say("Dorn Ulvik's little SPAM reporter for OS/2.");
  Say(kVersionLine);
  Say("");
  Say("Writes one complaint to the postmaster of every site a saved spam copy names.");
  Say("Free software: use it, share it, and check every complaint before you send it.");
  Say("");
  Say("");
}

bool HandleInformationSwitch(int argc, char** argv) {
  if (argc < 2) return false;
  std::string_view first = argv[1];
  if (first == "--help" || first == "-h") {
    Say("usage: tolva [--config FILE] [/M]");
    Say("       tolva --urls FILE...");
    Say("       tolva [--config FILE] --explain FILE...");
    Say("");
    Say("Reads TOLVA.CFG, turns every spam copy of the spam-copy directory into");
    Say("complaint files, one per responsible postmaster, and optionally adds them");
    Say("to the offline reader's reply packet.");
    Say("");
    Say("  --config FILE  read the settings from FILE instead of TOLVA.CFG");
    Say("  /M         review and edit every address before the complaints are written");
    Say("  --relays FILE FILE...  show the Received hops of ordinary messages from");
    Say("             different senders and propose the \"Trusted relays: \" line");
    Say("  --urls     list the web and mail addresses the spam copies FILE... advertise");
    Say("  --explain  show, for the spam copies FILE..., the evidence and the address");
    Say("             of every site as the settings would find them; makes no file");
    Say("  --help     this text");
    Say("  --version  the version line");
    Say("");
    Say("See the manual page tolva(1) for the settings and the files.");
    return true;
  }
  if (first == "--version") {
    Say(kVersionLine);
    return true;
  }
  return false;
}

// Without a configured output directory the run makes one of its own.
void ChooseOutputDir(settings::Settings& s) {
  if (!s.OutputDirGiven) {
    s.OutputDir = util::UniqueDir(s.ProgramDir);
    if (s.OutputDir.empty()) {
      // The run must not go on with a directory it did not make itself.
      platform::ConsoleWrite("Cannot make a directory for the outgoing mail messages in ");
      platform::ConsoleWrite(s.ProgramDir.view());
      Say(".");
      platform::Exit(6);
    }
  }
  if (s.OutputDir.last() != '/') s.OutputDir += '/';
}

void ProcessAndShow(RunContext& run, const input::SpamCopyRef& source, int index) {
  ProcessSpamCopy(run, source, index);
  ShowProgress(run.anchor, run.counters);
}

// The mail settings that need more than their own text to be checked: each
// is refused before any file is made.
void PrepareMailSettings(RunContext& run) {
  const settings::MailSettings& mail = run.settings.Mail;
  for (const std::string& path : mail.Mailboxes) {
    input::MailboxCheck check = input::ExamineMailbox(path);
    if (check.kind == input::MailboxKind::kInvalid) {
      settings::RefuseSetting({"Mailbox: ", path, check.reason});
    }
  }
  for (const std::string& line : mail.TrustedRelayLines) {
    if (!analysis::AddTrustedRelays(line, run.relays)) {
      settings::RefuseSetting({"Trusted relays: ", line, "not an address or CIDR prefix"});
    }
  }
  if (!mail.AbuseContactsFile.empty()) {
    analysis::AbuseContactsLoad load =
        analysis::LoadAbuseContacts(mail.AbuseContactsFile, run.contacts);
    if (load.error != 0) {
      settings::RefuseSetting(
          {"Abuse contacts in: ", mail.AbuseContactsFile, platform::ErrorText(load.error)});
    }
    if (load.malformed_line != 0) {
      settings::RefuseSetting({"Abuse contacts in: ", mail.AbuseContactsFile,
                               "line " + std::to_string(load.malformed_line) + " is malformed"});
    }
    run.rules.contacts = &run.contacts;
  }
  run.rules.complain_to_abuse = mail.ComplainToAbuse;
  run.rules.address_line_prefix =
      static_cast<int>(analysis::AddressLinePrefix(run.settings.UseMail).size());
  run.kind_switches = analysis::SwitchesFor(run.settings);
  std::string unknown;
  if (mail.ComplaintKindsGiven &&
      !analysis::ChooseKinds(run.kind_switches, mail.ComplaintKinds, unknown)) {
    settings::RefuseSetting(
        {"Complaint kinds: ", mail.ComplaintKinds, "no kind is named " + unknown});
  }
  CheckMoveTarget(run);
  if (mail.ReportArf) util::SeedRandomNames(run.random_names);
}

// Every copy of the run, in the walk's order. Returns the names of the
// directory's copies processed.
std::vector<std::string> WalkSpamCopies(RunContext& run) {
  // Sites the lookups' pass handed over are not read again.
  const bool sites_ahead = run.kind_switches.On[analysis::kSiteKind] &&
                           run.kind_switches.chosen[analysis::kSiteKind] && !run.sites_handed;
  return WalkRunCopies(run, sites_ahead, ChangedMailbox::kStop, [&run](const WalkedCopy& copy) {
    if (copy.mailbox == nullptr) {
      ProcessAndShow(run, copy.source, copy.index);
      return;
    }
    CopyMark mark = MarkCopy(run);
    ProcessAndShow(run, copy.source, -1);
    NoteMailboxMessage(run, *copy.mailbox, copy.source, mark);
  });
}

void KeepCopiesOfWaitingComplaints(const RunContext& run, const std::vector<std::string>& waiting,
                                   std::vector<std::string>& processed) {
  if (waiting.empty()) return;
  std::vector<bool> keep(processed.size(), false);
  for (const RunContext::MadeComplaint& made : run.made_complaints) {
    if (made.copy_index < 0) continue;
    if (std::find(waiting.begin(), waiting.end(), made.name) != waiting.end()) {
      keep[static_cast<size_t>(made.copy_index)] = true;
    }
  }
  std::vector<std::string> cleanable;
  for (size_t i = 0; i < processed.size(); ++i) {
    if (!keep[i]) cleanable.push_back(processed[i]);
  }
  processed.swap(cleanable);
}

// Only the copies the walk processed: a file that appeared since (a copy
// saved during the review, or the complaint files when they are written
// into the spam-copy directory) is no spam copy of this run.
void CleanCopies(const settings::Settings& s, const std::vector<std::string>& processed) {
  if (s.SpamCopyDir.empty()) {
    // The current directory holds the settings and BADNAME: never purge it.
    if (!platform::ConsoleAtLineStart()) platform::ConsoleLineEnd();
    Say("Clean Copies needs a \"Spam copies in: \" line; no spam copy was deleted.");
    return;
  }
  util::DeleteFilesOf(s.SpamCopyDir.view(), processed);
}

}  // namespace

void ReadSettingsAsRun(RunContext& run) {
  settings::TellNearMisses();
  analysis::OpenExcludedNames(run.excluded);
  settings::ReadSettings(run.settings);
  PrepareMailSettings(run);
}

void TakeConfigOption(int& argc, char** argv) {
  // Given twice, the last one counts, as a settings key does.
  for (;;) {
    int at = -1;
    if (argc >= 2 && std::string_view(argv[1]) == "--config") {
      at = 1;
    } else if (argc >= 3 && ReadCommandLine(util::ShortText(argv[1])) &&
               std::string_view(argv[2]) == "--config") {
      at = 2;
    }
    if (at < 0) return;
    platform::ReportConsoleLossAsFailure();
    if (at + 1 >= argc || argv[at + 1][0] == '\0') {
      Say("usage: tolva --config FILE [/M | --explain FILE...]");
      platform::Exit(1);
    }
    std::string_view path = argv[at + 1];
    if (path.size() > static_cast<size_t>(util::kMaxTextLength)) {
      // A cut name would read another file than the one named.
      Say("tolva --config: the settings file name is longer than 255 characters.");
      platform::Exit(1);
    }
    settings::NameSettingsFile(path);
    for (int i = at; i + 2 <= argc; ++i) argv[i] = argv[i + 2];
    argc -= 2;
  }
}

bool ReadCommandLine(const util::ShortText& argument) {
  if (argument.size() == 0 || argument[0] != '/') return false;
  util::ShortText upper = util::UpperText(argument);
  return upper.size() >= 2 && upper[1] == 'M';
}

void Run(int argc, char** argv) {
  platform::ReportConsoleLossAsFailure();
  platform::RememberArgv0(argc > 0 ? argv[0] : "");
  platform::ReportFileSizeLimitAsFailure();
  if (HandleInformationSwitch(argc, argv)) {
    platform::Exit(0);
  }
  // Held on the heap: its buffers are too large for the stack.
  auto context = std::make_unique<RunContext>();
  RunContext& run = *context;
  settings::Settings& s = run.settings;
  settings::TellNearMisses();
  WriteTitleBlock();
  if (argc >= 2) run.interactive_mode = ReadCommandLine(util::ShortText(argv[1]));
  TakeProgressAnchor(run.anchor);
  analysis::OpenExcludedNames(run.excluded);
  run.start_day = util::TodayNumber();
  settings::ReadSettings(s);
  PrepareMailSettings(run);
  // The console is buffered: a console that cannot take the lines so far
  // must end the run before it makes or changes any file.
  platform::ConsoleFlush();
  ChooseOutputDir(s);
  output::OpenActivityLog(run.log, s);
  FinishInterruptedMoves(run);

  LookUpContacts(run);
  std::vector<std::string> processed = WalkSpamCopies(run);
  ShowFinalProgress(run.counters);
  TellPrivateOrigins(run);
  int exit_code = 0;
  std::vector<std::string> unsent;
  if (!s.Mail.SendCommand.empty()) {
    output::SendResult sent = SendRunComplaints(run);
    exit_code = sent.exit_code;
    // A copy whose complaint waits for a later run is kept: the next run
    // would reuse the waiting file's name, and the copy makes it anew.
    KeepCopiesOfWaitingComplaints(run, sent.waiting, processed);
    unsent = sent.waiting;
  }
  MoveReportedMessages(run, unsent);

  // The log and the console are buffered too: a log record or a line that
  // cannot be written must end the run before any spam copy is deleted.
  output::CloseActivityLog(run.log);
  platform::ConsoleFlush();
  if (s.CleanCopies) CleanCopies(s, processed);
  platform::ConsoleLineEnd();
  platform::ConsoleLineEnd();
  if (run.counters.MessagesCreated > 0 && s.SouperPacket) {
    PacketProgress progress(run.anchor, run.interactive_mode);
    packet::AssembleReplyPacket(s, run.start_day, progress);
  }
  platform::ConsoleLineEnd();
  Say("Thank you for using a Tarnwick product.");
  platform::Exit(exit_code);
}

}  // namespace app
