// The registrable domain of a host name by the Public Suffix List: the
// organisation's domain, where RFC 2142 puts its abuse@ mailbox.
#pragma once

#include <string_view>

#include "util/short_text.h"

namespace analysis {

// "mail.example.co.uk" gives "example.co.uk" (in lower case). False, with
// `domain` cleared, for a public suffix itself ("co.uk"), a single label
// ("localhost"), an address, and anything that is not a host name. The
// list is the system's (the newer of the distribution's file and the one
// built into the library), loaded on first use.
bool RegistrableDomain(std::string_view host, util::ShortText& domain);

}  // namespace analysis
