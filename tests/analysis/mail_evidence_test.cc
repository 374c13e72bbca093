// What the header block of a mail copy gives the origin walk: Received fields
// joined from their continuation lines, in any letter case, and nothing else;
// the top Received field and Return-Path kept on the side.
#include "analysis/mail_evidence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// A flat copy of what the tests look at in MailEvidence, so that a case can state its expectation
// as plain strings. Scan fills it once the header block is finished.
struct Seen {
  std::string origin;  // "ADDRESS (NAME)", or "none"
  std::string top_received;
  std::string return_path;
};

// Feeds `lines` as the header block; `relays` are "Trusted relays: " values.
Seen Scan(const Lines& lines, const Lines& relays = {}) {
  // The evidence only points to the relay list, so the list is declared first and lives until the
  // walk is done. An empty list is allowed; then the first hop from outside is already the origin.
  analysis::TrustedRelays trusted;
  for (const std::string& value : relays) {
    // A value that does not parse is reported at once. Otherwise the relay would silently count as
    // untrusted and the case would fail later with a puzzling origin.
    EXPECT_TRUE(analysis::AddTrustedRelays(value, trusted)) << value;
  }
  analysis::MailEvidence evidence;
  evidence.relays = &trusted;
  for (const std::string& line : lines) analysis::FeedHeaderLine(evidence, line);
  // A field is complete only when a line arrives that does not continue it. The last field has no
  // such line, so this call has to close it; a Received field at the end of the block would
  // otherwise never reach the walk.
  analysis::FinishHeaderBlock(evidence);
  Seen seen;
  // Stays in place when the walk finds no origin, as with a block that has no Received field or
  // one whose hops are all trusted.
  seen.origin = "none";
  if (evidence.walk.origin_found) {
    const analysis::ReceivedHop& hop = evidence.walk.origin;
    seen.origin = std::string(analysis::FormatIpAddress(hop.address).view()) + " (" +
                  std::string(hop.reverse_name.view()) + ")";
  }
  seen.top_received = evidence.top_received;
  seen.return_path = std::string(evidence.return_path.view());
  return seen;
}

TEST(MailEvidence, ReceivedFieldsFromTheHeaderBlock) {
  // The network that plays the receiving side's own relays. Cases that need another set, or none,
  // give it themselves.
  const std::string kTrusted = "192.0.2.0/24";
  struct Case {
    const char* name;
    Lines lines;
    Lines relays;
    std::string origin;
    std::string top;
  };
  // Folded lines are joined with one blank, whatever tabs and blanks began them. In the
  // letter-case example the first hop is trusted by its address, so the origin can only come from
  // the second field, written in lower case with no blank after the colon. The 198.51.100.x
  // addresses are decoys that must never be the origin: they stand in other fields, or below the
  // first untrusted hop, where the sender may have written anything. The loopback hop is passed
  // over although no relay value lists it.
  const Case cases[] = {
      {"a field folded over three lines, the address on a continuation line",
       {"Received: from mail.spam.example (mail.spam.example", "\t [203.0.113.5])",
        "  by mx1.home.example with ESMTP; Tue, 10 Dec 1996 09:00:00 +0000", "Subject: hi"},
       {kTrusted},
       "203.0.113.5 (mail.spam.example)",
       "from mail.spam.example (mail.spam.example [203.0.113.5]) by mx1.home.example with ESMTP; "
       "Tue, 10 Dec 1996 09:00:00 +0000"},
      {"the field name in any letter case",
       {"RECEIVED: from a.spam.example (a.spam.example [203.0.113.6]) by mx1.home.example",
        "received:from b.spam.example (b.spam.example [203.0.113.7]) by mx1.home.example"},
       {"203.0.113.6"},
       "203.0.113.7 (b.spam.example)",
       "from a.spam.example (a.spam.example [203.0.113.6]) by mx1.home.example"},
      {"the last field of the block, with no line after it",
       {"Subject: hi", "Received: from c.spam.example (c.spam.example [203.0.113.8])",
        "\tby mx1.home.example"},
       {},
       "203.0.113.8 (c.spam.example)",
       "from c.spam.example (c.spam.example [203.0.113.8]) by mx1.home.example"},
      {"only Received fields: the sender's own fields and folds elsewhere are not read",
       {"X-Received: from x.spam.example (x.spam.example [198.51.100.1]) by y",
        "X-Originating-IP: [198.51.100.2]",
        "Received-SPF: pass (mx1.home.example: domain of spam.example designates 198.51.100.3)",
        "Subject: Received: from s.spam.example (s.spam.example [198.51.100.4]) by y",
        "\tfrom f.spam.example (f.spam.example [198.51.100.5]) by y",
        "Received: from mail.spam.example (mail.spam.example [203.0.113.5]) by mx1.home.example",
        "X-Note: folded", " Received: from z.spam.example (z.spam.example [198.51.100.6]) by y"},
       {kTrusted},
       "203.0.113.5 (mail.spam.example)",
       "from mail.spam.example (mail.spam.example [203.0.113.5]) by mx1.home.example"},
      {"the walk stops at the first untrusted hop; the top field is kept",
       {"Received: from mx1.home.example (mx1.home.example [192.0.2.25])",
        "\tby mail.home.example with LMTP",
        "Received: from relay.isp.example (relay.isp.example [203.0.113.9])",
        "\tby mx1.home.example with ESMTP",
        "Received: from forged.example (forged.example [198.51.100.66])",
        "\tby relay.isp.example with SMTP"},
       {kTrusted},
       "203.0.113.9 (relay.isp.example)",
       "from mx1.home.example (mx1.home.example [192.0.2.25]) by mail.home.example with LMTP"},
      {"every hop trusted: no origin, the top field still kept",
       {"Received: from mx1.home.example (mx1.home.example [192.0.2.25]) by b",
        "Received: from localhost (localhost [127.0.0.1]) by mx1.home.example"},
       {kTrusted},
       "none",
       "from mx1.home.example (mx1.home.example [192.0.2.25]) by b"},
      {"an IPv6 origin",
       {"Received: from v6.spam.example (v6.spam.example [IPv6:2001:db8::5])",
        "\tby mx1.home.example"},
       {kTrusted},
       "2001:db8::5 (v6.spam.example)",
       "from v6.spam.example (v6.spam.example [IPv6:2001:db8::5]) by mx1.home.example"},
      {"no Received field", {"Subject: hi", "From: a@b.example"}, {}, "none", ""},
  };
  for (const Case& c : cases) {
    // Adds the case name to failures inside Scan as well, such as a relay value that does not
    // parse, where the name is not otherwise known.
    SCOPED_TRACE(c.name);
    Seen seen = Scan(c.lines, c.relays);
    EXPECT_EQ(seen.origin, c.origin);
    EXPECT_EQ(seen.top_received, c.top);
  }
}

TEST(MailEvidence, ReturnPath) {
  // The first Return-Path wins, its name matches in any letter case, and the angle brackets are
  // kept. So "<>", a message sent with an empty return address, stays distinct from "", which
  // means that the block had no such field.
  const struct {
    Lines lines;
    std::string return_path;
  } cases[] = {
      {{"Return-Path: <bounce@spam.example>", "Subject: hi"}, "<bounce@spam.example>"},
      {{"return-path:\t<>  "}, "<>"},
      {{"Return-Path: <first@spam.example>", "Return-Path: <second@spam.example>"},
       "<first@spam.example>"},
      {{"X-Return-Path: <not@spam.example>", "Subject: hi"}, ""},
  };
  for (const auto& c : cases) {
    // The first line labels a failure, so a case needs at least one line.
    EXPECT_EQ(Scan(c.lines).return_path, c.return_path) << c.lines[0];
  }
}

TEST(MailEvidence, AFieldFoldedOverAMillionLinesStaysSmall) {
  // The origin is read from the field's start and the date from its end:
  // the middle of an overlong field is not kept, so such a copy cannot fill
  // the memory.
  analysis::TrustedRelays relays;
  analysis::MailEvidence evidence;
  evidence.relays = &relays;
  analysis::FeedHeaderLine(evidence, "Received: from a.example.net (a.example.net [203.0.113.5])");
  const std::string filler(100, 'x');
  // Each line adds a tab and 100 characters, so about 101 million bytes pass through a single
  // field. No other field starts in between, so nothing can be released by finishing one.
  for (int i = 0; i < 1000000; ++i) analysis::FeedHeaderLine(evidence, "\t" + filler);
  analysis::FeedHeaderLine(evidence, "\tby mx.example.org; Tue, 10 Dec 1996 09:00:01 +0000");
  // Capacity and not size is checked, since it shows the memory the strings really hold. It has to
  // be read before the field is finished, while the start and the tail are still being gathered.
  EXPECT_LT(evidence.field.capacity(), 16384u);
  EXPECT_LT(evidence.field_tail.capacity(), 16384u);
  analysis::FinishHeaderBlock(evidence);
  ASSERT_TRUE(evidence.walk.origin_found);
  // The address stood on the very first line, ahead of the filler, so finding it shows that the
  // start of the field survived.
  EXPECT_EQ(analysis::FormatIpAddress(evidence.walk.origin.address).view(), "203.0.113.5");
  EXPECT_TRUE(evidence.top_received.ends_with("; Tue, 10 Dec 1996 09:00:01 +0000"))
      << evidence.top_received.substr(evidence.top_received.size() - 80);
  // The kept field is bounded too. Together with the date at its end, this shows that start and
  // tail were joined without the middle.
  EXPECT_LT(evidence.top_received.size(), 8192u);
}

}  // namespace
