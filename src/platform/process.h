// Starting an outside program without a shell and waiting for it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The words of `arguments`, split at runs of blanks; no empty word, no
// quoting.
std::vector<std::string> SplitArguments(std::string_view arguments);

// Starts `program` (looked up on PATH when it holds no "/") with the words of
// `arguments`, a word holding "*", "?" or "[" expanded against the file system
// and kept as written when nothing matches. Standard input, output and error
// are shared. Waits for the program to end and stores its exit status in
// `exit_status` (128 + the signal number when a signal ended it).
//
// Returns 0 when the program was started, otherwise the run's error number
// for the start (2 no such program, 3 its directory missing, 5 not
// executable), and `exit_status` is then 0.
int RunProgram(std::string_view program, std::string_view arguments, int& exit_status);

}  // namespace platform
