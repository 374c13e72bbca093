// Registrable domains by the system's Public Suffix List.
#include "analysis/registrable_domain.h"

#include <gtest/gtest.h>

namespace {

TEST(RegistrableDomain, OfHostNames) {
  const struct {
    const char* host;
    const char* domain;  // "" for none
  } cases[] = {
      {"mail.example.co.uk", "example.co.uk"},
      {"example.co.uk", "example.co.uk"},
      {"a.b.c.example.com", "example.com"},
      {"MX1.Example.COM", "example.com"},
      {"mail.example.com.", "example.com"},
      {"relay.example.org", "example.org"},
      {"co.uk", ""},
      {"com", ""},
      {"localhost", ""},
      {"192.0.2.1", ""},
      {"2001:db8::1", ""},
      {"", ""},
      {"bad!name.example.com", ""},
      {"with space.example.com", ""},
  };
  for (const auto& c : cases) {
    util::ShortText domain = "stale";
    EXPECT_EQ(analysis::RegistrableDomain(c.host, domain), *c.domain != '\0') << c.host;
    EXPECT_EQ(domain.view(), c.domain) << c.host;
  }
}

}  // namespace
