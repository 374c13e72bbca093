/*
 * Decides which hop of a Received chain is the origin by testing connecting addresses against
 * trusted prefixes. FeedReceivedField passes over skipped fields and trusted hops, then stores the
 * first untrusted hop and ends the walk. The state lives in the caller's OriginWalk, so the fields
 * of one copy must be fed top to bottom into the same one.
 */
#include "analysis/mail_origin.h"

#include <initializer_list>

#include "util/words.h"

namespace analysis {
namespace {

struct PrefixList {
  IpPrefix items[8];
  int count = 0;
};

PrefixList MakeList(std::initializer_list<std::string_view> texts) {
  PrefixList list;
  for (std::string_view text : texts) {
    // The count moves only after a successful parse, so a text that fails leaves its slot to the
    // next one; texts past the eighth are dropped.
    if (list.count < 8 && ParseIpPrefix(text, list.items[list.count])) ++list.count;
  }
  return list;
}

bool InList(const PrefixList& list, const IpAddress& address) {
  for (int i = 0; i < list.count; ++i) {
    if (PrefixContains(list.items[i], address)) return true;
  }
  return false;
}

// Parsed once, on first use.
const PrefixList& Loopback() {
  static const PrefixList list = MakeList({"127.0.0.0/8", "::1"});
  return list;
}

const PrefixList& PrivateNetworks() {
  static const PrefixList list =
      MakeList({"10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "100.64.0.0/10", "169.254.0.0/16",
                "fe80::/10", "fc00::/7"});
  return list;
}

}  // namespace

bool AddTrustedRelays(std::string_view value, TrustedRelays& relays) {
  // Collected apart, so that a bad word after good ones leaves `relays` untouched.
  std::vector<IpPrefix> items;
  for (std::string_view word : util::SplitAtBlanks(value)) {
    IpPrefix prefix;
    if (!ParseIpPrefix(word, prefix)) return false;
    items.push_back(prefix);
  }
  relays.prefixes.insert(relays.prefixes.end(), items.begin(), items.end());
  relays.given = true;
  return true;
}

bool IsTrusted(const TrustedRelays& relays, const IpAddress& address) {
  if (InList(Loopback(), address)) return true;
  if (!relays.given) return InList(PrivateNetworks(), address);
  for (const IpPrefix& prefix : relays.prefixes) {
    if (PrefixContains(prefix, address)) return true;
  }
  return false;
}

bool IsPrivateNetworkAddress(const IpAddress& address) {
  return InList(Loopback(), address) || InList(PrivateNetworks(), address);
}

bool FeedReceivedField(OriginWalk& walk, const TrustedRelays& relays, std::string_view value) {
  if (walk.finished) return false;
  ReceivedHop hop;
  switch (ReadReceivedField(value, hop)) {
    case ReceivedReading::kSkipped:
      return true;
    case ReceivedReading::kUnreadable:
      walk.finished = true;
      return false;
    case ReceivedReading::kHop:
      break;
  }
  if (IsTrusted(relays, hop.address)) return true;
  walk.origin = hop;
  walk.origin_field.assign(value);
  walk.origin_found = walk.finished = true;
  return false;
}

}  // namespace analysis
