// IP addresses and prefixes, as read from mail header fields and settings.
//
// An IPv4 address is held as its IPv4-mapped IPv6 form (::ffff:a.b.c.d), so
// "::ffff:192.0.2.1" and "192.0.2.1" are one and the same address, compare
// equal and fall in the same prefixes.
#pragma once

#include <cstdint>
#include <string_view>

#include "util/short_text.h"

namespace analysis {

struct IpAddress {
  uint8_t bytes[16] = {};
  bool IsV4() const;
  bool operator==(const IpAddress&) const = default;
};

// A dotted quad or any textual IPv6 form ("::", an IPv4 tail). Nothing else
// is accepted: no blanks, no brackets, no "IPv6:" prefix (the caller removes
// those), no zone ("%eth0"), no port.
bool ParseIpAddress(std::string_view text, IpAddress& address);

// The canonical text: a dotted quad for IPv4, RFC 5952 for IPv6 (lower case,
// no leading zeros, the longest run of two or more zero groups as "::").
util::ShortText FormatIpAddress(const IpAddress& address);

// An address and the number of leading bits that count. The length is kept
// in bits of the 128-bit form: an IPv4 prefix /n is stored as 96 + n, so an
// IPv6 prefix covering ::ffff:0:0/96 covers IPv4 addresses too. Host bits
// are cleared.
struct IpPrefix {
  IpAddress address;
  int length = 128;
  bool operator==(const IpPrefix&) const = default;
};

// "ADDRESS" (a single address) or "ADDRESS/LENGTH", the length in decimal
// digits, at most 32 after an IPv4 address and 128 after an IPv6 one.
bool ParseIpPrefix(std::string_view text, IpPrefix& prefix);

bool PrefixContains(const IpPrefix& prefix, const IpAddress& address);

// False for the addresses no outside party answers for: private, loopback,
// link-local, shared, unique-local, multicast, unspecified, documentation
// and other reserved ranges (IPv4 as such, or mapped into IPv6).
bool IsPublicAddress(const IpAddress& address);

// The address with all bits after the first `length` (0..128) cleared.
IpAddress MaskedAddress(const IpAddress& address, int length);

}  // namespace analysis
