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
    // Starting from "stale" shows that a refused host also clears the output: for "co.uk" the view
    // must be "", not text left from an earlier call.
    util::ShortText domain = "stale";
    // One column states both results: the return value must be true exactly when the expected
    // domain is not empty.
    EXPECT_EQ(analysis::RegistrableDomain(c.host, domain), *c.domain != '\0') << c.host;
    EXPECT_EQ(domain.view(), c.domain) << c.host;
  }
}

}  // namespace

namespace {

TEST(RegistrableDomain, ByTheIcannSection) {
  const struct {
    const char* host;
    const char* domain;  // "" for none
  } cases[] = {
      {"mail.example.co.uk", "example.co.uk"},
      {"Spammer.Blogspot.COM", "blogspot.com"},
      {"a.b.example.com.", "example.com"},
      {"xn--bcher-kva.de", "xn--bcher-kva.de"},
      {"co.uk", ""},
      {"localhost", ""},
      {"www.intranet", ""},
      {"66.94.230.35", ""},
      {"bad!name.example.com", ""},
  };
  for (const auto& c : cases) {
    util::ShortText domain = "stale";
    EXPECT_EQ(analysis::IcannRegistrableDomain(c.host, domain), *c.domain != '\0') << c.host;
    EXPECT_EQ(domain.view(), c.domain) << c.host;
  }
}

TEST(RegistrableDomain, IcannTopLevelDomains) {
  for (const char* label : {"com", "uk", "world", "xn--p1ai", "de"}) {
    EXPECT_TRUE(analysis::IsIcannTopLevelDomain(label)) << label;
  }
  // "co.uk" is a public suffix yet refused, because a top-level domain is a single label.
  for (const char* label : {"txt", "localdomain", "", "co.uk", "exe", "1"}) {
    EXPECT_FALSE(analysis::IsIcannTopLevelDomain(label)) << label;
  }
}

}  // namespace
