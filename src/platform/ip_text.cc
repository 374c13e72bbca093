/*
 * Converts IP addresses between text and network-order bytes with inet_pton and inet_ntop; both
 * parsers share one helper that terminates the text first.
 */
#include "platform/ip_text.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace platform {
namespace {

// inet_pton wants a terminated string; the longest valid text is 45 bytes.
bool Parse(int family, std::string_view text, void* out) {
  char buffer[64];
  if (text.size() >= sizeof buffer || text.find('\0') != std::string_view::npos) return false;
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  // Malformed text gives 0 and an unsupported family -1; both become false.
  return inet_pton(family, buffer, out) == 1;
}

}  // namespace

bool ParseIpv4Text(std::string_view text, uint8_t out[4]) { return Parse(AF_INET, text, out); }

bool ParseIpv6Text(std::string_view text, uint8_t out[16]) { return Parse(AF_INET6, text, out); }

std::string SocketAddressText(const void* socket_address) {
  char text[INET6_ADDRSTRLEN] = {};
  sockaddr_storage copy;
  const auto* generic = static_cast<const sockaddr*>(socket_address);
  if (generic->sa_family == AF_INET) {
    // Copies just the family's own size, as the caller's structure may be shorter than
    // sockaddr_storage.
    std::memcpy(&copy, socket_address, sizeof(sockaddr_in));
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&copy);
    if (inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text) == nullptr) return {};
  } else if (generic->sa_family == AF_INET6) {
    std::memcpy(&copy, socket_address, sizeof(sockaddr_in6));
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&copy);
    if (inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text) == nullptr) return {};
  } else {
    return {};
  }
  return text;
}

}  // namespace platform
