/*
 * Turns address text into one 16-byte form and back, and answers range questions on that form.
 * Parsing puts an IPv4 address behind the mapped prefix, so masking and comparing need no case for
 * the family. A parsed prefix is stored already masked, which makes containment one mask and one
 * comparison, and the public address test runs its reserved ranges through the same parser.
 */
#include "analysis/ip_address.h"

#include <iterator>

#include "platform/ip_text.h"

namespace analysis {
namespace {

constexpr uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

bool LooksLikeIpv6(std::string_view text) { return text.find(':') != std::string_view::npos; }

// Digits come out lowest first, so they are buffered and appended backwards; the callers pass one
// byte, at most three digits.
void AppendDecimal(util::ShortText& text, unsigned value) {
  char digits[8];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (n > 0) text += digits[--n];
}

void AppendHex(util::ShortText& text, unsigned value) {
  static constexpr char kHex[] = "0123456789abcdef";
  bool started = false;
  for (int shift = 12; shift >= 0; shift -= 4) {
    unsigned digit = (value >> shift) & 0xf;
    // Leading zeros are skipped, but the last digit is written even when zero: 0x0db8 gives "db8"
    // and 0 gives "0".
    if (digit != 0 || started || shift == 0) {
      text += kHex[digit];
      started = true;
    }
  }
}

}  // namespace

bool IpAddress::IsV4() const {
  for (int i = 0; i < 12; ++i) {
    if (bytes[i] != kMappedPrefix[i]) return false;
  }
  return true;
}

bool ParseIpAddress(std::string_view text, IpAddress& address) {
  // Filled apart from the output, so a failed parse leaves the caller's address as it was.
  IpAddress parsed;
  if (LooksLikeIpv6(text)) {
    if (!platform::ParseIpv6Text(text, parsed.bytes)) return false;
  } else {
    for (int i = 0; i < 12; ++i) parsed.bytes[i] = kMappedPrefix[i];
    if (!platform::ParseIpv4Text(text, parsed.bytes + 12)) return false;
  }
  address = parsed;
  return true;
}

util::ShortText FormatIpAddress(const IpAddress& address) {
  util::ShortText text;
  if (address.IsV4()) {
    for (int i = 12; i < 16; ++i) {
      if (i > 12) text += '.';
      AppendDecimal(text, address.bytes[i]);
    }
    return text;
  }
  unsigned groups[8];
  for (int i = 0; i < 8; ++i) groups[i] = (address.bytes[2 * i] << 8) | address.bytes[2 * i + 1];
  // The first longest run of at least two zero groups becomes "::".
  int best_start = -1, best_length = 1;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int start = i;
    while (i < 8 && groups[i] == 0) ++i;
    // Starting from a length of 1 leaves a lone zero group written out, and the strict comparison
    // keeps the first of two equal runs.
    if (i - start > best_length) {
      best_start = start;
      best_length = i - start;
    }
  }
  for (int i = 0; i < 8; ++i) {
    if (i == best_start) {
      text += "::";
      i += best_length - 1;
      continue;
    }
    // The group after the run needs no colon, as "::" brought it. For 2001:db8::1 the run starts
    // at 2 with length 5, so group 7 follows directly.
    if (i > 0 && i != best_start + best_length) text += ':';
    AppendHex(text, groups[i]);
  }
  return text;
}

IpAddress MaskedAddress(const IpAddress& address, int length) {
  IpAddress masked = address;
  for (int i = 0; i < 16; ++i) {
    // How many bits of byte i still count. With length 100, byte 12 has 4 left and is masked with
    // 0xf0, and the bytes after it become 0.
    int bits = length - 8 * i;
    if (bits >= 8) continue;
    masked.bytes[i] &= bits <= 0 ? 0 : static_cast<uint8_t>(0xff00 >> bits);
  }
  return masked;
}

bool ParseIpPrefix(std::string_view text, IpPrefix& prefix) {
  size_t slash = text.find('/');
  IpAddress address;
  if (!ParseIpAddress(text.substr(0, slash), address)) return false;
  // The length counts in the family the text was written in.
  bool written_as_v4 = !LooksLikeIpv6(text.substr(0, slash));
  int length = 128;
  if (slash != std::string_view::npos) {
    std::string_view digits = text.substr(slash + 1);
    // Three digits at most keep the sum below 1000, so it cannot overflow before the range check.
    if (digits.empty() || digits.size() > 3) return false;
    length = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      length = length * 10 + (c - '0');
    }
    if (length > (written_as_v4 ? 32 : 128)) return false;
    if (written_as_v4) length += 96;
  }
  prefix.address = MaskedAddress(address, length);
  prefix.length = length;
  return true;
}

// Relies on prefix.address having its host bits cleared, as ParseIpPrefix leaves it; with host
// bits set it would match nothing.
bool PrefixContains(const IpPrefix& prefix, const IpAddress& address) {
  return MaskedAddress(address, prefix.length) == prefix.address;
}

bool IsPublicAddress(const IpAddress& address) {
  // The ranges are parsed on the first call only; the array is static, so the pointer stays valid
  // afterwards.
  static const auto* reserved = [] {
    static const char* const kRanges[] = {
        "0.0.0.0/8",       "10.0.0.0/8",     "100.64.0.0/10", "127.0.0.0/8",    "169.254.0.0/16",
        "172.16.0.0/12",   "192.0.0.0/24",   "192.0.2.0/24",  "192.168.0.0/16", "198.18.0.0/15",
        "198.51.100.0/24", "203.0.113.0/24", "224.0.0.0/3",   "::/128",         "::1/128",
        "64:ff9b:1::/48",  "100::/64",       "2001:db8::/32", "3fff::/20",      "fc00::/7",
        "fe80::/10",       "ff00::/8",
    };
    static IpPrefix prefixes[std::size(kRanges)];
    for (size_t i = 0; i < std::size(kRanges); ++i) ParseIpPrefix(kRanges[i], prefixes[i]);
    return &prefixes;
  }();
  for (const IpPrefix& prefix : *reserved) {
    if (PrefixContains(prefix, address)) return false;
  }
  return true;
}

}  // namespace analysis
