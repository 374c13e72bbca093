// Whether an address belongs to the public Internet: only those are asked
// about, so no private network's address ever leaves the machine.
#pragma once

#include "analysis/ip_address.h"

namespace lookup {

// False for private, loopback, link-local, shared, unique-local,
// multicast, unspecified, reserved and documentation ranges.
bool IsPublicAddress(const analysis::IpAddress& address);

}  // namespace lookup
