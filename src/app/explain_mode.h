// tolva --explain FILE...: what a careful user checks before sending the
// complaints of spam copies: the Received fields and their trust, the
// origin, every kind's site and the address it would get and from where,
// and the advertised sites with their contacts. Reads TOLVA.CFG as a run
// does; makes, sends, logs and moves nothing (the lookup cache is read, not
// written).
#pragma once

namespace app {

// True when the command line asks for this mode ("--explain" first).
bool WantsExplainMode(int argc, char** argv);

// Writes the evidence of each file (one spam copy a file); with several,
// each file's lines follow a line "==> FILE <==" and a blank line parts the
// files. A file that cannot be read gets one line "Cannot read FILE:
// REASON" and the exit code is then 1 (also without any file, or for an
// invalid setting); 0 otherwise.
[[noreturn]] void RunExplainMode(int argc, char** argv);

}  // namespace app
