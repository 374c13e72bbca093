// Starting an outside program without a shell and waiting for it.
#pragma once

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

// How a program run by RunCommandWithInput ended.
struct CommandEnd {
  int start_error = 0;        // an errno value when the program could not be started
  bool input_failed = false;  // with start_error: the input file could not be opened
  bool signaled = false;      // a signal ended it: `status` is the signal number
  int status = 0;             // its exit status
  // The last line with anything but blanks that it wrote on standard error
  // (what a mail program says about a failure), blanks at its ends removed;
  // at most kErrorLineLength bytes of it are kept.
  std::string error_line;
};

inline constexpr size_t kErrorLineLength = 200;

// Starts the program of `command`: its words split at runs of blanks (no
// quoting, no file name expansion), the first one the program, looked up on
// PATH when it holds no "/". Its standard input is read from the file
// `input_path`; standard output is shared; standard error is read into
// `error_line` and not shown. Waits for its end (not for a child it left
// running with the standard error still open).
CommandEnd RunCommandWithInput(std::string_view command, std::string_view input_path);

// `text` quoted for a glob pattern: it matches itself only.
std::string GlobLiteral(std::string_view text);

}  // namespace platform
