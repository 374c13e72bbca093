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

// `text` quoted for a glob pattern: it matches itself only.
std::string GlobLiteral(std::string_view text);

}  // namespace platform
