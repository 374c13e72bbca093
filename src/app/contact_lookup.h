// "Look up contacts": before the walk, every spam copy's origin address and
// ("Advertised sites") the hosts and domains it advertises are gathered and
// their abuse desks asked for together, so the walk (files, names, order,
// log, review) is that of a run whose answers were known.
#pragma once

#include <string>
#include <vector>

#include "app/run_context.h"

namespace app {

// For the copies the walk will read: fills run.looked_up (the contacts of
// origin addresses and of advertised sites' addresses), run.looked_up_hosts
// (each advertised host's first public address) and run.looked_up_registrars
// ("Report registrars"), points run.rules at them and writes the cache back.
// Says once "Contact lookups off: REASON." when the network or the registry
// cannot be reached; a failure never ends the run.
void LookUpContacts(RunContext& run);

// The same for the copy files `paths` (one copy a file), as "tolva
// --explain" shows them: the cache is read but not written. A file that
// cannot be read is passed over.
void LookUpContactsOf(RunContext& run, const std::vector<std::string>& paths);

}  // namespace app
