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

// As above by the list's ICANN section alone: a domain under a suffix that
// a company runs for its customers ("blogspot.com") is that company's
// domain, since the company is who can act on a site under it. A name
// under a top-level domain the list does not hold has none.
bool IcannRegistrableDomain(std::string_view host, util::ShortText& domain);

// True when `label` ("com", "xn--p1ai", in lower case) is a top-level
// domain of the ICANN section; a name the list does not hold is none.
bool IsIcannTopLevelDomain(std::string_view label);

}  // namespace analysis
