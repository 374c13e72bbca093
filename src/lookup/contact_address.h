// Whether an abuse address found in a registry answer, a DNS zone or the
// cache can be written into a complaint. Such an address stands in a header
// field, on a mail program's command line and among a send command's
// recipients, so only a plain address passes: nothing in it can quote, list,
// pipe or substitute.
#pragma once

#include <string_view>

namespace lookup {

// One "@"; a local part of letters, digits and ". _ + - =" that begins
// with neither "-" nor "." and holds no empty dot-separated part; a domain
// of letters, digits, ".", "-" and "_" with a "." in it and no empty label
// (an international name only in its ASCII form); at most 254 bytes; and
// none of the texts registries put where they hide or never had an address
// ("redacted", "not disclosed", "please query", and two fixed stand-ins).
bool IsUsableContact(std::string_view address);

// The address a registry or a zone gave as `text`, "mailto:" before it
// dropped, when it is usable; empty otherwise.
std::string_view UsableContact(std::string_view text);

}  // namespace lookup
