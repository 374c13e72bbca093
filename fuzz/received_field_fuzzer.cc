// The Received: field reader on the input bytes as one field value, and the
// origin walk on its lines as a chain. Besides crashes it checks that a found
// address formats to text that reads back as the same address, that a
// reverse name is empty or a dotted host name, that the reading is the same
// every time, and that a found origin is never a trusted address.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/excluded_names.h"
#include "analysis/ip_address.h"
#include "analysis/mail_origin.h"
#include "analysis/received_field.h"
#include "fuzz_support.h"

namespace {

void CheckHop(const analysis::ReceivedHop& hop) {
  util::ShortText text = analysis::FormatIpAddress(hop.address);
  analysis::IpAddress again;
  FUZZ_CHECK(analysis::ParseIpAddress(text.view(), again), std::string(text.view()));
  FUZZ_CHECK(again == hop.address, std::string(text.view()));
  std::string_view name = hop.reverse_name.view();
  if (name.empty()) return;
  FUZZ_CHECK(analysis::IsHostName(name), std::string(name));
  FUZZ_CHECK(name.find('.') != std::string_view::npos, std::string(name));
  FUZZ_CHECK(name.front() != '.' && name.back() != '.', std::string(name));
  FUZZ_CHECK(!analysis::ParseIpAddress(name, again), std::string(name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view value(reinterpret_cast<const char*>(data), size);

  analysis::ReceivedHop hop, second;
  bool found = analysis::ParseReceivedField(value, hop);
  FUZZ_CHECK(analysis::ParseReceivedField(value, second) == found, "a second reading differs");
  if (found) {
    CheckHop(hop);
    FUZZ_CHECK(second.address == hop.address && second.reverse_name == hop.reverse_name,
               "a second reading differs");
  }

  // Each line a field of the chain, top first; the first byte picks whether
  // the user listed relays.
  analysis::TrustedRelays relays;
  if (size > 0 && (data[0] & 1) != 0)
    analysis::AddTrustedRelays("192.0.2.0/24 2001:db8::/32", relays);
  analysis::OriginWalk walk;
  size_t start = 0;
  while (start <= value.size()) {
    size_t end = value.find('\n', start);
    if (end == std::string_view::npos) end = value.size();
    if (!analysis::FeedReceivedField(walk, relays, value.substr(start, end - start))) break;
    start = end + 1;
  }
  if (walk.origin_found) {
    CheckHop(walk.origin);
    FUZZ_CHECK(!analysis::IsTrusted(relays, walk.origin.address), "a trusted origin");
  }

  // The input as a prefix: it holds its own address.
  analysis::IpPrefix prefix;
  if (analysis::ParseIpPrefix(value, prefix)) {
    FUZZ_CHECK(analysis::PrefixContains(prefix, prefix.address), std::string(value));
  }
  return 0;
}
