// What the network hands the lookups, on the input bytes: the address check
// (the bytes as a registry's text), a DNS answer's TXT records and the
// contact taken from them, and the back-off of a Retry-After value. Besides
// crashes it checks that an address passed holds only the bytes a plain
// address may, that the check keeps what it passed, and that a back-off
// stays within a day.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "lookup/abuse_zone.h"
#include "lookup/contact_address.h"
#include "lookup/net_loop.h"

namespace {

bool PlainByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '+' || c == '-' || c == '=' || c == '@';
}

void CheckAddress(std::string_view address) {
  if (address.empty()) return;
  FUZZ_CHECK(address.size() <= 254, std::string(address));
  size_t at = address.find('@');
  FUZZ_CHECK(at != std::string_view::npos && at > 0 && address.find('@', at + 1) == std::string_view::npos,
             std::string(address));
  for (char c : address) FUZZ_CHECK(PlainByte(c), std::string(address));
  FUZZ_CHECK(address.front() != '-' && address.front() != '.', std::string(address));
  FUZZ_CHECK(address.substr(at + 1).find('.') != std::string_view::npos, std::string(address));
  FUZZ_CHECK(lookup::UsableContact(address) == address, std::string(address));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string_view usable = lookup::UsableContact(text);
  CheckAddress(usable);
  FUZZ_CHECK(usable.empty() || text.ends_with(usable), "an address not taken from its text");

  std::vector<std::string> txt;
  lookup::NetFailure failure = lookup::ReadTxtAnswer(data, static_cast<int>(size), txt);
  FUZZ_CHECK(failure == lookup::NetFailure::kNone || txt.empty(), "a damaged answer gave records");
  // A filter refusing everything leaves no contact; none, the first usable.
  auto none = [](std::string_view) { return false; };
  FUZZ_CHECK(lookup::ContactFromTxt(txt, none).empty(), "the filter was passed by");
  CheckAddress(lookup::ContactFromTxt(txt));

  int64_t retry_after = 0;
  if (size >= sizeof retry_after) std::memcpy(&retry_after, data, sizeof retry_after);
  int64_t wait = lookup::BackOffSeconds(retry_after, 60);
  FUZZ_CHECK(wait >= 1 && wait <= 86400, std::to_string(retry_after));
  return 0;
}
