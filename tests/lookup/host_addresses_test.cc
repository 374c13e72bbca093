// The address an advertised host is looked up by: its first public one,
// IPv4 before IPv6, and nothing once the DNS server is silent.
#include "lookup/host_addresses.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/python_server.h"
#include "support/scratch.h"

namespace {

analysis::IpAddress Ip(const char* text) {
  analysis::IpAddress address;
  EXPECT_TRUE(analysis::ParseIpAddress(text, address)) << text;
  return address;
}

TEST(FirstPublicAddress, PrefersPublicIpv4ThenPublicIpv6) {
  struct Case {
    std::vector<const char*> answer;
    const char* expected;  // nullptr: none
  };
  const Case cases[] = {
      {{"10.0.0.5", "2001:4800::1"}, "2001:4800::1"},
      {{"2001:4800::1", "203.0.113.9", "193.0.6.139"}, "193.0.6.139"},
      // A mapped address is IPv4, ahead of a native IPv6 one.
      {{"2001:4800::1", "::ffff:200.3.13.10"}, "200.3.13.10"},
      {{"127.0.0.1", "192.168.1.1", "fe80::1", "fd00::1", "2001:db8::1", "::ffff:10.1.1.1"},
       nullptr},
      {{}, nullptr},
  };
  for (const Case& c : cases) {
    std::vector<analysis::IpAddress> answer;
    for (const char* text : c.answer) answer.push_back(Ip(text));
    lookup::HostAddress found = lookup::FirstPublicAddress(answer);
    std::string what = c.answer.empty() ? "(empty)" : c.answer.front();
    EXPECT_EQ(found.found, c.expected != nullptr) << what;
    if (c.expected != nullptr && found.found) {
      EXPECT_EQ(found.address, Ip(c.expected)) << what;
    }
  }
}

TEST(FirstPublicAddresses, SilentDnsServerTurnsLookupsOffAndAsksNoMore) {
  testsupport::PythonServer dns("dns_server.py", {"--silent"});
  ASSERT_GT(dns.port(), 0) << dns.error();
  lookup::Context context;
  context.options.net.dns_server = "127.0.0.1:" + std::to_string(dns.port());
  context.options.net.limits.connect_timeout_ms = 300;
  context.options.net.limits.max_per_server = 1;
  std::vector<std::string> hosts = {"www.one.com", "www.two.com", "www.one.com", "www.three.com"};
  auto start = std::chrono::steady_clock::now();
  std::vector<lookup::HostAddress> found = lookup::FirstPublicAddresses(hosts, context);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  ASSERT_EQ(found.size(), hosts.size());
  for (const lookup::HostAddress& one : found) EXPECT_FALSE(one.found);
  EXPECT_TRUE(context.off);
  EXPECT_EQ(context.off_reason, "the DNS server does not answer");
  // One query at a time: the first one's silence stops the others.
  EXPECT_EQ(context.requests, 1);
}

// A SERVFAIL, a REFUSED or a name the server never answers fails that name
// alone: it is marked failed, the other names get their addresses, and a
// server that answers is not taken for a silent one.
TEST(FirstPublicAddresses, AFailedNameFailsAlone) {
  testsupport::ScratchDir dir;
  testsupport::WriteFile(dir / "zone",
                         "www.good.test. 300 IN A 193.0.6.139\n"
                         "www.other.test. 300 IN A 203.119.101.1\n");
  testsupport::PythonServer dns("dns_server.py",
                                {dir / "zone", "--rcode", "www.broken.test=SERVFAIL", "--rcode",
                                 "www.closed.test=REFUSED", "--stall", "www.stalled.test"});
  ASSERT_GT(dns.port(), 0) << dns.error();
  lookup::Context context;
  context.options.net.dns_server = "127.0.0.1:" + std::to_string(dns.port());
  context.options.net.limits.connect_timeout_ms = 300;
  context.options.net.limits.max_per_server = 1;  // in order: the failures come first
  std::vector<std::string> hosts = {"www.broken.test",  "www.good.test",    "www.closed.test",
                                    "www.stalled.test", "www.missing.test", "www.other.test"};
  std::vector<lookup::HostAddress> found = lookup::FirstPublicAddresses(hosts, context);
  ASSERT_EQ(found.size(), hosts.size());
  EXPECT_FALSE(context.off) << context.off_reason;
  struct Expected {
    const char* address;  // nullptr: none
    bool failed;
  } expected[] = {{nullptr, true}, {"193.0.6.139", false}, {nullptr, true},
                  {nullptr, true}, {nullptr, false},       {"203.119.101.1", false}};
  for (size_t i = 0; i < hosts.size(); ++i) {
    EXPECT_EQ(found[i].found, expected[i].address != nullptr) << hosts[i];
    if (expected[i].address != nullptr) {
      EXPECT_EQ(found[i].address, Ip(expected[i].address)) << hosts[i];
    }
    EXPECT_EQ(found[i].failed, expected[i].failed) << hosts[i];  // no such name is an answer
  }
}

}  // namespace
