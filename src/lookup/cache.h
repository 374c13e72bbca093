// Answers kept between runs: which abuse address (or none) a network, a
// domain name or an abuse zone gave, and which servers asked to be left
// alone for a while.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lookup/rdap_answer.h"

namespace lookup {

inline constexpr int64_t kKeepContactSeconds = 7 * 24 * 3600;
inline constexpr int64_t kKeepNoContactSeconds = 24 * 3600;

struct CacheEntry {
  enum class Kind : uint8_t {
    kRange,      // every address from `range.first` to `range.last`
    kName,       // the domain `name`
    kServerOff,  // the server `name` (host:port) answered 429
  };
  Kind kind = Kind::kRange;
  AddressRange range;
  std::string name;     // lower case
  std::string contact;  // empty: the source had no usable address
  std::string source;   // the URL asked, or the zone
  int64_t expires = 0;  // seconds since 1970 (UTC)
  // A domain answer read by this version: what it said of the name's
  // registration (a line of an older one does not say, and is asked again).
  bool has_facts = false;
  DomainFacts facts;
  bool operator==(const CacheEntry&) const = default;
};

struct Cache {
  std::vector<CacheEntry> entries;
  // Set by Remember: the cache holds something its file does not.
  bool changed = false;
};

// One line: KIND KEY CONTACT SOURCE EXPIRES, blank-separated, where KIND is
// "range", "name" or "off", KEY is "FIRST-LAST", a domain or host:port, and
// CONTACT is "none" when there was no address. A name's line goes on with
// REGISTERED REGISTRAR-ID REGISTRAR ("none" each when not known), the
// registrar's name with "%" and blanks written "%25" and "%20".
std::string CacheLine(const CacheEntry& entry);
// False for a line that cannot be read (it is then passed over).
bool ReadCacheLine(std::string_view line, CacheEntry& entry);

bool RangeHolds(const AddressRange& range, const analysis::IpAddress& address);

// The answer for an address still valid at `now`: of the ranges holding it
// the narrowest (a zone's answer for the address itself before its
// network's); nullptr when none.
const CacheEntry* FindAddress(const Cache& cache, const analysis::IpAddress& address, int64_t now);
// A domain's answer; with `with_facts` only one that says what it knows of
// the name's registration.
const CacheEntry* FindName(const Cache& cache, std::string_view domain, int64_t now,
                           bool with_facts = false);
// The time until which `server` (host:port) is left alone; 0 when it is not.
int64_t ServerOffUntil(const Cache& cache, std::string_view server, int64_t now);

// Adds an entry, replacing one with the same kind, key and source.
void Remember(Cache& cache, CacheEntry entry);

// Leaves one entry per kind, key and source, as Remember would have after
// adding the entries in order: the last one's content at the first one's
// place. For a whole file's entries added at once.
void KeepOnePerKey(Cache& cache);

// A cache's entries in the order of their kind, key and source, for
// matching many entries against it at once; valid while its entries stay
// where they are.
struct KeyIndex {
  std::vector<uint32_t> order;
};
KeyIndex IndexKeys(const Cache& cache);
// The entry with the kind, key and source of `entry`; nullptr when none.
const CacheEntry* FindKey(const Cache& cache, const KeyIndex& index, const CacheEntry& entry);

}  // namespace lookup
