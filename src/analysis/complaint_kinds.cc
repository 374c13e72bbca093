/*
 * Applies the user's choice of kinds to the run's switches, all or nothing.
 */
#include "analysis/complaint_kinds.h"

#include "util/ascii.h"
#include "util/words.h"

namespace analysis {

bool ChooseKinds(KindSwitches& switches, std::string_view names, std::string& unknown) {
  bool chosen[kKindCount] = {};
  for (std::string_view name : util::SplitAtBlanks(names)) {
    int found = -1;
    for (int kind = 0; kind < kKindCount; ++kind) {
      if (util::EqualsNoCase(name, kKinds[kind].name)) found = kind;
    }
    if (found < 0) {
      unknown.assign(name);
      return false;
    }
    chosen[found] = true;
  }
  // Reached only when every name was known, so a failed call leaves the switches untouched; blank
  // `names` turns every kind off.
  for (int kind = 0; kind < kKindCount; ++kind) switches.chosen[kind] = chosen[kind];
  return true;
}

}  // namespace analysis
