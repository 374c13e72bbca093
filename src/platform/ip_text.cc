#include "platform/ip_text.h"

#include <arpa/inet.h>

#include <cstring>

namespace platform {
namespace {

// inet_pton wants a terminated string; the longest valid text is 45 bytes.
bool Parse(int family, std::string_view text, void* out) {
  char buffer[64];
  if (text.size() >= sizeof buffer || text.find('\0') != std::string_view::npos) return false;
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return inet_pton(family, buffer, out) == 1;
}

}  // namespace

bool ParseIpv4Text(std::string_view text, uint8_t out[4]) { return Parse(AF_INET, text, out); }

bool ParseIpv6Text(std::string_view text, uint8_t out[16]) { return Parse(AF_INET6, text, out); }

}  // namespace platform
