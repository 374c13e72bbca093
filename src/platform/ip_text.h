// The host's reading of IP address text, for the portable address type in
// analysis/ip_address.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// A dotted quad of four decimal numbers (no leading zeros) into `out`.
bool ParseIpv4Text(std::string_view text, uint8_t out[4]);

// Any textual form of an IPv6 address ("::" and an IPv4 tail included, no
// zone) into `out`.
bool ParseIpv6Text(std::string_view text, uint8_t out[16]);

// The address of a socket address structure (AF_INET or AF_INET6, as a
// resolver library returns them) as text; empty for any other family.
std::string SocketAddressText(const void* socket_address);

}  // namespace platform
