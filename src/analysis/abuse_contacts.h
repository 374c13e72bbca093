// The table of known abuse addresses ("Abuse contacts in: FILE"): lines of
// "KEY ADDRESS", KEY an IP address, a CIDR prefix or a domain name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/ip_address.h"

namespace analysis {

// Built once per run; lookups hash, with no allocation.
struct AbuseContacts {
  struct BitsHash {
    size_t operator()(const IpAddress& address) const;
  };
  // One map per prefix length in use (lengths over the 128-bit form,
  // longest first), from the masked address to an index into `addresses`.
  struct PrefixLevel {
    int length = 0;
    std::unordered_map<IpAddress, uint32_t, BitsHash> entries;
  };
  std::vector<PrefixLevel> levels;
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const;
  };
  // Lower-case domain name to an index into `addresses`.
  std::unordered_map<std::string, uint32_t, NameHash, std::equal_to<>> domains;
  std::vector<std::string> addresses;
};

// Reads the table from the text of the file: lines end at CR, CR LF, or LF
// in a file without any CR; byte 26 ends the data. Blank lines and lines
// whose first non-blank character is "#" are passed over. Every other line
// is KEY and ADDRESS separated by blanks (spaces, tabs); ADDRESS holds an
// "@" and no control character. A later line for the same key replaces an
// earlier one. Returns 0, or the 1-based number of the first malformed line
// (then the table is incomplete and must not be used).
size_t ParseAbuseContacts(std::string_view text, AbuseContacts& table);

struct AbuseContactsLoad {
  int error = 0;              // an errno value when the file could not be read
  size_t malformed_line = 0;  // see ParseAbuseContacts
  bool ok() const { return error == 0 && malformed_line == 0; }
};

// Reads the file `path` whole (it is read once per run) and parses it.
AbuseContactsLoad LoadAbuseContacts(std::string_view path, AbuseContacts& table);

// The address for `address`: the entry with the longest prefix holding it,
// or empty.
std::string_view AbuseContactForAddress(const AbuseContacts& table, const IpAddress& address);

// The address for a host name: the entry for the longest domain that is the
// name itself or a domain above it, letter case ignored, or empty.
std::string_view AbuseContactForName(const AbuseContacts& table, std::string_view host);

}  // namespace analysis
