/*
 * Checks how an IP address becomes the name queried in an abuse-contact zone, and how one contact
 * is picked from the text records given.
 */
#include "lookup/abuse_zone.h"

#include <gtest/gtest.h>

namespace {

TEST(AbuseZone, QueryNamesReverseOctetsAndNibbles) {
  analysis::IpAddress v4, v6, mapped;
  ASSERT_TRUE(analysis::ParseIpAddress("192.0.2.10", v4));
  ASSERT_TRUE(analysis::ParseIpAddress("2001:db8::567:89ab", v6));
  ASSERT_TRUE(analysis::ParseIpAddress("::ffff:198.51.100.7", mapped));
  EXPECT_EQ(lookup::ZoneQueryName(v4, "abuse.example"), "10.2.0.192.abuse.example");
  EXPECT_EQ(lookup::ZoneQueryName(mapped, "abuse.example"), "7.100.51.198.abuse.example");
  EXPECT_EQ(lookup::ZoneQueryName(v6, "abuse.example"),
            "b.a.9.8.7.6.5.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.abuse.example");
}

TEST(AbuseZone, FirstUsableAddressOfTheRecords) {
  struct Case {
    std::vector<std::string> records;
    std::string contact;
  } cases[] = {
      {{"abuse@one.example,abuse@two.example"}, "abuse@one.example"},
      {{" redacted@one.example , abuse@two.example"}, "abuse@two.example"},
      {{"no address here", "x@y.example"}, "x@y.example"},
      {{",,", ""}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(lookup::ContactFromTxt(c.records), c.contact);
  // False means the address is passed over; the search then goes on within the same record.
  auto not_one = [](std::string_view address) { return address != "abuse@one.example"; };
  EXPECT_EQ(lookup::ContactFromTxt({"abuse@one.example,abuse@two.example"}, not_one),
            "abuse@two.example");
}

}  // namespace
