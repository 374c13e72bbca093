// The abuse-contacts table: its lines, its line ends, and the most specific
// match for an address and for a host name.
#include "analysis/abuse_contacts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "support/scratch.h"

namespace {

using analysis::AbuseContacts;

// Turns a literal into an address for the lookups. A failed parse is recorded as a test failure
// but does not stop the test, so the caller still gets an address object to compare with.
analysis::IpAddress Address(const char* text) {
  analysis::IpAddress address;
  EXPECT_TRUE(analysis::ParseIpAddress(text, address)) << text;
  return address;
}

const char kTable[] =
    "# Known abuse desks\r\n"
    "\r\n"
    "192.0.2.0/24      abuse@net-a.example\r\n"
    "192.0.2.128/25    abuse@net-b.example\r\n"
    "192.0.2.200       host@net-c.example\r\n"
    "2001:db8::/32     v6@net-a.example\r\n"
    "2001:db8:1::/48   v6@net-b.example\r\n"
    "::ffff:198.51.100.0/120 mapped@net-d.example\r\n"
    "  \t# an indented comment\r\n"
    "example.com       abuse@example.com\r\n"
    "Mail.Example.COM\tpostmaster@mail.example.com\r\n"
    "example.co.uk     abuse@example.co.uk\r\n"
    "   \t \r\n"
    "example.org       first@example.org\r\n"
    "example.org       second@example.org\r\n";

TEST(AbuseContacts, LongestPrefixAndLongestDomainWin) {
  AbuseContacts table;
  // The result is the number of a malformed line, so 0 means that comments and lines of blanks
  // alone were accepted too.
  ASSERT_EQ(analysis::ParseAbuseContacts(kTable, table), 0u);
  const struct {
    const char* address;
    const char* contact;
  } by_address[] = {
      {"192.0.2.1", "abuse@net-a.example"},
      {"192.0.2.127", "abuse@net-a.example"},
      {"192.0.2.128", "abuse@net-b.example"},
      {"192.0.2.200", "host@net-c.example"},
      {"192.0.2.201", "abuse@net-b.example"},
      {"192.0.3.1", ""},
      {"2001:db8::1", "v6@net-a.example"},
      {"2001:db8:1::1", "v6@net-b.example"},
      {"2001:db9::1", ""},
      {"198.51.100.44", "mapped@net-d.example"},
      {"::ffff:192.0.2.200", "host@net-c.example"},
  };
  for (const auto& c : by_address) {
    EXPECT_EQ(analysis::AbuseContactForAddress(table, Address(c.address)), c.contact) << c.address;
  }
  const struct {
    const char* host;
    const char* contact;
  } by_name[] = {
      {"example.com", "abuse@example.com"},
      {"EXAMPLE.com", "abuse@example.com"},
      {"relay.example.com", "abuse@example.com"},
      {"mail.example.com", "postmaster@mail.example.com"},
      {"a.b.MAIL.example.com", "postmaster@mail.example.com"},
      {"example.com.", "abuse@example.com"},
      {"badexample.com", ""},  // not below example.com
      {"com", ""},
      {"smtp.example.co.uk", "abuse@example.co.uk"},
      {"example.org", "second@example.org"},  // a later line replaces an earlier one
      {"", ""},
      {"..", ""},
      {"example.com.example.net", ""},
  };
  // A name matches an entry at whole labels from the right, in any letter case and with a final
  // dot ignored. "a.b.MAIL.example.com" lies below two entries and gets the longer one.
  for (const auto& c : by_name) {
    EXPECT_EQ(analysis::AbuseContactForName(table, c.host), c.contact) << c.host;
  }
  // The first label has 300 characters and the whole name 312, beyond the 63 and 253 that DNS
  // allows. The answer is empty even though the parent domain is listed.
  EXPECT_EQ(analysis::AbuseContactForName(table, std::string(300, 'a') + ".example.com"), "");
}

TEST(AbuseContacts, LineEndsOfEveryKind) {
  // The texts hold the same two entries, so one pair of lookups serves them all. In the last case
  // the words after byte 26 would form a malformed line, so a result of 0 shows that they are not
  // read.
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"LF only", "# c\nexample.com a@example.com\n192.0.2.0/24 b@example.com\n"},
      {"CR only", "# c\rexample.com a@example.com\r192.0.2.0/24 b@example.com"},
      {"CR LF, no end on the last line",
       "# c\r\nexample.com a@example.com\r\n192.0.2.0/24 b@example.com"},
      {"byte 26 ends the data",
       "example.com a@example.com\r\n192.0.2.0/24 b@example.com\r\n\x1a garbage here\r\n"},
  };
  for (const auto& c : cases) {
    // A new table for each case, or entries left from the case before could satisfy the lookups.
    AbuseContacts table;
    ASSERT_EQ(analysis::ParseAbuseContacts(c.text, table), 0u) << c.what;
    EXPECT_EQ(analysis::AbuseContactForName(table, "x.example.com"), "a@example.com") << c.what;
    EXPECT_EQ(analysis::AbuseContactForAddress(table, Address("192.0.2.9")), "b@example.com")
        << c.what;
  }
  // A line far longer than any other kind of line in the program.
  AbuseContacts table;
  // 5000 + 12 = 5012 characters must come back whole, so neither the line nor the stored contact
  // may be cut to a fixed size.
  std::string long_address = std::string(5000, 'x') + "@example.net";
  ASSERT_EQ(analysis::ParseAbuseContacts("example.net " + long_address + "\n", table), 0u);
  EXPECT_EQ(analysis::AbuseContactForName(table, "example.net"), long_address);
}

TEST(AbuseContacts, MalformedLinesAreNamedByNumber) {
  const struct {
    const char* text;
    size_t line;
  } cases[] = {
      {"example.com\n", 1},                         // no address
      {"# c\nexample.com abuse.example.com\n", 2},  // no "@"
      {"example.com a@example.com extra\n", 1},     // a third word
      {"\n\n192.0.2.0/33 a@example.com\n", 3},      // bad prefix length
      {"192.0.2.256 a@example.com\n", 1},           // numeric but no address
      {"2001:db8::g a@example.com\n", 1},
      {"exa mple.com a@example.com\n", 1},
      {"exa!mple.com a@example.com\n", 1},
      {"example..com a@example.com\n", 1},
      {".example.com a@example.com\n", 1},
      {"example.com a@exa\x01mple.com\n", 1},                       // a control byte
      {"ok.example a@example.com\r\nbad.example a@x\nb@y\r\n", 2},  // a lone LF in a CR file
      {"ok.example a@example.com\r\nok.example a@example.com\r\n[192.0.2.1] a@b\r\n", 3},
  };
  for (const auto& c : cases) {
    AbuseContacts table;
    EXPECT_EQ(analysis::ParseAbuseContacts(c.text, table), c.line) << c.text;
  }
}

TEST(AbuseContacts, LoadsAFile) {
  testsupport::ScratchDir dir;
  AbuseContacts table;
  testsupport::WriteFile(dir / "contacts", kTable);
  analysis::AbuseContactsLoad load = analysis::LoadAbuseContacts(dir / "contacts", table);
  EXPECT_TRUE(load.ok());
  EXPECT_EQ(analysis::AbuseContactForName(table, "relay.example.com"), "abuse@example.com");

  testsupport::WriteFile(dir / "bad", "example.com abuse@example.com\nexample.net\n");
  load = analysis::LoadAbuseContacts(dir / "bad", table);
  EXPECT_FALSE(load.ok());
  // The file itself was read, so error stays 0 and malformed_line alone tells what went wrong. A
  // caller has to look at both, or at ok().
  EXPECT_EQ(load.error, 0);
  EXPECT_EQ(load.malformed_line, 2u);

  load = analysis::LoadAbuseContacts(dir / "missing", table);
  EXPECT_EQ(load.error, ENOENT);
  // On Linux a directory can be opened for reading and only the read fails, so a check of the open
  // alone would miss this case.
  load = analysis::LoadAbuseContacts(dir.path(), table);  // a directory cannot be read
  EXPECT_FALSE(load.ok());
}

}  // namespace
