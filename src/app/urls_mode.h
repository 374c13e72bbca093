// tolva --urls FILE...: the web and mail addresses the spam copies
// advertise, as the advertised-sites step finds them. Reads no settings and
// makes no file.
#pragma once

namespace app {

// True when the command line asks for this mode ("--urls" first).
bool WantsUrlsMode(int argc, char** argv);

// Writes, for each file, one line per address in order of first appearance,
// each once. With several files each file's lines follow a line
// "==> FILE <==", and a blank line parts the files. A file that cannot be
// read gets one line "Cannot read FILE: REASON" instead, and the exit code
// is then 1 (also without any file); 0 otherwise.
[[noreturn]] void RunUrlsMode(int argc, char** argv);

}  // namespace app
