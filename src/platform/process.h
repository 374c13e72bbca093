// Starting an outside program without a shell and waiting for it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The words of `arguments`, split at runs of blanks; no empty word, no
// quoting.
std::vector<std::string> SplitArguments(std::string_view arguments);

// One argument of a program. With a `pattern` it is expanded against the file
// system like a shell glob (backslash quotes the next character) and kept as
// `text` when nothing matches.
struct ProgramArgument {
  std::string text;
  std::string pattern;  // empty: passed as `text`
};

// Starts `program` (looked up on PATH when it holds no "/") with `arguments`.
// Standard input, output and error are shared. Waits for the program to end
// and stores its exit status in `exit_status` (128 + the signal number when a
// signal ended it).
//
// Returns 0 when the program was started, otherwise the run's error number
// for the start (2 no such program, 3 its directory missing, 5 not
// executable), and `exit_status` is then 0.
int RunProgram(std::string_view program, const std::vector<ProgramArgument>& arguments,
               int& exit_status);

// The same with the words of `arguments`, a word holding "*", "?" or "["
// expanded, a backslash in it an ordinary character.
int RunProgram(std::string_view program, std::string_view arguments, int& exit_status);

// How long a program run by RunCommandWithInput may take.
struct CommandLimits {
  int64_t timeout_ms = 0;   // past this it is ended; 0: no limit
  int64_t grace_ms = 5000;  // from the SIGTERM that ends it to a SIGKILL
};

// How a program run by RunCommandWithInput ended.
struct CommandEnd {
  int start_error = 0;        // an errno value when the program could not be started
  bool input_failed = false;  // with start_error: the input file could not be opened
  bool signaled = false;      // a signal ended it: `status` is the signal number
  int status = 0;             // its exit status
  bool timed_out = false;     // it was ended because its time ran out
  int interrupt = 0;          // it was ended because of this interrupt (a signal number)
  // What it wrote on standard error, blanks at the ends of its lines
  // removed: the first line that says why it failed, then " ... " and its
  // last line when that is another one (at most kErrorLineLength bytes of
  // each). A line saying why is one with more than a "NAME:" prefix that is
  // no warning and no usage text; without one, the last line alone.
  std::string error_line;
};

inline constexpr size_t kErrorLineLength = 200;

// Starts the program of `command`: its words split at runs of blanks (no
// quoting, no file name expansion), the first one the program, looked up on
// PATH when it holds no "/". Its standard input is read from the file
// `input_path`; standard output is shared; standard error is read into
// `error_line` and not shown. It runs in a process group of its own, which
// is ended (SIGTERM, then SIGKILL after the grace time) past its time limit
// or, while WatchInterrupts is in force, on an interrupt. Waits for its end
// (not for a child it left running with the standard error still open).
CommandEnd RunCommandWithInput(std::string_view command, std::string_view input_path,
                               const CommandLimits& limits = {});

// `text` quoted for a glob pattern: it matches itself only.
std::string GlobLiteral(std::string_view text);

}  // namespace platform
