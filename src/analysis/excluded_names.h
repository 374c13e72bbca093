// The excluded-names list (BADNAME in the current directory) and the
// screening of candidate sites.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/target.h"
#include "platform/file_system.h"
#include "util/short_text.h"

namespace analysis {

// The list is held in memory and read again whenever the file changed, so a
// lookup costs the same however many copies the run handles. The lines lie
// back to back in one text with an open-addressing table over them: a long
// list loads with a few allocations instead of one per line.
struct ExcludedNames {
  bool present = false;  // ExcludedNamesPresent
  bool loaded = false;
  platform::FileStamp stamp;
  std::string storage;
  std::vector<size_t> starts;   // line i is storage[starts[i], starts[i + 1])
  std::vector<uint32_t> slots;  // line index + 1, or 0 for an empty slot
};

// Whether BADNAME exists as a readable file, decided once at start-up.
void OpenExcludedNames(ExcludedNames& list);

// True when `site` may get a complaint: not listed in BADNAME (a whole-line
// exact match), at least 5 characters, holding a dot. BADNAME is examined
// for changes first; with `recheck` false the list as last examined is used,
// for a site screened right after another one with nothing in between.
bool IsAcceptableSite(ExcludedNames& list, const util::ShortText& site, bool recheck = true);

// True when `name` is a line of BADNAME, and nothing else: for a text such
// as an IPv6 address, which the other rules of a site do not fit.
bool IsExcludedName(ExcludedNames& list, std::string_view name, bool recheck = true);

// The screening of a site as one decision with its reason: with
// `host_rule`, a plain host name (a derived site); then not listed in
// BADNAME, at least 5 characters, holding a dot. A refused site that is
// listed is said to be listed, whatever else it breaks.
SiteRefusal ScreenSite(ExcludedNames& list, const util::ShortText& site, bool host_rule,
                       bool recheck = true);

// Derived sites must be plain host names: letters, digits, ".", "-", "_".
bool IsHostName(std::string_view site);
inline bool IsHostName(const util::ShortText& site) { return IsHostName(site.view()); }
inline bool IsHostName(const char* site) { return IsHostName(std::string_view(site)); }

}  // namespace analysis
