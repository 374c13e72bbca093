// The origin of a mail spam copy: the host that handed it to the user's own
// trusted relays, found by walking the Received: fields from the top.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "analysis/ip_address.h"
#include "analysis/received_field.h"

namespace analysis {

// The user's relays from the "Trusted relays: " lines.
struct TrustedRelays {
  std::vector<IpPrefix> prefixes;
  bool given = false;  // a line was given, even one without items
};

// Adds the blank-separated items of one line's value (addresses and CIDR
// prefixes). False when an item is invalid; then nothing is added and the
// caller reports the key and the value.
bool AddTrustedRelays(std::string_view value, TrustedRelays& relays);

// Loopback addresses always; with no "Trusted relays: " line also private
// (RFC 1918), shared (100.64.0.0/10), link-local and unique-local IPv6
// addresses; otherwise the listed prefixes.
bool IsTrusted(const TrustedRelays& relays, const IpAddress& address);

// A private, shared, link-local, unique-local or loopback address: the
// user's own network (trusted by default). As an origin it means the
// "Trusted relays: " lines leave out one of the user's relays, so it gets
// no complaint.
bool IsPrivateNetworkAddress(const IpAddress& address);

// The walk over one copy's Received: fields, fed top to bottom. The first
// field whose connecting address is not trusted gives the origin; the walk
// then ends, since anything below that hop may be forged. Fields that are
// skipped (no "from" or "by" part, the user's own retrieval, a hand-over
// inside one system) are passed over; a field whose "from" part cannot be
// read ends the walk without an origin, since the hops below it cannot be
// placed.
struct OriginWalk {
  bool finished = false;  // no further field is read
  bool origin_found = false;
  ReceivedHop origin;
  std::string origin_field;  // the Received field the origin was read from
};

// Feeds the next field (its value, continuation lines joined). Returns true
// while the walk wants more fields.
bool FeedReceivedField(OriginWalk& walk, const TrustedRelays& relays, std::string_view value);

}  // namespace analysis
