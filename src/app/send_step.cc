#include "app/send_step.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "output/activity_log.h"
#include "output/complaint_files.h"
#include "output/send_complaints.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/error.h"
#include "platform/file_system.h"
#include "util/file_helpers.h"
#include "util/text_file_reader.h"
#include "util/text_file_writer.h"

namespace app {
namespace {

// The keys (recipient and copy digest) of every complaint sent from this
// output directory, kept in sent/.sent-keys, one per line.
struct SentKeys {
  std::string path;
  std::unordered_set<std::string> known;
  util::TextWriter file;
  // True once `file` is open for writing, which happens at the first recorded key.
  bool open = false;
};

// The directory name must end in '/', because "sent" is appended directly: "out/" gives
// "out/sent/.sent-keys".
SentKeys LoadSentKeys(const util::ShortText& output_dir) {
  SentKeys keys;
  std::string dir(output_dir.view());
  dir += "sent";
  keys.path = dir + "/.sent-keys";
  int err = platform::MakeDirectory(dir);
  // MakeDirectory also fails when the directory is already there, so an error counts only if it is
  // still absent.
  if (err != 0 && !util::DirExists(dir))
    platform::Fatal(platform::Failure::kOpen, err, "making", dir);
  // A first run has no key file and starts with an empty set.
  if (platform::CanOpenForReading(keys.path)) {
    util::TextReader reader;
    util::OpenTextFile(reader, keys.path);
    std::string line;
    while (util::ReadWholeLine(reader, line)) keys.known.insert(line);
    util::CloseTextFile(reader);
  }
  return keys;
}

void RecordSentKey(SentKeys& keys, std::string_view key) {
  if (!keys.open) {
    util::CreateTextFileKeeping(keys.file, keys.path);
    keys.open = true;
  }
  util::WriteTextLine(keys.file, key);
  // Written at once: a run that ends early must not send it again.
  util::FlushTextFile(keys.file);
  // Lets already_sent recognise the key later in this same run, since the file is not read again.
  keys.known.insert(std::string(key));
}

}  // namespace

output::SendResult SendRunComplaints(RunContext& run) {
  const settings::Settings& s = run.settings;
  output::SendJob job;
  job.output_dir = s.OutputDir.view();
  // Only this run's files, in name order.
  std::vector<RunContext::MadeComplaint> made = run.made_complaints;
  std::sort(made.begin(), made.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  for (const RunContext::MadeComplaint& complaint : made) {
    job.file_names.push_back(complaint.name);
    job.copy_ids.push_back(complaint.copy_id);
  }
  job.command = s.Mail.SendCommand;
  job.limit = s.Mail.SendLimit;
  job.timeout_ms = s.Mail.SendTimeoutMs;
  platform::ClockReading now = platform::ReadClock();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", now.year, now.month, now.day,
                now.hour, now.minute, now.second);
  job.date_time = stamp;

  output::SendHooks hooks;
  // Each line on disk before the next file is handed over: a run killed at
  // any point leaves a log that names every file it moved into sent/.
  hooks.log_line = [&run](std::string_view line) {
    if (!run.log.open) return;
    util::WriteTextLine(run.log.writer, line);
    output::SettleLogRecords(run.log);
    output::SyncActivityLog(run.log);
  };
  SentKeys keys = LoadSentKeys(s.OutputDir);
  hooks.already_sent = [&keys](std::string_view key) {
    return keys.known.count(std::string(key)) > 0;
  };
  hooks.record_sent = [&keys](std::string_view key) { RecordSentKey(keys, key); };
  hooks.console = output::PlatformSendConsole();
  // The sending's lines start on a row of their own, below the progress.
  if (!platform::ConsoleAtLineStart()) platform::ConsoleLineEnd();
  // The walk's records too, before the first file is handed over.
  output::SyncActivityLog(run.log);
  output::SendResult result = output::SendComplaints(job, hooks);
  if (keys.open) util::CloseTextFile(keys.file);
  if (result.interrupt != 0) {
    // The run stops here, as the signal asked, with its records whole; the
    // files not sent stay for the next run.
    output::CloseActivityLog(run.log);
    platform::ExitBySignal(result.interrupt);
  }
  return result;
}

}  // namespace app
