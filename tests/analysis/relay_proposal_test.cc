// The relay proposal on hand-made chains: how receiving hosts compare, how
// far the shared path reaches, and which addresses become relays.
#include "analysis/relay_proposal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using analysis::AddRelayHop;
using analysis::ProposeRelays;
using analysis::ReceivingSite;
using analysis::RelayChain;
using analysis::RelayText;
using analysis::TrustedRelayLines;
using Texts = std::vector<std::string>;

// A chain from "by HOST from ADDRESS" pairs, top down, as Postfix writes them.
RelayChain Chain(const std::vector<std::pair<std::string, std::string>>& hops) {
  RelayChain chain;
  for (const auto& [by, from] : hops) {
    AddRelayHop(chain, "from x.example (x.example [" + from + "]) by " + by +
                           " (Postfix) with ESMTP id 1; Tue, 10 Dec 1996 14:00:00 +0100");
  }
  return chain;
}

Texts RelayTexts(const analysis::RelayProposal& proposal) {
  Texts texts;
  for (const analysis::IpPrefix& relay : proposal.relays) texts.push_back(RelayText(relay));
  return texts;
}

TEST(RelayProposal, ReceivingHostIsTheWordAfterBy) {
  struct Case {
    std::string field;
    std::string host;  // empty: no hop
  };
  const Case cases[] = {
      {"from a.example (a.example [192.0.2.1]) by mx.isp.example (Postfix) with ESMTP",
       "mx.isp.example"},
      // A "by" in the sender's HELO or in a group is not the relay's.
      {"from by ([192.0.2.1] helo=by) by mx.isp.example with esmtp", "mx.isp.example"},
      {"from a (HELO by x) (192.0.2.1) by mx.isp.example with SMTP", "mx.isp.example"},
      {"from a.example ([192.0.2.1]) BY 10.217.135.1 with SMTP id x", "10.217.135.1"},
      {"from a.example ([192.0.2.1]) by mx.isp.example; Tue, 10 Dec 1996", "mx.isp.example"},
      // No relay says it recorded the field, no connecting address, or the
      // user's own retrieval: no hop at all.
      {"from a.example ([192.0.2.1])", "-"},
      {"by 2002:a05:6a10:1::1 with SMTP id x", "-"},
      {"from mail.home.example [203.0.113.9] by laptop with IMAP (fetchmail)", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    RelayChain chain;
    AddRelayHop(chain, c.field);
    if (c.host == "-") {
      EXPECT_TRUE(chain.empty());
      continue;
    }
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain[0].receiving_host.view(), c.host);
  }
}

TEST(RelayProposal, AChainKeepsAtMostTheHopsAServerAccepts) {
  RelayChain chain;
  for (int i = 0; i < 1000; ++i) {
    AddRelayHop(chain, "from a.example ([192.0.2.1]) by mx" + std::to_string(i) + ".example");
  }
  ASSERT_EQ(chain.size(), analysis::kMaxRelayHops);
  EXPECT_EQ(chain.back().receiving_host.view(), "mx99.example");
}

TEST(RelayProposal, ReceivingSitesCompareByRegistrableDomain) {
  struct Case {
    std::string host;
    std::string site;
  };
  const Case cases[] = {
      {"mx1.ISP.example", "isp.example"},
      {"mx2.isp.example.", "isp.example"},
      {"mail.example.co.uk", "example.co.uk"},
      // Private, shared, unique-local and loopback hosts are one network.
      {"10.20.0.7", "a private network"},
      {"[192.168.1.2]", "a private network"},
      {"100.64.0.1", "a private network"},
      {"[IPv6:fd00::7]", "a private network"},
      {"127.0.0.1", "a private network"},
      {"198.51.100.7", "198.51.100.7"},
      {"[IPv6:2001:DB8::1]", "2001:db8::1"},
      {"MailHost", "mailhost"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReceivingSite(c.host), c.site) << c.host;
  }
}

TEST(RelayProposal, HopsAboveTheDeepestSharedHopAreProposed) {
  // The user's server takes the mail from the provider's pool; the
  // provider's pool takes it from each sender's server.
  std::vector<RelayChain> chains = {
      Chain({{"mail.home.example", "198.51.100.11"},
             {"mx1.isp.example", "192.0.2.10"},
             {"mail.one.example", "10.1.1.5"}}),
      Chain({{"mail.home.example", "198.51.100.12"}, {"mx2.isp.example", "192.0.2.20"}}),
  };
  analysis::RelayProposal proposal = ProposeRelays(chains);
  EXPECT_EQ(proposal.shared_sites, (Texts{"home.example", "isp.example"}));
  EXPECT_EQ(proposal.deepest, (std::vector<int>{1, 1}));
  EXPECT_EQ(RelayTexts(proposal), (Texts{"198.51.100.11", "198.51.100.12"}));
}

TEST(RelayProposal, HopsInARowAtOneSiteAreOneStep) {
  // The second provider path has an extra internal hop: the shared path
  // still reaches the forwarder, and each chain's own hops above it count.
  std::vector<RelayChain> chains = {
      Chain({{"mail.home.example", "198.51.100.21"},
             {"out.isp.example", "10.20.0.7"},
             {"relay.fwd.example", "192.0.2.10"}}),
      Chain({{"mail.home.example", "198.51.100.22"},
             {"out.isp.example", "172.16.4.4"},
             {"spool.isp.example", "10.20.0.8"},
             {"relay2.fwd.example", "192.0.2.20"},
             {"smtp.two.example", "198.18.0.9"}}),
  };
  analysis::RelayProposal proposal = ProposeRelays(chains);
  EXPECT_EQ(proposal.shared_sites, (Texts{"home.example", "isp.example", "fwd.example"}));
  EXPECT_EQ(proposal.deepest, (std::vector<int>{2, 3}));
  // Private addresses as their whole block, each item once, in order.
  EXPECT_EQ(RelayTexts(proposal),
            (Texts{"198.51.100.21", "10.0.0.0/8", "198.51.100.22", "172.16.0.0/12"}));
}

TEST(RelayProposal, NothingSharedOrNothingAboveGivesNoRelays) {
  // Different servers at the top: the messages did not take one path.
  analysis::RelayProposal apart = ProposeRelays({Chain({{"mail.home.example", "198.51.100.11"}}),
                                                 Chain({{"mx.other.example", "198.51.100.12"}})});
  EXPECT_TRUE(apart.shared_sites.empty());
  EXPECT_EQ(apart.deepest, (std::vector<int>{-1, -1}));
  EXPECT_TRUE(apart.relays.empty());
  // A message without any hop shares nothing with the others.
  EXPECT_TRUE(ProposeRelays({Chain({{"mail.home.example", "198.51.100.11"}}), RelayChain()})
                  .shared_sites.empty());
  // Only the top hop shared: the senders handed the mail straight to the
  // user's server, and loopback is trusted anyway.
  analysis::RelayProposal direct = ProposeRelays(
      {Chain({{"mail.home.example", "127.0.0.1"}, {"mail.home.example", "192.0.2.1"}}),
       Chain({{"mail.home.example", "192.0.2.2"}})});
  EXPECT_EQ(direct.shared_sites, (Texts{"home.example"}));
  EXPECT_TRUE(direct.relays.empty());
  EXPECT_EQ(TrustedRelayLines(direct.relays), (Texts{"Trusted relays: "}));
}

TEST(RelayProposal, LinesStayShorterThanASettingsLine) {
  std::vector<analysis::IpPrefix> relays;
  for (int i = 0; i < 40; ++i) {
    analysis::IpPrefix relay;
    ASSERT_TRUE(analysis::ParseIpPrefix("2001:db8:" + std::to_string(1000 + i) + "::1", relay));
    relays.push_back(relay);
  }
  Texts lines = TrustedRelayLines(relays);
  ASSERT_GT(lines.size(), 1u);
  std::string items;
  for (const std::string& line : lines) {
    EXPECT_LT(line.size(), 255u);
    ASSERT_EQ(line.rfind("Trusted relays: ", 0), 0u);
    items += line.substr(16) + " ";
  }
  std::string expected;
  for (const analysis::IpPrefix& relay : relays) expected += RelayText(relay) + " ";
  EXPECT_EQ(items, expected);
}

}  // namespace
