// The run sequence: start-up, the walk over the spam copies, the end of the run.
#pragma once

#include "util/short_text.h"

namespace app {

struct RunContext;

// The whole program; it always ends through platform::Exit.
[[noreturn]] void Run(int argc, char** argv);

// What a run reads before its walk, as it reads it: BADNAME, TOLVA.CFG and
// the files and values its mail settings name (trusted relays, the contacts
// table, the kinds), into `run`. An invalid setting ends the program with
// its one line. Makes and changes no file.
void ReadSettingsAsRun(RunContext& run);

// InteractiveMode as the first command-line argument asks for it ("/M").
bool ReadCommandLine(const util::ShortText& argument);

}  // namespace app
