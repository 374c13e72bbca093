// Address and prefix text: what is accepted, the canonical form, containment.
#include "analysis/ip_address.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using analysis::IpAddress;
using analysis::IpPrefix;

// Parses and formats in one step, with a marker for refused text that no formatted address can
// equal. One table can thus hold accepted and refused spellings side by side.
std::string Canonical(const char* text) {
  IpAddress address;
  if (!analysis::ParseIpAddress(text, address)) return "(refused)";
  return std::string(analysis::FormatIpAddress(address).view());
}

TEST(IpAddress, ParsesAndFormatsCanonically) {
  const struct {
    const char* text;
    const char* canonical;
  } cases[] = {
      {"192.0.2.1", "192.0.2.1"},
      {"0.0.0.0", "0.0.0.0"},
      {"255.255.255.255", "255.255.255.255"},
      {"2001:DB8:0:0:0:0:0:1", "2001:db8::1"},
      {"2001:0db8:0000:0000:0000:ff00:0042:8329", "2001:db8::ff00:42:8329"},
      {"::", "::"},
      {"::1", "::1"},
      {"1::", "1::"},
      {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},  // one zero group stays
      {"2001:0:0:1:0:0:0:1", "2001:0:0:1::1"},           // the longer run wins
      {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},     // the first of equal runs
      {"::ffff:192.0.2.1", "192.0.2.1"},                 // IPv4-mapped is IPv4
      {"::FFFF:c000:0201", "192.0.2.1"},
      {"64:ff9b::192.0.2.1", "64:ff9b::c000:201"},  // an IPv4 tail elsewhere
      {"::192.0.2.1", "::c000:201"},
      {"fe80::1", "fe80::1"},
      {"", "(refused)"},
      {"192.0.2", "(refused)"},
      {"192.0.2.256", "(refused)"},
      {"192.0.2.01", "(refused)"},
      {" 192.0.2.1", "(refused)"},
      {"192.0.2.1 ", "(refused)"},
      {"[192.0.2.1]", "(refused)"},
      {"IPv6:2001:db8::1", "(refused)"},
      {"2001:db8::1%eth0", "(refused)"},
      {"2001:db8:::1", "(refused)"},
      {"1:2:3:4:5:6:7:8:9", "(refused)"},
      {"12345::1", "(refused)"},
      {"example.com", "(refused)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Canonical(c.text), c.canonical) << c.text;
  IpAddress address;
  // The length of 10 takes in the zero byte after the nine visible characters. Passed as a plain C
  // string, the text would end before that byte and be accepted, so the explicit view is what
  // proves that the parser looks at the full length.
  EXPECT_FALSE(analysis::ParseIpAddress(std::string_view("192.0.2.1\0", 10), address));
}

TEST(IpAddress, FormattedTextParsesBackToTheSameAddress) {
  for (const char* text : {"2001:db8::1", "::", "1:0:0:2::3", "ffff::", "198.51.100.7",
                           "::ffff:0:1", "1:2:3:4:5:6:7:8"}) {
    IpAddress first, again;
    // ASSERT leaves the test at the first text that does not parse, since comparing addresses that
    // were never filled would say nothing.
    ASSERT_TRUE(analysis::ParseIpAddress(text, first)) << text;
    ASSERT_TRUE(analysis::ParseIpAddress(analysis::FormatIpAddress(first).view(), again)) << text;
    EXPECT_EQ(first, again) << text;
  }
}

TEST(IpPrefix, ParsesAndContains) {
  const struct {
    const char* prefix;
    const char* address;
    bool contained;
  } cases[] = {
      {"192.0.2.0/24", "192.0.2.200", true},
      {"192.0.2.0/24", "192.0.3.1", false},
      {"192.0.2.77/24", "192.0.2.1", true},  // host bits do not count
      {"192.0.2.7", "192.0.2.7", true},      // a single address
      {"192.0.2.7", "192.0.2.8", false},
      {"192.0.2.7/32", "::ffff:192.0.2.7", true},
      {"0.0.0.0/0", "203.0.113.9", true},
      {"0.0.0.0/0", "2001:db8::1", false},  // IPv4 prefixes hold IPv4 only
      {"100.64.0.0/10", "100.127.255.255", true},
      {"100.64.0.0/10", "100.128.0.0", false},
      {"2001:db8::/32", "2001:db8:ffff::1", true},
      {"2001:db8::/32", "2001:db9::1", false},
      {"fe80::/10", "febf::1", true},
      {"fe80::/10", "fec0::1", false},
      {"::ffff:192.0.2.0/120", "192.0.2.9", true},  // IPv6 text counts IPv6 bits
      {"2001:db8::1/128", "2001:db8::1", true},
      {"2001:db8::/0", "2001:db8::1", true},
  };
  for (const auto& c : cases) {
    IpPrefix prefix;
    IpAddress address;
    ASSERT_TRUE(analysis::ParseIpPrefix(c.prefix, prefix)) << c.prefix;
    ASSERT_TRUE(analysis::ParseIpAddress(c.address, address)) << c.address;
    EXPECT_EQ(analysis::PrefixContains(prefix, address), c.contained)
        << c.prefix << " " << c.address;
  }
}

TEST(IpPrefix, RefusesBadText) {
  // A length must fit the family, at most 32 or 128, and consist of nothing but digits: signs,
  // blanks, a trailing letter and a second slash are refused. "0024" is refused too, although its
  // value would be in range.
  for (const char* text : {"192.0.2.0/33", "2001:db8::/129", "192.0.2.0/", "192.0.2.0/-1",
                           "192.0.2.0/ 24", "192.0.2.0/24 ", "192.0.2.0/2x", "192.0.2.0/0024",
                           "192.0.2.0/24/1", "/24", "example.com/24", "192.0.2.0/+8"}) {
    IpPrefix prefix;
    EXPECT_FALSE(analysis::ParseIpPrefix(text, prefix)) << text;
  }
  IpPrefix a, b;
  ASSERT_TRUE(analysis::ParseIpPrefix("192.0.2.77/24", a));
  ASSERT_TRUE(analysis::ParseIpPrefix("192.0.2.0/24", b));
  // The two texts differ only in host bits, so they must give equal prefixes. Code that compares
  // prefixes may rely on that and need not mask the address first.
  EXPECT_EQ(a, b);
}

}  // namespace

namespace {

TEST(IpAddress, PublicAddresses) {
  const struct {
    const char* text;
    bool is_public;
  } cases[] = {
      {"66.94.230.35", true},
      {"8.8.8.8", true},
      {"2606:4700::1", true},
      {"::ffff:66.94.230.35", true},
      {"10.1.2.3", false},
      {"172.16.0.1", false},
      {"172.31.255.255", false},
      {"172.32.0.1", true},
      {"192.168.0.1", false},
      {"100.64.0.1", false},
      {"127.0.0.1", false},
      {"169.254.1.1", false},
      {"0.0.0.0", false},
      {"192.0.2.1", false},
      {"198.51.100.1", false},
      {"203.0.113.1", false},
      {"224.0.0.1", false},
      {"255.255.255.255", false},
      {"::", false},
      {"::1", false},
      {"fe80::1", false},
      {"fd00::1", false},
      {"ff02::1", false},
      {"2001:db8::1", false},
      {"::ffff:10.0.0.1", false},
  };
  for (const auto& c : cases) {
    analysis::IpAddress address;
    ASSERT_TRUE(analysis::ParseIpAddress(c.text, address)) << c.text;
    EXPECT_EQ(analysis::IsPublicAddress(address), c.is_public) << c.text;
  }
}

}  // namespace
