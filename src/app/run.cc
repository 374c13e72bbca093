#include "app/run.h"

#include <cstring>
#include <string>
#include <vector>

#include "analysis/excluded_names.h"
#include "app/progress.h"
#include "app/run_state.h"
#include "app/spam_copy.h"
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

namespace app {

RunCounters g_counters;
bool g_interactive_mode = false;
ProgressAnchor g_anchor;
int32_t g_start_day = 0;

namespace {

using settings::g_settings;

constexpr std::string_view kVersionLine = "Version Alpha 0.20 December 10, 1996";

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
    Say("usage: tolva [/M]");
    Say("");
    Say("Reads TOLVA.CFG, turns every spam copy of the spam-copy directory into");
    Say("complaint files, one per responsible postmaster, and optionally adds them");
    Say("to the offline reader's reply packet.");
    Say("");
    Say("  /M         review and edit every address before the complaints are written");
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

void SettleOutputDir() {
  if (g_settings.OutputDirMissing) {
    g_settings.OutputDir = util::UniqueDir(g_settings.ProgramDir);
    if (g_settings.OutputDir.empty()) {
      // The run must not go on with a directory it did not make itself.
      platform::ConsoleWrite("Cannot make a directory for the outgoing mail messages in ");
      platform::ConsoleWrite(g_settings.ProgramDir.view());
      Say(".");
      platform::Exit(6);
    }
  }
  if (g_settings.OutputDir.last() != '/') g_settings.OutputDir += '/';
}

// Returns the names of the copies processed.
std::vector<std::string> WalkSpamCopies() {
  std::vector<std::string> names = platform::ListFiles(g_settings.SpamCopyDir.view());
  std::string path;
  for (const std::string& name : names) {
    path.assign(g_settings.SpamCopyDir.view());
    path += name;
    ProcessSpamCopy(path);
    ShowProgress();
  }
  return names;
}

// Only the copies the walk processed: a file that appeared since (a copy
// saved during the review, or the complaint files when they are written
// into the spam-copy directory) is no spam copy of this run.
void CleanCopies(const std::vector<std::string>& processed) {
  if (g_settings.SpamCopyDir.empty()) {
    // The current directory holds the settings and BADNAME: never purge it.
    if (!platform::ConsoleAtLineStart()) platform::ConsoleLineEnd();
    Say("Clean Copies needs a \"Spam copies in: \" line; no spam copy was deleted.");
    return;
  }
  util::DeleteFilesOf(g_settings.SpamCopyDir.view(), processed);
}

}  // namespace

void ReadCommandLine(const util::ShortText& argument) {
  g_interactive_mode = false;
  if (argument.size() > 0 && argument[0] == '/') {
    util::ShortText upper = util::UpperText(argument);
    if (upper.size() >= 2 && upper[1] == 'M') g_interactive_mode = true;
  }
}

int Run(int argc, char** argv) {
  platform::ReportConsoleLossAsFailure();
  platform::RememberArgv0(argc > 0 ? argv[0] : "");
  platform::ReportFileSizeLimitAsFailure();
  if (HandleInformationSwitch(argc, argv)) {
    platform::Exit(0);
  }
  WriteTitleBlock();
  g_interactive_mode = false;
  if (argc >= 2) ReadCommandLine(util::ShortText(argv[1]));
  TakeProgressAnchor();
  g_counters = RunCounters();
  analysis::OpenExcludedNames();
  g_start_day = util::TodayNumber();
  settings::ReadSettings();
  // The console is buffered: a console that cannot take the lines so far
  // must end the run before it makes or changes any file.
  platform::ConsoleFlush();
  SettleOutputDir();
  output::g_complaint_letter = "A";
  if (g_settings.LogEnabled) output::OpenActivityLog();

  std::vector<std::string> processed = WalkSpamCopies();
  ShowFinalProgress();

  // The log and the console are buffered too: a log record or a line that
  // cannot be written must end the run before any spam copy is deleted.
  if (g_settings.LogEnabled) output::CloseActivityLog();
  platform::ConsoleFlush();
  if (g_settings.CleanCopies) CleanCopies(processed);
  platform::ConsoleLineEnd();
  platform::ConsoleLineEnd();
  if (g_counters.MessagesCreated > 0 && g_settings.SouperPacket) packet::AssembleReplyPacket();
  platform::ConsoleLineEnd();
  Say("Thank you for using a Tarnwick product.");
  platform::Exit(0);
}

}  // namespace app
