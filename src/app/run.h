// The run sequence: start-up, the walk over the spam copies, the end of the run.
#pragma once

#include "util/short_text.h"

namespace app {

struct RunContext;

// Takes "--config FILE" out of the command line: first, before any mode, or
// after "/M" (the run takes no further operand, so a settings file named
// there must not be passed over). Names FILE as the settings file; a
// missing FILE, or one too long for a settings name, ends the program with
// one line and exit code 1.
void TakeConfigOption(int& argc, char** argv);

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
