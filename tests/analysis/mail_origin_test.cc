// The trust walk over a copy's Received: chain and the trusted-relay items.
#include "analysis/mail_origin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using analysis::TrustedRelays;

// EXPECT rather than ASSERT, because gtest's fatal assertions can't be used in a function that
// returns a value. A bad literal therefore fails the test but lets it run on.
analysis::IpAddress Address(const char* text) {
  analysis::IpAddress address;
  EXPECT_TRUE(analysis::ParseIpAddress(text, address)) << text;
  return address;
}

// The origin's "address (name)" for the chain read top to bottom, "none"
// without one; `fed` tells how many fields the walk took.
std::string Walk(const TrustedRelays& relays, const std::vector<const char*>& chain,
                 size_t* fed = nullptr) {
  analysis::OriginWalk walk;
  // Counted before the field is fed, so the field that ends the walk is included: an origin found
  // in the third field gives 3.
  size_t count = 0;
  for (const char* field : chain) {
    ++count;
    if (!analysis::FeedReceivedField(walk, relays, field)) break;
  }
  if (fed != nullptr) *fed = count;
  // This covers both a chain that ran out and a walk stopped by an unreadable field. Tests that
  // must tell the two apart also check `fed`.
  if (!walk.origin_found) return "none";
  // The name is empty when the hop recorded none, and then prints as "()".
  return std::string(analysis::FormatIpAddress(walk.origin.address).view()) + " (" +
         std::string(walk.origin.reverse_name.view()) + ")";
}

// With nothing configured, loopback, private, shared and link-local addresses are trusted. Once a
// line is given, its items replace those defaults, except that loopback stays trusted.
TEST(TrustedRelays, DefaultsAndListedItems) {
  TrustedRelays none;
  const struct {
    const char* address;
    bool trusted;
  } defaults[] = {
      {"127.0.0.1", true},
      {"127.255.0.9", true},
      {"::1", true},
      {"::ffff:127.0.0.1", true},
      {"10.20.30.40", true},
      {"172.16.0.1", true},
      {"172.31.255.255", true},
      {"172.32.0.1", false},
      {"192.168.7.7", true},
      {"100.64.0.1", true},
      {"100.128.0.1", false},
      {"169.254.1.1", true},
      {"fe80::1", true},
      {"fd12:3456::1", true},
      {"fc00::1", true},
      {"fe00::1", false},
      {"192.0.2.1", false},
      {"2001:db8::1", false},
      {"::", false},
      {"0.0.0.0", false},
  };
  for (const auto& c : defaults) {
    EXPECT_EQ(analysis::IsTrusted(none, Address(c.address)), c.trusted) << c.address;
  }

  TrustedRelays listed;
  ASSERT_TRUE(analysis::AddTrustedRelays("192.0.2.0/28 \t2001:db8:1::/48", listed));
  ASSERT_TRUE(analysis::AddTrustedRelays("198.51.100.9", listed));  // a second line adds
  EXPECT_TRUE(listed.given);
  const struct {
    const char* address;
    bool trusted;
  } with_list[] = {
      {"192.0.2.15", true},     {"192.0.2.16", false},  {"2001:db8:1:ffff::1", true},
      {"2001:db8:2::1", false}, {"198.51.100.9", true}, {"198.51.100.10", false},
      {"127.0.0.1", true},      {"::1", true},          {"10.0.0.1", false},  // no private defaults
      {"fe80::1", false},
  };
  for (const auto& c : with_list) {
    EXPECT_EQ(analysis::IsTrusted(listed, Address(c.address)), c.trusted) << c.address;
  }

  TrustedRelays empty_line;
  // A blank line is valid and still counts as given, so it turns the private defaults off without
  // listing anything. Testing for empty prefixes instead of `given` would lose this case.
  ASSERT_TRUE(analysis::AddTrustedRelays("  ", empty_line));
  EXPECT_TRUE(empty_line.given);
  EXPECT_FALSE(analysis::IsTrusted(empty_line, Address("192.168.1.1")));
}

// The fourth value has a valid first item before a prefix too long for IPv6. The prefixes must
// still be empty afterwards, so items may not be added until the whole line has parsed.
TEST(TrustedRelays, AnInvalidItemRefusesTheWholeLine) {
  for (const char* value : {"192.0.2.0/33", "192.0.2.1,198.51.100.1", "relay.example.net",
                            "192.0.2.1 2001:db8::/129", "[192.0.2.1]"}) {
    TrustedRelays relays;
    EXPECT_FALSE(analysis::AddTrustedRelays(value, relays)) << value;
    EXPECT_TRUE(relays.prefixes.empty()) << value;
  }
}

// Newest field first, the order in which the walk reads. The first two hops come from private and
// loopback addresses, the third is the first from a public one, and the fourth was written by that
// sender and proves nothing.
const char* const kChain[] = {
    "from mx.example.net (mx.example.net [10.0.0.5]) by imap.example.net (Postfix) with LMTP "
    "id 11; Tue, 3 Jan 2023",
    "from localhost (localhost [127.0.0.1]) by mx.example.net (Postfix) with ESMTP id 22",
    "from spam.example.com (spam.example.com [203.0.113.66]) by mx.example.net (Postfix) with "
    "ESMTP id 33",
    "from forged.example.org (forged.example.org [198.51.100.99]) by spam.example.com with SMTP",
};

TEST(OriginWalk, FirstUntrustedHopFromTheTop) {
  TrustedRelays none;
  std::vector<const char*> chain(std::begin(kChain), std::end(kChain));
  size_t fed = 0;
  EXPECT_EQ(Walk(none, chain, &fed), "203.0.113.66 (spam.example.com)");
  EXPECT_EQ(fed, 3u);  // the forged field below is never read

  // Listing the user's own relay moves trust: 10.0.0.5 is no longer trusted.
  TrustedRelays listed;
  ASSERT_TRUE(analysis::AddTrustedRelays("192.0.2.0/24", listed));
  EXPECT_EQ(Walk(listed, chain), "10.0.0.5 (mx.example.net)");
  ASSERT_TRUE(analysis::AddTrustedRelays("10.0.0.0/24 203.0.113.0/24", listed));
  EXPECT_EQ(Walk(listed, chain), "198.51.100.99 (forged.example.org)");

  EXPECT_EQ(Walk(none, {kChain[0], kChain[1]}), "none");
  EXPECT_EQ(Walk(none, {}), "none");
}

TEST(OriginWalk, SkippedFieldsDoNotEndTheWalk) {
  TrustedRelays none;
  EXPECT_EQ(Walk(none,
                 {
                     "from pop.example.net [192.0.2.110] by desktop.example.org with POP3 "
                     "(fetchmail-6.4.37) for <pat@localhost> (single-drop); Tue, 3 Jan 2023",
                     "(qmail 4242 invoked from network); 3 Jan 2023 09:15:01 -0000",
                     "by mx.example.net (Postfix, from userid 1000) id 3F2A",
                     "from [192.168.1.20] (unknown [192.168.1.20]) by mx.example.net (Postfix) "
                     "with ESMTPSA id 44",
                     "from unknown (HELO helo.example.org) (198.51.100.80) by mx.example.net with "
                     "SMTP",
                     "from x (y [192.0.2.1]) by spam.example.org",
                 }),
            "198.51.100.80 ()");
}

TEST(OriginWalk, AnUnreadableFieldEndsTheWalkWithoutAnOrigin) {
  // A provider's field the reader cannot place must not let the walk read
  // on into its internal hops or into hops the sender wrote.
  TrustedRelays none;
  size_t fed = 0;
  EXPECT_EQ(Walk(none,
                 {
                     "from mx.example.net (mx.example.net [10.0.0.5]) by mail.example.org",
                     "from helo.example.com (helo.example.com) by mx.example.net with SMTP",
                     "from inner (inner.example.net [10.1.2.3]) by helo.example.com",
                     "from x (y.example.org [203.0.113.9]) by inner.example.net",
                 },
                 &fed),
            "none");
  // Two fields taken out of four shows that the walk stopped at the unreadable one, rather than
  // reaching the end without an origin.
  EXPECT_EQ(fed, 2u);
}

// A hand-over inside one system between the user's relay and the origin
// records no sender: the walk reads on to the hop below it.
TEST(OriginWalk, HandOversInsideOneSystemArePassedOver) {
  TrustedRelays relays;
  ASSERT_TRUE(analysis::AddTrustedRelays("192.0.2.0/24", relays));
  const char* const relay =
      "from dogma.slashnull.org (dogma.slashnull.org [192.0.2.30]) by mx.example.net (Postfix) "
      "with ESMTP id 5F1";
  const char* const origin =
      "from mail.example.com (pool-141-154-95-22.example.net [141.154.95.22]) by "
      "dogma.slashnull.org (8.9.3/8.9.3) with ESMTP id AAA30871";
  for (const char* hand_over : {
           "(from jm@localhost) by dogma.slashnull.org (8.9.3/8.9.3) id AAA30873",
           "from jm@example.org by dogma.slashnull.org by uid 502 with qmail-scanner-1.12 "
           "(clamscan: 0.60. Clear:RC:1(127.0.0.1):. Processed in 0.45 secs)",
           "from uuuuuu by dogma with local (Exim 4.50) id 1EfAbc-0001Xy-00",
           "from mail by dogma with spam-scanned (Exim 4.50) id 1EfAbd-0001Xz-00",
           "from jm by dogma.slashnull.org with local-bsmtp (Exim 4.96) id 1pCdEg-0001Ab-2G",
           "from dogma.slashnull.org (dogma.slashnull.org [198.51.100.30]) by dogma.slashnull.org "
           "(Postfix) with LMTP id 7C1D",
           "from vm4-ext.example.net by dogma with SMTP; Tue, 3 Jan 2023 10:15:01 -0500",
           "from 141.154.95.22 by 192.0.2.30; Tue, 03 Jan 2023 10:15:01 -0800",
       }) {
    EXPECT_EQ(Walk(relays, {relay, hand_over, origin}),
              "141.154.95.22 (pool-141-154-95-22.example.net)")
        << hand_over;
  }

  // A scanner's record is passed over whatever address it repeats; several
  // hand-overs in a row are passed over one after the other.
  EXPECT_EQ(Walk(relays,
                 {
                     relay,
                     "from 198.51.100.50 by dogma.slashnull.org (envelope-from <x@example.org>, "
                     "uid 502) with qmail-scanner-1.24 (Processed in 2.1 secs)",
                     "(from jm@localhost) by dogma.slashnull.org (8.9.3/8.9.3) id AAA30873",
                     "from inner.slashnull.org (inner.slashnull.org [192.0.2.31]) by "
                     "dogma.slashnull.org (8.9.3/8.9.3) with ESMTP id AAA30872",
                     origin,
                 }),
            "141.154.95.22 (pool-141-154-95-22.example.net)");
}

TEST(OriginWalk, ADamagedLiteralStillEndsTheWalk) {
  TrustedRelays relays;
  ASSERT_TRUE(analysis::AddTrustedRelays("192.0.2.0/24", relays));
  // The first three resemble the hand-overs passed over above, but carry a bracketed literal that
  // is no address: 300 exceeds an octet's 255, and "x.y" is not numeric. Such a field must not be
  // mistaken for one without a sender.
  for (const char* damaged : {
           "(from jm@[300.1.2.3]) by dogma.slashnull.org (8.9.3/8.9.3) id AAA30873",
           "from dogma.slashnull.org (jm@localhost [x.y]) by dogma.slashnull.org (8.9.3/8.9.3) "
           "id AAA30874",
           "from [300.1.2.3] by dogma with local (Exim 4.50) id 1EfAbc-0001Xy-00",
           "from helo.example.com (unknown [x.y]) by dogma.slashnull.org (Postfix) with ESMTP",
       }) {
    size_t fed = 0;
    EXPECT_EQ(Walk(relays,
                   {
                       "from dogma.slashnull.org (dogma.slashnull.org [192.0.2.30]) by "
                       "mx.example.net (Postfix) with ESMTP id 5F1",
                       damaged,
                       "from mail.example.com (mail.example.com [141.154.95.22]) by "
                       "dogma.slashnull.org with ESMTP",
                   },
                   &fed),
              "none")
        << damaged;
    EXPECT_EQ(fed, 2u) << damaged;
  }
}

TEST(OriginWalk, AnAuthenticatedHopIsNotTrustedForIt) {
  TrustedRelays none;
  EXPECT_EQ(Walk(none, {"from [192.168.1.20] (dsl-203-0-113-5.example.net [203.0.113.5]) "
                        "(Authenticated sender: pat@example.net) by smtp.example.net (Postfix) "
                        "with ESMTPSA id 77AA"}),
            "203.0.113.5 (dsl-203-0-113-5.example.net)");
}

TEST(OriginWalk, FieldsAfterTheOriginAreIgnored) {
  TrustedRelays none;
  analysis::OriginWalk walk;
  EXPECT_FALSE(analysis::FeedReceivedField(walk, none, kChain[2]));
  // Walk() stops at the first false, so this case feeds the fields directly. A further call must
  // return false again and leave the stored origin as it was, even though this field holds an
  // untrusted address too.
  EXPECT_FALSE(analysis::FeedReceivedField(walk, none, kChain[3]));
  EXPECT_EQ(analysis::FormatIpAddress(walk.origin.address).view(), "203.0.113.66");
}

}  // namespace
