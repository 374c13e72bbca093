/*
 * Reads registry JSON into a Bootstrap and checks which service URL an address or a domain name is
 * then given. An empty string stands for no service, and text that is no registry makes the read
 * return false.
 */
#include "lookup/bootstrap.h"

#include <gtest/gtest.h>

namespace {

analysis::IpAddress Ip(const char* text) {
  analysis::IpAddress address;
  EXPECT_TRUE(analysis::ParseIpAddress(text, address)) << text;
  return address;
}

TEST(Bootstrap, MostSpecificPrefixAndHttpsFirst) {
  lookup::Bootstrap registry;
  ASSERT_TRUE(lookup::ReadBootstrapFile(R"({"version":"1.0","services":[
      [["193.0.0.0/8"], ["http://wide.example/rdap", "https://wide.example/rdap/"]],
      [["193.0.0.0/21", "200.0.0.0/8"], ["http://narrow.example/"]],
      [["10.0.0.0/8"], ["ftp://odd.example/"]]]})",
                                        lookup::BootstrapFile::kIpv4, registry));
  // Read into the same registry as the IPv4 file: the lookups below need the entries of both.
  ASSERT_TRUE(
      lookup::ReadBootstrapFile(R"({"services":[[["2001:db8::/32"], ["https://six.example/"]]]})",
                                lookup::BootstrapFile::kIpv6, registry));
  EXPECT_EQ(lookup::ServiceForAddress(registry, Ip("193.0.6.139")), "http://narrow.example/");
  // Outside the /21, so the /8 answers, with its https URL although the http one comes first.
  EXPECT_EQ(lookup::ServiceForAddress(registry, Ip("193.1.0.1")), "https://wide.example/rdap/");
  EXPECT_EQ(lookup::ServiceForAddress(registry, Ip("::ffff:200.1.2.3")), "http://narrow.example/");
  EXPECT_EQ(lookup::ServiceForAddress(registry, Ip("10.1.1.1")), "");  // no http(s) URL
  EXPECT_EQ(lookup::ServiceForAddress(registry, Ip("2001:db8::1")), "https://six.example/");
  EXPECT_EQ(lookup::ServiceForAddress(registry, Ip("2001:db9::1")), "");
}

TEST(Bootstrap, LongestLabelSuffixForDomains) {
  lookup::Bootstrap registry;
  ASSERT_TRUE(lookup::ReadBootstrapFile(R"({"services":[
      [["com", "net"], ["https://com.example/"]],
      [["uk"], ["https://uk.example/"]],
      [["co.uk"], ["https://co-uk.example/"]]]})",
                                        lookup::BootstrapFile::kDns, registry));
  EXPECT_EQ(lookup::ServiceForDomain(registry, "Cloudflare.COM"), "https://com.example/");
  EXPECT_EQ(lookup::ServiceForDomain(registry, "shop.example.co.uk."), "https://co-uk.example/");
  EXPECT_EQ(lookup::ServiceForDomain(registry, "example.uk"), "https://uk.example/");
  // Suffixes match by whole labels: xco.uk is not co.uk, so only uk is left.
  EXPECT_EQ(lookup::ServiceForDomain(registry, "example.xco.uk"), "https://uk.example/");
  EXPECT_EQ(lookup::ServiceForDomain(registry, "examplecom"), "");
}

TEST(Bootstrap, RefusesWhatIsNoRegistry) {
  for (const char* text : {"", "[]", "{\"services\":5}", "{\"services\":[", "\xff\xfe"}) {
    lookup::Bootstrap registry;
    EXPECT_FALSE(lookup::ReadBootstrapFile(text, lookup::BootstrapFile::kIpv4, registry)) << text;
  }
  // Malformed entries are passed over, the rest is kept.
  lookup::Bootstrap registry;
  EXPECT_TRUE(lookup::ReadBootstrapFile(
      R"({"services":[5, [[1, "300.0.0.0/8", "::/0"]], [["8.0.0.0/8"], ["https://ok.example/"]]]})",
      lookup::BootstrapFile::kIpv4, registry));
  EXPECT_EQ(lookup::ServiceForAddress(registry, Ip("8.8.8.8")), "https://ok.example/");
  EXPECT_EQ(registry.addresses.size(), 1u);
}

}  // namespace
