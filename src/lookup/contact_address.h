// Whether an abuse address found in a registry answer or a DNS zone can be
// written into a complaint.
#pragma once

#include <string_view>

namespace lookup {

// One "@", a domain part holding a ".", no blank or control byte, at most
// 254 bytes, and none of the texts registries put where they hide or never
// had an address ("redacted", "not disclosed", "please query", and two
// fixed stand-in addresses).
bool IsUsableContact(std::string_view address);

}  // namespace lookup
