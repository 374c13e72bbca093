// Handing the complaint files of a run to a sendmail-compatible command, and
// keeping the sent ones apart so that none is ever sent twice.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace output {

// Where the person at the console is told how the sending goes.
struct SendConsole {
  // Only on a terminal is the progress line shown live, rewritten in place.
  bool is_terminal = false;
  // Writes `text` and ends the line.
  std::function<void(std::string_view text)> write_line;
  // Terminal only: replaces what the cursor's row shows with `text` and
  // leaves the cursor after it.
  std::function<void(std::string_view text)> rewrite_row;
};

// The run's console. On a terminal the progress line takes the cursor's row,
// which should be empty.
SendConsole PlatformSendConsole();

struct SendJob {
  std::string output_dir;               // with or without a trailing "/"
  std::vector<std::string> file_names;  // this run's complaint files, in name order
  std::string command;                  // split at runs of blanks; the file is its input
  int limit = 0;                        // complaints sent per complaint address; 0: no limit
  int64_t timeout_ms = 60000;           // the command's time for one file
  int64_t grace_ms = 5000;              // from SIGTERM to SIGKILL when it is ended
  std::string date_time;                // the run's start, first part of the sent names
  // Per file, what identifies the spam copy it reports; with the recipient it
  // makes the key by which a complaint sent in an earlier run is known.
  // Empty: no such check.
  std::vector<std::string> copy_ids;
};

struct SendHooks {
  // One line for the activity log.
  std::function<void(std::string_view line)> log_line;
  // Whether a complaint of this key was sent before, and the record of one
  // just sent; both unset: no check.
  std::function<bool(std::string_view key)> already_sent;
  std::function<void(std::string_view key)> record_sent;
  SendConsole console;
};

struct SendResult {
  int sent = 0;
  int not_sent = 0;   // failed: the command failed, could not start, or no recipient
  int held = 0;       // past the send limit
  int repeated = 0;   // sent in an earlier run, not sent again
  int exit_code = 0;  // 4 when any file was not sent
  // The interrupt (a signal number) that stopped the sending, 0: none.
  int interrupt = 0;
  std::vector<std::string> waiting;  // the names of the files not sent or held back
};

// Sends each file of `job` in turn. A file whose command ends with status 0
// moves into "sent/" of the output directory under date_time + "-" + its
// name (with "-2", "-3" ... when that name is taken) and gets the log line
// "Sent NAME to ADDRESS". A failure leaves the file where it is, says
// "Not sent: NAME (REASON)" on the console and in the log, REASON ending
// with what the command said on its standard error, and the rest are still
// tried. A command past its time is ended and its file not sent. A sent
// file that cannot be moved ends the run (a runtime error): it would be sent
// again. A complaint whose key was sent before is not sent again
// ("Already sent: ") and its file is removed. An interrupt (SIGINT, SIGTERM,
// SIGHUP) ends the running command and stops the sending: the result names
// it, and the caller ends the run.
SendResult SendComplaints(const SendJob& job, const SendHooks& hooks);

// The recipient of a complaint file: the value of the first "To:" field of
// its header block (continuation lines joined), the address inside "<...>"
// when there is one. False with `err` set (an errno value) when the file
// cannot be read; true with an empty `address` when it names none.
bool ReadRecipient(std::string_view path, std::string& address, int& err);

}  // namespace output
