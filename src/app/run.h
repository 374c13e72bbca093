// The run sequence: start-up, the walk over the spam copies, the end of the run.
#pragma once

#include "util/short_text.h"

namespace app {

// The whole program; returns the exit code of a normal end.
int Run(int argc, char** argv);

// Sets InteractiveMode from the first command-line argument.
void ReadCommandLine(const util::ShortText& argument);

}  // namespace app
