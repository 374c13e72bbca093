// The RDAP answer reader and the service registry reader on the input bytes.
// Besides crashes it checks that a found contact is a usable address, that
// every range runs forward, that a related link is an http(s) URL, and that
// a second reading gives the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "lookup/bootstrap.h"
#include "lookup/contact_address.h"
#include "lookup/rdap_answer.h"
#include "util/ascii.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  lookup::RdapAnswer answer = lookup::ReadRdapAnswer(text);
  lookup::RdapAnswer again = lookup::ReadRdapAnswer(text);
  FUZZ_CHECK(answer.valid == again.valid && answer.contact == again.contact &&
                 answer.ranges == again.ranges && answer.related == again.related &&
                 answer.facts == again.facts,
             "a second reading differs");
  // What a domain answer says of its registration is shown and kept as it
  // is: a plain date, digits, a printable name.
  const lookup::DomainFacts& facts = answer.facts;
  FUZZ_CHECK(facts.registered.empty() || (facts.registered.size() == 10 && facts.registered[4] == '-' &&
                                          facts.registered[7] == '-'),
             facts.registered);
  FUZZ_CHECK(std::all_of(facts.registrar_id.begin(), facts.registrar_id.end(),
                         [](char c) { return c >= '0' && c <= '9'; }),
             facts.registrar_id);
  FUZZ_CHECK(facts.registrar_name.size() <= 64 &&
                 std::all_of(facts.registrar_name.begin(), facts.registrar_name.end(),
                             [](char c) { return c >= ' ' && c < 127; }) &&
                 lookup::CleanRegistrarName(facts.registrar_name) == facts.registrar_name,
             facts.registrar_name);
  FUZZ_CHECK(answer.contact.empty() || lookup::IsUsableContact(answer.contact), answer.contact);
  FUZZ_CHECK(answer.valid || (answer.contact.empty() && answer.ranges.empty()), "an invalid answer says something");
  for (const lookup::AddressRange& range : answer.ranges) {
    FUZZ_CHECK(range.first.IsV4() == range.last.IsV4(), "a range across families");
    FUZZ_CHECK(!std::lexicographical_compare(range.last.bytes, range.last.bytes + 16, range.first.bytes,
                                             range.first.bytes + 16),
               "a range running backwards");
  }
  FUZZ_CHECK(answer.related.empty() || util::StartsWithNoCase(answer.related, "http://") ||
                 util::StartsWithNoCase(answer.related, "https://"),
             answer.related);

  // A filter refusing everything leaves no contact.
  auto none = [](std::string_view) { return false; };
  FUZZ_CHECK(lookup::ReadRdapAnswer(text, none).contact.empty(), "the filter was passed by");

  lookup::Bootstrap registry;
  for (lookup::BootstrapFile file :
       {lookup::BootstrapFile::kIpv4, lookup::BootstrapFile::kIpv6, lookup::BootstrapFile::kDns}) {
    lookup::ReadBootstrapFile(text, file, registry);
  }
  for (const lookup::AddressService& service : registry.addresses) {
    FUZZ_CHECK(service.base.ends_with("/"), service.base);
    FUZZ_CHECK(lookup::ServiceForAddress(registry, service.prefix.address).size() > 0, service.base);
  }
  for (const lookup::DomainService& service : registry.domains) {
    FUZZ_CHECK(service.base.ends_with("/"), service.base);
  }
  return 0;
}
