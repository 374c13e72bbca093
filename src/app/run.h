// The run sequence: start-up, the walk over the spam copies, the end of the run.
#pragma once

#include "util/short_text.h"

namespace app {

// The whole program; it always ends through platform::Exit.
[[noreturn]] void Run(int argc, char** argv);

// InteractiveMode as the first command-line argument asks for it ("/M").
bool ReadCommandLine(const util::ShortText& argument);

}  // namespace app
