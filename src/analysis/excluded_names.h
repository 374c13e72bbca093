// The excluded-names list (BADNAME in the current directory) and the
// screening of candidate sites.
#pragma once

#include <string_view>

#include "util/short_text.h"

namespace analysis {

// True when BADNAME exists as a readable file; decided once, at start-up.
bool OpenExcludedNames();

// True when `site` may get a complaint: not listed in BADNAME (a whole-line
// exact match), at least 5 characters, holding a dot. BADNAME is examined
// for changes first; with `recheck` false the list as last examined is used,
// for a site screened right after another one with nothing in between.
bool IsAcceptableSite(const util::ShortText& site, bool recheck = true);

// Derived sites must be plain host names: letters, digits, ".", "-", "_".
bool IsHostName(std::string_view site);
inline bool IsHostName(const util::ShortText& site) { return IsHostName(site.view()); }
inline bool IsHostName(const char* site) { return IsHostName(std::string_view(site)); }

}  // namespace analysis
