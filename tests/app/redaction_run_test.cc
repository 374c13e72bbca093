// Redaction seen from outside: a calendar invitation that names its invitee
// everywhere a spam can (its encoded Subject, its envelope sender, a
// quoted-printable text part, a base64 calendar part and attachment, an
// advertised link's query) is reported to its origin and its site, and every
// report of the run, read back by Python's email package with every part
// decoded, holds the listed addresses nowhere but in its own From field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/arf_read_back.h"
#include "support/scratch.h"

namespace {

using testsupport::CrLf;
using testsupport::ListDir;
using testsupport::MakeDir;
using testsupport::RunTolva;
using testsupport::ScratchDir;
using testsupport::WriteFile;
using Lines = std::vector<std::string>;

const Lines kSettings = {
    "Spam copies in: spam",
    "Put messages to postmaster in: out",
    "Message subject: Unsolicited mail",
    "Message lines: 1",
    "Please look into this message.",
    "Signature1: Pat Example",
    "Signature2: reporting by hand",
    "Mail origin",
    "Trusted relays: 192.0.2.0/24",
    "Advertised sites",
    "Abuse contacts in: ABUSE",
    "Complaint kinds: Origin Site",
    "Report format: ARF",
    "Reporter: Pat Example <pat@example.org>",
    "Redact: pat@example.org",
    "Redact: P.Example@Mail.Example.com",
};

// The picture and the plain part hold no listed address: they stay as they
// are, byte for byte.
const Lines kPicture = {
    "Content-Type: image/png; name=\"logo.png\"",
    "Content-Transfer-Encoding: base64",
    "",
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGA",
    "hKmMIQAAAABJRU5ErkJggg==",
};
const Lines kPlainPart = {
    "Content-Type: text/plain; charset=us-ascii",
    "",
    "Terms apply. p.example@mail.example.community is someone else.",
};

// The calendar holds the invitee in every line that names a person.
const Lines kCalendarBase64 = {
    "QkVHSU46VkNBTEVOREFSDQpNRVRIT0Q6UkVRVUVTVA0KQkVHSU46VkVWRU5UDQpTVU1NQVJZOkNs",
    "YWltIHlvdXIgcHJpemUNCk9SR0FOSVpFUjtDTj1Qcml6ZSBEZXNrOm1haWx0bzpkZXNrQHByaXpl",
    "LmV4YW1wbGUNCkFUVEVOREVFO0NOPXBhdEBleGFtcGxlLm9yZztSU1ZQPVRSVUU6bWFpbHRvOlBB",
    "VEBleGFtcGxlLm9yZw0KREVTQ1JJUFRJT046Q2xhaW0gYXQgaHR0cHM6Ly9jbGFpbS1wcml6ZS5j",
    "b20vd2luP2Ntcz1wYXQlNDBleGFtcGxlLm9yZw0KRU5EOlZFVkVOVA0KRU5EOlZDQUxFTkRBUg0K",
};

// `long_line`: the plain part gets a line too long for mail, so the copy is
// attached as GMime encodes it again.
Lines Invitation(bool long_line) {
  Lines copy = {
      "Return-Path: <bounce-pat=example.org@mailer.prize.example>",
      "Received: from mx1.home.example (mx1.home.example [192.0.2.25])",
      "\tby mail.home.example with LMTP id 1; Tue, 10 Dec 1996 09:00:02 +0000",
      "\t(envelope-from <bounce-pat=example.org@mailer.prize.example>)",
      "Received: from relay.isp.example (relay.isp.example [203.0.113.9])",
      "\tby mx1.home.example with ESMTP id 2 for <pat@example.org>;",
      "\tTue, 10 Dec 1996 09:00:01 +0000",
      "From: Prize Desk <desk@prize.example>",
      "To: =?UTF-8?Q?Pat_Example?= <PAT@Example.org>",
      "Cc: =?UTF-8?Q?p=2Eexample=40mail=2Eexample=2Ecom?= <list@lists.example>",
      // "Invitation: Claim your prize @ Tue 10 Dec 1996 (pat@example.org)",
      // the address cut between the two words.
      "Subject: =?UTF-8?B?SW52aXRhdGlvbjogQ2xhaW0geW91ciBwcml6ZSBAIFR1ZSAxMCBEZWMgMTk5NiAocGF0?=",
      " =?UTF-8?B?QGV4YW1wbGUub3JnKQ==?=",
      "DKIM-Signature: v=1; d=prize.example; i=pat@example.org; b=x",
      "Message-ID: <invite-1@prize.example>",
      "MIME-Version: 1.0",
      "Content-Type: multipart/mixed; boundary=\"outer\"",
      "",
      "--outer",
      "Content-Type: multipart/alternative; boundary=\"inner\"",
      "",
      "--inner",
      "Content-Type: text/plain; charset=UTF-8",
      "Content-Transfer-Encoding: quoted-printable",
      "",
      "You are invited. Claim at https://claim-prize.com/win?cms=3Dpat%40example.org",
      "or write to pat@exam=",
      "ple.org today.",
      "--inner",
      "Content-Type: text/calendar; charset=UTF-8; method=REQUEST",
      "Content-Transfer-Encoding: base64",
      "",
  };
  copy.insert(copy.end(), kCalendarBase64.begin(), kCalendarBase64.end());
  copy.push_back("--inner--");
  copy.push_back("--outer");
  copy.insert(copy.end(), kPlainPart.begin(), kPlainPart.end());
  if (long_line) copy.push_back(std::string(1200, 'z'));
  copy.push_back("--outer");
  copy.push_back("Content-Type: application/ics; name=\"invite.ics\"");
  copy.push_back("Content-Disposition: attachment; filename=\"invite.ics\"");
  copy.push_back("Content-Transfer-Encoding: base64");
  copy.push_back("");
  copy.insert(copy.end(), kCalendarBase64.begin(), kCalendarBase64.end());
  copy.push_back("--outer");
  copy.insert(copy.end(), kPicture.begin(), kPicture.end());
  copy.push_back("--outer--");
  return copy;
}

Lines Starting(const Lines& facts, const std::string& prefix) {
  Lines found;
  for (const std::string& fact : facts) {
    if (fact.starts_with(prefix)) found.push_back(fact);
  }
  return found;
}

TEST(RedactionRun, NoReportOfACalendarInvitationHoldsAListedAddress) {
  for (const bool long_line : {false, true}) {
    SCOPED_TRACE(long_line ? "a line too long for mail" : "lines fit for mail");
    ScratchDir dir;
    MakeDir(dir / "spam");
    MakeDir(dir / "out");
    WriteFile(dir / "spam/invitation", CrLf(Invitation(long_line)));
    WriteFile(dir / "ABUSE", "203.0.113.9 abuse@isp.example\nclaim-prize.com abuse@host.example\n");
    WriteFile(dir / "TOLVA.CFG", CrLf(kSettings));
    auto run = RunTolva(dir.path());
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    const Lines names = ListDir(dir / "out");
    ASSERT_EQ(names, (Lines{"A", "B"})) << run.out;  // the origin and the site

    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      ScratchDir work;
      const auto back = testsupport::ReadArfReport(
          work, dir / ("out/" + name), {"pat@example.org", "p.example@mail.example.com"});
      EXPECT_EQ(Starting(back.facts, "listed address in "), Lines{});
      EXPECT_EQ(Starting(back.facts, "defects: "), Lines{"defects: 0 "});
      EXPECT_EQ(Starting(back.facts, "From (1): "),
                Lines{"From (1): Pat Example <pat@example.org>"});
      EXPECT_EQ(Starting(back.facts, "Subject (1): "),
                Lines{"Subject (1): FW: Invitation: Claim your prize @ Tue 10 Dec 1996 "
                      "(redacted@example.org)"});
      EXPECT_EQ(Starting(back.facts, "attached Subject: "),
                Lines{"attached Subject: Invitation: Claim your prize @ Tue 10 Dec 1996 "
                      "(redacted@example.org)"});
      EXPECT_EQ(Starting(back.facts, "feedback| Arrival-Date: "),
                Lines{"feedback| Arrival-Date: Tue, 10 Dec 1996 09:00:02 +0000"});
      EXPECT_EQ(Starting(back.facts, "feedback| Original-Mail-From: "),
                Lines{"feedback| Original-Mail-From: "
                      "<bounce-redacted=example.org@mailer.prize.example>"});
      EXPECT_EQ(Starting(back.facts, "text| My own addresses"),
                Lines{"text| My own addresses in the attached copy were redacted (RFC 6590)."});
      // The decoded parts still say what they said, the invitee redacted.
      for (const char* line : {
               "ATTENDEE;CN=redacted@example.org;RSVP=TRUE:mailto:redacted@example.org",
               "DESCRIPTION:Claim at https://claim-prize.com/win?cms=redacted%40example.org",
               "or write to redacted@example.org today.",
           }) {
        EXPECT_FALSE(Starting(back.facts, "redacted| " + std::string(line)).empty()) << line;
      }
      // The parts without one stay byte for byte.
      EXPECT_NE(back.attached.find(CrLf(kPicture)), std::string::npos);
      if (!long_line) {
        EXPECT_NE(back.attached.find(CrLf(kPlainPart)), std::string::npos);
      }
      EXPECT_EQ(back.attached.find(CrLf(kCalendarBase64)), std::string::npos);
    }
    // The site's report names the link it was found in, its local part hidden.
    ScratchDir work;
    const auto site = testsupport::ReadArfReport(work, dir / "out/B");
    EXPECT_EQ(
        Starting(site.facts, "feedback| Reported-URI: "),
        Lines{"feedback| Reported-URI: https://claim-prize.com/win?cms=redacted%40example.org"});
  }
}

}  // namespace
