// "Look up contacts": before the walk, the origin addresses of every spam
// copy are gathered and their abuse desks asked for together, so the walk
// (files, names, order, log, review) is that of a run whose answers were
// known.
#pragma once

#include "app/run_context.h"

namespace app {

// Fills run.looked_up and points run.rules at it. Says once "Contact lookups
// off: REASON." when the network or the registry cannot be reached; a
// failure never ends the run.
void LookUpOriginContacts(RunContext& run);

}  // namespace app
