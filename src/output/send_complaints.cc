#include "output/send_complaints.h"

#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "platform/console.h"
#include "platform/error.h"
#include "platform/file_system.h"
#include "platform/interrupt.h"
#include "platform/process.h"
#include "util/ascii.h"
#include "util/words.h"

namespace output {
namespace {

constexpr size_t kReadSize = 1 << 14;

std::string JoinPath(std::string_view dir, std::string_view name) {
  return util::WithTrailingSlash(dir) + std::string(name);
}

bool IsToField(std::string_view line) {
  return line.size() >= 3 && (line[0] == 'T' || line[0] == 't') &&
         (line[1] == 'O' || line[1] == 'o') && line[2] == ':';
}

// Follows the header block line by line; done once the "To:" field is whole
// or the block has ended.
struct ToFieldScan {
  bool collecting = false;
  bool found = false;
  bool done = false;
  std::string value;

  void Line(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) {
      done = true;
    } else if (util::IsBlank(line.front())) {
      if (collecting) value += line;
    } else if (collecting) {
      done = true;
    } else if (IsToField(line)) {
      collecting = found = true;
      value.assign(line.substr(3));
    }
  }
};

std::string AddressIn(std::string_view value) {
  size_t open = value.find('<');
  if (open != std::string_view::npos) {
    size_t close = value.find('>', open + 1);
    if (close != std::string_view::npos) value = value.substr(open + 1, close - open - 1);
  }
  return std::string(util::TrimBlanks(value));
}

// What the send limit counts by: the address, in lower case (mail systems
// take the letter case of an address as the same desk's).
std::string LimitKey(std::string_view address) {
  std::string key(address);
  for (char& c : key) c = util::AsciiLower(c);
  return key;
}

std::string ProgramName(std::string_view command) {
  std::vector<std::string> words = platform::SplitArguments(command);
  return words.empty() ? std::string() : words[0];
}

// "60 s", "0.25 s".
std::string SecondsText(int64_t ms) {
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
    std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text + " s";
}

std::string FailureReason(const platform::CommandEnd& end, std::string_view program,
                          int64_t timeout_ms) {
  std::string reason;
  if (end.start_error != 0) {
    reason = end.input_failed ? "cannot read it" : "could not start " + std::string(program);
    reason += ": ";
    reason += std::strerror(end.start_error);
  } else if (end.interrupt != 0) {
    reason = std::string(program) + " ended by " + platform::InterruptName(end.interrupt);
  } else if (end.timed_out) {
    reason = std::string(program) + " timed out after " + SecondsText(timeout_ms);
  } else if (end.signaled) {
    reason = std::string(program) + " killed by signal " + std::to_string(end.status);
  } else {
    reason = std::string(program) + " ended with status " + std::to_string(end.status);
  }
  if (!end.error_line.empty()) reason += ": " + end.error_line;
  return reason;
}

std::string FilesText(size_t count) {
  return std::to_string(count) + (count == 1 ? " file" : " files");
}

// The "N of M sent" line: live on a terminal, with the lines about single
// files and the command's own output above it; elsewhere once at the end.
struct Progress {
  const SendConsole& console;
  std::string total;

  std::string Text(int sent) const { return std::to_string(sent) + " of " + total + " sent"; }

  void Show(int sent) const {
    if (console.is_terminal) console.rewrite_row(Text(sent));
  }
  // Before the command runs or a line is written: an empty row for them.
  void Clear() const {
    if (console.is_terminal) console.rewrite_row("");
  }
  void Say(std::string_view line) const {
    Clear();
    console.write_line(line);
  }
  void Finish(int sent) const {
    if (console.is_terminal) {
      console.write_line("");
    } else {
      console.write_line(Text(sent));
    }
  }
};

// A name under "sent/" is never reused: an earlier run of the same second,
// or a file put there by hand, keeps its name.
void MoveToSent(const SendJob& job, const std::string& name, const std::string& path) {
  std::string base = job.date_time.empty() ? name : job.date_time + "-" + name;
  std::string sent_dir = JoinPath(job.output_dir, "sent");
  for (int n = 1;; ++n) {
    std::string target = n == 1 ? base : base + "-" + std::to_string(n);
    int err = platform::MoveIntoDirectory(path, sent_dir, target);
    if (err == 0) return;
    if (err != EEXIST) platform::Fatal(platform::Failure::kOther, err, "moving", path);
  }
}

}  // namespace

bool ReadRecipient(std::string_view path, std::string& address, int& err) {
  address.clear();
  int fd = platform::OpenForReading(path, err);
  if (fd < 0) return false;
  ToFieldScan scan;
  std::string line;
  char buffer[kReadSize];
  size_t got = 0;
  while (!scan.done) {
    err = platform::ReadSome(fd, buffer, sizeof buffer, got);
    if (err != 0) {
      platform::CloseFile(fd);
      return false;
    }
    if (got == 0) {
      if (!line.empty()) scan.Line(line);
      break;
    }
    std::string_view chunk(buffer, got);
    while (!scan.done) {
      size_t end = chunk.find('\n');
      if (end == std::string_view::npos) {
        line += chunk;
        break;
      }
      if (line.empty()) {
        scan.Line(chunk.substr(0, end));
      } else {
        line += chunk.substr(0, end);
        scan.Line(line);
        line.clear();
      }
      chunk.remove_prefix(end + 1);
    }
  }
  platform::CloseFile(fd);
  if (scan.found) address = AddressIn(scan.value);
  return true;
}

SendResult SendComplaints(const SendJob& job, const SendHooks& hooks) {
  SendResult result;
  if (job.file_names.empty()) return result;
  const Progress progress{hooks.console, std::to_string(job.file_names.size())};
  const std::string program = ProgramName(job.command);
  const platform::CommandLimits limits{job.timeout_ms, job.grace_ms};
  std::unordered_map<std::string, int> sent_per_address;
  // A failure is kept in the log and told on the console: the log is what
  // tells later which complaints still wait, and why, so it comes first (a
  // console that has gone away ends the run).
  auto say_and_log = [&](const std::string& line) {
    if (hooks.log_line) hooks.log_line(line);
    progress.Say(line);
  };
  auto not_sent = [&](const std::string& name, const std::string& reason) {
    say_and_log("Not sent: " + name + " (" + reason + ")");
    ++result.not_sent;
    result.waiting.push_back(name);
  };
  // Noted rather than ending the run at once: the command is ended too, and
  // what was sent is on record before the run stops.
  platform::WatchInterrupts();
  progress.Show(0);
  size_t index = 0;
  for (; index < job.file_names.size() && platform::PendingInterrupt() == 0; ++index) {
    const std::string& name = job.file_names[index];
    std::string path = JoinPath(job.output_dir, name);
    std::string address;
    int err = 0;
    std::string failure;
    if (!ReadRecipient(path, address, err)) {
      failure = std::string("cannot read it: ") + std::strerror(err);
    } else if (address.empty()) {
      failure = "no recipient in it";
    }
    if (!failure.empty()) {
      not_sent(name, failure);
      progress.Show(result.sent);
      continue;
    }

    // The same spam reported to the same address in an earlier run (a
    // mailbox is read again in full every run) is not sent twice, and its
    // file does not stay where it could be sent by hand.
    std::string key;
    if (index < job.copy_ids.size() && !job.copy_ids[index].empty()) {
      key = address + "\t" + job.copy_ids[index];
    }
    if (!key.empty() && hooks.already_sent && hooks.already_sent(key)) {
      std::string line = "Already sent: " + name + " (this spam went to " + address + " before";
      int removed = platform::DeleteFile(path);
      if (removed != 0 && removed != ENOENT) {
        line += "; the file stays: ";
        line += std::strerror(removed);
      }
      progress.Say(line + ")");
      ++result.repeated;
      progress.Show(result.sent);
      continue;
    }

    int& sent_to_address = sent_per_address[LimitKey(address)];
    if (job.limit > 0 && sent_to_address >= job.limit) {
      progress.Say("Held back: " + name + " (send limit for " + address + " reached)");
      ++result.held;
      result.waiting.push_back(name);
      progress.Show(result.sent);
      continue;
    }

    progress.Clear();
    platform::CommandEnd end = platform::RunCommandWithInput(job.command, path, limits);
    if (end.start_error != 0 || end.signaled || end.status != 0) {
      not_sent(name, FailureReason(end, program, job.timeout_ms));
    } else {
      // Logged before the move: should the move end the run, the log still
      // tells that this complaint went out.
      if (hooks.log_line) hooks.log_line("Sent " + name + " to " + address);
      if (!key.empty() && hooks.record_sent) hooks.record_sent(key);
      MoveToSent(job, name, path);
      ++sent_to_address;
      ++result.sent;
    }
    progress.Show(result.sent);
  }
  platform::StopWatchingInterrupts();
  result.interrupt = platform::PendingInterrupt();
  if (result.interrupt != 0) {
    std::string line =
        std::string("Sending stopped by ") + platform::InterruptName(result.interrupt);
    const size_t left = job.file_names.size() - index;
    if (left > 0) line += ": " + FilesText(left) + " not tried";
    say_and_log(line);
    for (; index < job.file_names.size(); ++index) result.waiting.push_back(job.file_names[index]);
  }
  progress.Finish(result.sent);
  if (result.not_sent > 0) result.exit_code = 4;
  return result;
}

SendConsole PlatformSendConsole() {
  SendConsole console;
  console.is_terminal = platform::ConsoleIsTerminal();
  // The lines carry text from outside: addresses read from the complaint
  // files, what the send command wrote on its standard error.
  console.write_line = [](std::string_view text) {
    platform::ConsoleWriteVisible(text);
    platform::ConsoleLineEnd();
    platform::ConsoleFlush();
  };
  console.rewrite_row = [](std::string_view text) {
    platform::ConsoleMoveRelative(0, 1);
    platform::ConsoleClearToEndOfRow();
    platform::ConsoleWrite(text);
    platform::ConsoleFlush();
  };
  return console;
}

}  // namespace output
