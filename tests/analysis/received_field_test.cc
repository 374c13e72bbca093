// Received: fields as the common mail servers write them: the connecting
// address and reverse name each one records, and the fields to pass over.
#include "analysis/received_field.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds Received: field values to the parser and compares the address and reverse name it
// extracts, or the reason it gives for passing a field over. Most tables are arrays of FieldCase
// that go through ExpectFields, which calls ParseReceivedField and sees only found or not found.
// Two tests call ReadReceivedField instead, because they must tell a skipped field from an
// unreadable one. A null address in a row means that nothing may be found; an empty reverse name
// means that the address is found but no name is trusted with it.
struct FieldCase {
  const char* what;
  const char* value;
  const char* address;  // nullptr: the field is skipped
  const char* reverse_name;
};

// Checks the rows from begin up to, but not including, end. It has to return void, since
// ASSERT_TRUE leaves the function with a plain return.
void ExpectFields(const FieldCase* begin, const FieldCase* end) {
  for (const FieldCase* c = begin; c != end; ++c) {
    // A new hop for each row, so an address or name left by one field cannot make the next row
    // pass.
    analysis::ReceivedHop hop;
    bool found = analysis::ParseReceivedField(c->value, hop);
    if (c->address == nullptr) {
      // The message prints the address that was wrongly found, which usually tells which part of
      // the field was misread.
      EXPECT_FALSE(found) << c->what << ": found " << analysis::FormatIpAddress(hop.address).view();
      // The reverse name of a skipped row is not compared; the empty string in those rows only
      // fills the column.
      continue;
    }
    // A row that is not found ends the whole table here, as the hop holds nothing worth comparing.
    // Later rows are then not checked, so fix the first failure and run again.
    ASSERT_TRUE(found) << c->what;
    EXPECT_EQ(analysis::FormatIpAddress(hop.address).view(), c->address) << c->what;
    EXPECT_EQ(hop.reverse_name.view(), c->reverse_name) << c->what;
  }
}

TEST(ReceivedField, ServerForms) {
  const FieldCase cases[] = {
      {"Postfix",
       "from mail.example.com (mail.example.com [192.0.2.10]) (using TLSv1.3 with cipher "
       "TLS_AES_256_GCM_SHA384 (256/256 bits)) (No client certificate requested) by "
       "mx.example.net (Postfix) with ESMTPS id 4F1B2C3D4E for <pat@example.net>; Tue,  3 Jan "
       "2023 10:15:01 +0100 (CET)",
       "192.0.2.10", "mail.example.com"},
      {"Postfix, no reverse name",
       "from helo.example.org (unknown [198.51.100.23]) by mx.example.net (Postfix) with ESMTP "
       "id 9A8B7C; Tue,  3 Jan 2023 10:15:01 +0100",
       "198.51.100.23", ""},
      {"Postfix, IPv6",
       "from mail.example.com (mail6.example.com [IPv6:2001:db8:1:2::25]) by mx.example.net "
       "(Postfix) with ESMTPS id 1A2B3C",
       "2001:db8:1:2::25", "mail6.example.com"},
      {"Postfix, authenticated",
       "from [192.168.1.20] (dsl-203-0-113-5.example.net [203.0.113.5]) (Authenticated sender: "
       "pat@example.net) by smtp.example.net (Postfix) with ESMTPSA id 77AA",
       "203.0.113.5", "dsl-203-0-113-5.example.net"},
      {"Sendmail",
       "from relay.example.org (relay.example.org [198.51.100.4]) by mx.example.net "
       "(8.15.2/8.15.2) with ESMTP id 303AbC12345678 for <pat@example.net>; Tue, 3 Jan 2023 "
       "10:15:01 +0100",
       "198.51.100.4", "relay.example.org"},
      {"Sendmail, ident and another reverse name",
       "from helo.example.org (mailer@out.example.org [198.51.100.5]) by mx.example.net "
       "(8.14.4/8.14.4) with ESMTP id 303Ab",
       "198.51.100.5", "out.example.org"},
      {"Sendmail, reverse name may be forged",
       "from helo.example.org (bogus.example.com [198.51.100.6] (may be forged)) by "
       "mx.example.net (8.15.2/8.15.2) with ESMTP id 303Ac",
       "198.51.100.6", ""},
      {"Sendmail, no reverse name",
       "from helo.example.org ([198.51.100.7]) by mx.example.net (8.15.2/8.15.2) with SMTP id "
       "303Ad",
       "198.51.100.7", ""},
      {"Sendmail, IPv6",
       "from mail.example.com (mail.example.com [IPv6:2001:db8::77]) by mx.example.net "
       "(8.15.2/8.15.2) with ESMTP id 303Ae",
       "2001:db8::77", "mail.example.com"},
      {"Exim",
       "from out.example.com ([192.0.2.44] helo=helo.example.com) by mx.example.net with esmtp "
       "(Exim 4.96) (envelope-from <news@example.com>) id 1pCdEf-0001Ab-2C for "
       "pat@example.net; Tue, 03 Jan 2023 10:15:01 +0100",
       "192.0.2.44", "out.example.com"},
      {"Exim with a port",
       "from out.example.com ([192.0.2.45]:51234 helo=out.example.com) by mx.example.net with "
       "esmtps (TLS1.3) tls TLS_AES_256_GCM_SHA384 (Exim 4.96) id 1pCdEf-0001Ab-2D",
       "192.0.2.45", "out.example.com"},
      {"Exim, IPv6 with a port",
       "from out6.example.com ([2001:db8:31:0:48::7470]:38689 helo=mx.example.com) by "
       "mx.example.net with esmtpsa (Exim 4.94.2) id 1pCdEf",
       "2001:db8:31:0:48::7470", "out6.example.com"},
      {"Exim, no reverse name",
       "from [203.0.113.61] (helo=desktop) by mx.example.net with smtp (Exim 4.96) id "
       "1pCdEf-0001Ab-2E",
       "203.0.113.61", ""},
      {"Exim, no reverse name, a port and an address as the HELO",
       "from [203.0.113.62]:40112 (helo=[10.0.0.2]) by mx.example.net with esmtp (Exim 4.96) id "
       "1pCdEg",
       "203.0.113.62", ""},
      {"qmail",
       "from unknown (HELO helo.example.org) (198.51.100.80) by mx.example.net with SMTP; 3 Jan "
       "2023 09:15:01 -0000",
       "198.51.100.80", ""},
      {"qmail with ident",
       "from out.example.org (HELO helo.example.org) (mailer@198.51.100.81) by mx.example.net "
       "with ESMTP; 3 Jan 2023 09:15:01 -0000",
       "198.51.100.81", ""},
      {"qmail, HELO the same as the name",
       "from out.example.org (198.51.100.82) by mx.example.net with SMTP; 3 Jan 2023 09:15:01 "
       "-0000",
       "198.51.100.82", ""},
      {"qmail with an IPv4-mapped address",
       "from unknown (HELO helo.example.org) (::ffff:198.51.100.83) by mx.example.net with "
       "SMTP; 3 Jan 2023 09:15:01 -0000",
       "198.51.100.83", ""},
      {"a port after a dot",
       "from unknown (HELO helo.example.org) (198.51.100.84.43210) by mx.example.net with SMTP",
       "198.51.100.84", ""},
      {"a port after a colon",
       "from unknown (HELO helo.example.org) (198.51.100.85:43210) by mx.example.net with SMTP",
       "198.51.100.85", ""},
      {"Courier",
       "from mail.example.com (mail.example.com [::ffff:192.0.2.90]) by mx.example.net with "
       "ESMTP; Tue, 03 Jan 2023 10:15:01 +0100 id 00160A6C.63B3F2A5.00004E21",
       "192.0.2.90", "mail.example.com"},
      {"Courier, authenticated",
       "from laptop (dsl-203-0-113-91.example.net [::ffff:203.0.113.91]) (AUTH: LOGIN "
       "pat@example.net, TLS: TLSv1.3,256bits,TLS_AES_256_GCM_SHA384) by smtp.example.net with "
       "ESMTPSA; Tue, 03 Jan 2023 10:15:01 +0100",
       "203.0.113.91", "dsl-203-0-113-91.example.net"},
      {"Microsoft Exchange Online, edge",
       "from out.example.com (192.0.2.120) by BN8NAM11FT034.mail.protection.example.com "
       "(10.13.177.146) with Microsoft SMTP Server (version=TLS1_2, "
       "cipher=TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384) id 15.20.5986.14 via Frontend Transport; "
       "Tue, 3 Jan 2023 09:15:01 +0000",
       "192.0.2.120", ""},
      {"Microsoft Exchange Online, inside",
       "from BN8NAM11FT034.eop-nam11.prod.example.com (2001:db8:404:ab::34) by "
       "BN6PR12MB5678.namprd12.prod.example.com (2001:db8:5:1c0::12) with Microsoft SMTP Server "
       "(version=TLS1_2) id 15.20.5986.14; Tue, 3 Jan 2023 09:15:01 +0000",
       "2001:db8:404:ab::34", ""},
      {"Microsoft Exchange, link-local with a zone",
       "from EXCH01.corp.example.com ([fe80::5efe:c0a8:10%12]) by EXCH02.corp.example.com "
       "([fe80::5efe:c0a8:11%13]) with mapi id 14.03.0123.003; Tue, 3 Jan 2023 09:15:01 +0000",
       "fe80::5efe:c0a8:10", ""},
      {"Gmail",
       "from mail-sor-f41.example.com (mail-sor-f41.example.com. [198.51.100.41]) by "
       "mx.example.com with SMTPS id a1-20020a05600c000100b003d9a1b2c3d4sor123456wmq.16.2023.01.03"
       ".01.15.01 for <pat@example.net> (Google Transport Security); Tue, 03 Jan 2023 01:15:01 "
       "-0800 (PST)",
       "198.51.100.41", "mail-sor-f41.example.com"},
      {"Gmail, submission",
       "from [192.168.1.5] (c-203-0-113-150.hsd1.example.net. [203.0.113.150]) by "
       "smtp.example.com with ESMTPSA id x12sm123456qka.1.2023.01.03.01.15.00 (version=TLS1_3 "
       "cipher=TLS_AES_128_GCM_SHA256 bits=128/128); Tue, 03 Jan 2023 01:15:01 -0800 (PST)",
       "203.0.113.150", "c-203-0-113-150.hsd1.example.net"},
      {"a relay writing blanks inside the brackets",
       "from out.example.org (out.example.org [198.51.100.141 ]) by mx.example.net (Relay/2.8) "
       "with ESMTPS id 7B47",
       "198.51.100.141", "out.example.org"},
      {"an address without brackets or parentheses",
       "from out.example.org [198.51.100.142] by mx.example.net with QMQP; Tue, 03 Jan 2023",
       "198.51.100.142", ""},
  };
  // The range is taken from the array itself, so a row can be added without keeping a count.
  ExpectFields(std::begin(cases), std::end(cases));
}

// Looser layouts must give the same results as the regular ones: the address may come first in its
// group, stand bare after "from", or sit in a from part that is wholly inside parentheses. A "may
// be forged" note counts against the name even when it follows the address group as a group of its
// own.
TEST(ReceivedField, FormsSeenInRealMail) {
  const FieldCase cases[] = {
      {"a port after a dot inside the brackets",
       "from mail.example.org (mail.example.org [63.251.66.24.63559]) by mx.example.net with "
       "ESMTP",
       "63.251.66.24", "mail.example.org"},
      {"a port after a colon inside the brackets",
       "from host.example.org (host.example.org [67.91.233.27:53798]) by mx.example.net",
       "67.91.233.27", "host.example.org"},
      {"the address first in the group",
       "from ([67.91.233.27:53798] helo=x) by mx.example.net with esmtp", "67.91.233.27", ""},
      {"the whole from part in parentheses",
       "(from KRYPTIK [70.20.57.51]) by mail.example.net (8.9.3/8.9.3) with SMTP id AA1",
       "70.20.57.51", ""},
      {"webmail, a bare address",
       "from 24.8.231.233 by webmail.example.edu with HTTP; Tue, 3 Jan 2023 10:15:01 -0700",
       "24.8.231.233", ""},
      {"webmail, a bare address and a note",
       "from 153.90.199.141 (SquirrelMail authenticated user x); by webmail.example.edu with "
       "HTTP; Tue, 3 Jan 2023",
       "153.90.199.141", ""},
      {"a large provider's form",
       "from 52.33.113.91 (EHLO mail.example.com) by 10.217.135.1 with SMTP; Tue, 3 Jan 2023",
       "52.33.113.91", ""},
      {"HELO in words inside the group is the claim",
       "from [128.114.2.223] (account u@example.edu HELO [10.10.10.10]) by mail.example.edu "
       "(CommuniGate Pro SMTP 5.2)",
       "128.114.2.223", ""},
      {"a reverse name with a final dot",
       "from ec2-1-2-3-4.compute-1.example.com. (ec2-1-2-3-4.compute-1.example.com. [1.2.3.4]) "
       "by mx.example.net",
       "1.2.3.4", "ec2-1-2-3-4.compute-1.example.com"},
      {"Exim's reverse name with a final dot",
       "from ec2-1-2-3-5.compute-1.example.com. ([1.2.3.5]:40000 helo=x) by mx.example.net",
       "1.2.3.5", "ec2-1-2-3-5.compute-1.example.com"},
      {"may be forged after the address group",
       "from helo.example.org (bogus.example.com [198.51.100.8]) (may be forged) by "
       "mx.example.net",
       "198.51.100.8", ""},
  };
  ExpectFields(std::begin(cases), std::end(cases));
}

// ParseReceivedField answers false for both kinds, so the difference is visible only through
// ReadReceivedField. Unreadable means that a from part is there but yields no address; skipped
// means that the field is not a hop to read at all.
TEST(ReceivedField, UnreadableFromPartsAreToldFromSkippedFields) {
  const struct {
    const char* value;
    analysis::ReceivedReading reading;
  } cases[] = {
      {"from helo.example.org (helo.example.org) by mx.example.net with SMTP",
       analysis::ReceivedReading::kUnreadable},
      {"from unknown (HELO 198.51.100.9) by mx.example.net with SMTP",
       analysis::ReceivedReading::kUnreadable},
      {"from helo (x [198.51.100.300]) by mx.example.net", analysis::ReceivedReading::kUnreadable},
      {"by 2002:a05:6a10:a8c5:b0:4d6:1e31:f7d3 with SMTP id x; Tue, 3 Jan 2023",
       analysis::ReceivedReading::kSkipped},
      {"from x (y.example.org [192.0.2.13])", analysis::ReceivedReading::kSkipped},
      {"from helo (x [192.0.2.9]) by desktop.example.org with POP3",
       analysis::ReceivedReading::kSkipped},
      {"from helo (x [192.0.2.9]) by mx.example.net", analysis::ReceivedReading::kHop},
  };
  for (const auto& c : cases) {
    analysis::ReceivedHop hop;
    // The reason argument is left out here; the next test passes it.
    EXPECT_EQ(analysis::ReadReceivedField(c.value, hop), c.reading) << c.value;
  }
}

// Hand-overs inside one system record no network sender and are passed
// over; a damaged literal, even in such a form, leaves the field unreadable.
TEST(ReceivedField, HandOversInsideOneSystem) {
  using analysis::ReceivedReading;
  using analysis::SkipReason;
  const struct {
    const char* what;
    const char* value;
    ReceivedReading reading;
    // Tells why a skipped field was passed over. For instance, one bare address "by" another with
    // no protocol is kSendingProgram, yet adding "with SMTP", or a host name after "by", turns the
    // same form into a hop.
    SkipReason reason;
  } cases[] = {
      {"Sendmail's local re-injection",
       "(from jm@localhost)\r\n\tby dogma.slashnull.org (8.9.3/8.9.3) id AAA30873;\r\n\tTue, 3 "
       "Jan 2023 10:15:01 +0100",
       ReceivedReading::kSkipped, SkipReason::kMailAddress},
      {"a user in the parentheses",
       "from mail.example.org (pat@localhost)\r\n\tby mail.example.org (8.12.11/8.12.11/Submit) "
       "id j0K1x2y3; Tue, 3 Jan 2023 10:15:01 +0100",
       ReceivedReading::kSkipped, SkipReason::kMailAddress},
      {"a mail address as the sender",
       "from DSmith@aol.com\r\n\tby imo-m09.mx.aol.com (mail_out_v34.21.) id s.1a2.3b4c5d6e "
       "(4572);\r\n\tTue, 3 Jan 2023 04:15:01 -0500 (EST)",
       ReceivedReading::kSkipped, SkipReason::kMailAddress},
      {"a mail address and nothing after the relay", "from DSmith@aol.com by imo-m09.mx.aol.com",
       ReceivedReading::kSkipped, SkipReason::kMailAddress},
      {"a scanner's record of a user",
       "from x@y.example by h by uid 502 with qmail-scanner-1.12 \r\n (clamscan: 0.60. "
       "spamassassin: 2.55. Clear:RC:1(127.0.0.1):. \r\n Processed in 0.45 secs); 3 Jan 2023 "
       "09:15:01 -0000",
       ReceivedReading::kSkipped, SkipReason::kScanner},
      {"a scanner repeating an address another field records",
       "from 156.56.111.196 by mail.example.edu (envelope-from <list@example.org>, uid 502) with "
       "qmail-scanner-1.24 \r\n (clamdscan: 0.88. spamassassin: 3.0.4. "
       "Clear:RC:0(156.56.111.196):SA:0(-2.6/5.0):. \r\n Processed in 2.1 secs); 3 Jan 2023 "
       "09:15:01 -0000",
       ReceivedReading::kSkipped, SkipReason::kScanner},
      {"a scanner, whatever its from part says",
       "from unknown (HELO [300.1.2.3]) by mail.example.edu with qmail-scanner-1.24; 3 Jan 2023",
       ReceivedReading::kSkipped, SkipReason::kScanner},
      {"Exim's spam-scanned re-injection",
       "from mail by geb with spam-scanned (Exim 4.50)\r\n\tid 1EfAbd-0001Xz-00; Tue, 03 Jan "
       "2023 10:15:01 +0100",
       ReceivedReading::kSkipped, SkipReason::kScanner},
      {"Exim's local submission",
       "from uuuuuu by geb with local (Exim 4.50)\r\n\tid 1EfAbc-0001Xy-00\r\n\tfor "
       "pat@example.org; Tue, 03 Jan 2023 10:15:01 +0100",
       ReceivedReading::kSkipped, SkipReason::kLocal},
      {"Exim's local-esmtp",
       "from pat by mail.example.org with local-esmtp (Exim 4.96)\r\n\t(envelope-from "
       "<pat@example.org>)\r\n\tid 1pCdEf-0001Ab-2F; Tue, 03 Jan 2023 10:15:01 +0100",
       ReceivedReading::kSkipped, SkipReason::kLocal},
      {"local-bsmtp",
       "from user by host with local-bsmtp (Exim 4.96)\r\n\t(envelope-from <pat@example.org>)\r\n\t"
       "id 1pCdEg-0001Ab-2G; Tue, 03 Jan 2023 10:15:01 +0100",
       ReceivedReading::kSkipped, SkipReason::kLocal},
      {"LMTP from the receiving host itself, with its public address",
       "from mail.example.org (mail.example.org [203.0.113.40])\r\n\tby mail.example.org "
       "(Postfix) with LMTP id 7C1D2E3F\r\n\tfor <pat@example.org>; Tue,  3 Jan 2023 10:15:01 "
       "+0100 (CET)",
       ReceivedReading::kSkipped, SkipReason::kLocal},
      {"LMTP from another host is a hop",
       "from mx.example.org (mx.example.org [203.0.113.41])\r\n\tby imap.example.org (Postfix) "
       "with LMTP id 7C1D2E40",
       ReceivedReading::kHop, SkipReason::kNone},
      {"LMTP whose HELO only names the receiving host is a hop",
       "from imap.example.org (mx.example.org [203.0.113.42]) by imap.example.org (Postfix) with "
       "LMTP id 7C1D2E41",
       ReceivedReading::kHop, SkipReason::kNone},
      {"invoked by uid",
       "from pat by mail.example.org (qmail 4401 invoked by uid 502); 3 Jan 2023 09:15:01 -0000",
       ReceivedReading::kSkipped, SkipReason::kLocal},
      {"a name-only hand-over with SMTP",
       "from vm4-ext.prodigy.net\r\n\tby vm4 with SMTP; Tue, 3 Jan 2023 10:15:01 -0500",
       ReceivedReading::kSkipped, SkipReason::kNameOnly},
      {"a name-only hand-over with a comment",
       "from CATHY.IJS.SI by CATHY.IJS.SI (PMDF V4.3-10 #8779) id <01GAB2CD3EF4@CATHY.IJS.SI>;\r\n"
       "\tTue, 3 Jan 2023 10:15:01 +0100",
       ReceivedReading::kSkipped, SkipReason::kNameOnly},
      {"a name-only hand-over via",
       "from relay.example.org by mx.example.net via smtpd; 3 Jan 2023", ReceivedReading::kSkipped,
       SkipReason::kNameOnly},
      {"a name-only hand-over for",
       "from relay.example.org by mx.example.net for <pat@example.net>; 3 Jan 2023",
       ReceivedReading::kSkipped, SkipReason::kNameOnly},
      {"a sending program's form",
       "from 196.170.26.200 by 200.83.104.67; Tue, 03 Jan 2023 10:15:01 -0800",
       ReceivedReading::kSkipped, SkipReason::kSendingProgram},
      {"a sending program's form, no date", "from 196.170.26.200 by 200.83.104.67",
       ReceivedReading::kSkipped, SkipReason::kSendingProgram},
      {"a bare address by an address with a protocol is a hop",
       "from 196.170.26.201 by 200.83.104.67 with SMTP; Tue, 03 Jan 2023", ReceivedReading::kHop,
       SkipReason::kNone},
      {"a bare address by a name is a hop",
       "from 196.170.26.202 by mx.example.net; Tue, 03 Jan 2023", ReceivedReading::kHop,
       SkipReason::kNone},
      {"a damaged literal in the parentheses",
       "from mail.example.org (mail.example.org [300.1.2.3]) by mx.example.net (Postfix) with "
       "ESMTP id 1",
       ReceivedReading::kUnreadable, SkipReason::kNone},
      {"no address in the address brackets",
       "from helo.example.org (unknown [x.y]) by mx.example.net (Postfix) with ESMTP id 2",
       ReceivedReading::kUnreadable, SkipReason::kNone},
      {"a damaged literal as the one word",
       "from [300.1.2.3] by mx.example.net with SMTP; 3 Jan 2023", ReceivedReading::kUnreadable,
       SkipReason::kNone},
      {"a damaged bare address as the one word",
       "from 300.1.2.3 by mx.example.net with SMTP; 3 Jan 2023", ReceivedReading::kUnreadable,
       SkipReason::kNone},
      {"a damaged literal after a mail address",
       "(from jm@[300.1.2.3]) by dogma.slashnull.org (8.9.3/8.9.3) id AAA30874",
       ReceivedReading::kUnreadable, SkipReason::kNone},
      {"a damaged literal beside a user",
       "from mail.example.org (pat@localhost [x.y]) by mail.example.org (8.12.11/8.12.11) id 1",
       ReceivedReading::kUnreadable, SkipReason::kNone},
      {"a damaged literal in a local submission",
       "from [300.1.2.3] by mail.example.org with local (Exim 4.96) id 1pCdEh",
       ReceivedReading::kUnreadable, SkipReason::kNone},
      {"a user only in the sender's HELO claim",
       "from unknown (HELO pat@example.org) by mx.example.net with SMTP; 3 Jan 2023",
       ReceivedReading::kUnreadable, SkipReason::kNone},
      {"one name and only a date after the relay",
       "from somewhere by mx1.home.example; Tue, 3 Jan 2023 09:00:01 +0000",
       ReceivedReading::kUnreadable, SkipReason::kNone},
      {"one name and an id after the relay", "from somewhere by mx1.home.example id 4F1B",
       ReceivedReading::kUnreadable, SkipReason::kNone},
      {"two names and no address",
       "from helo.example.org (helo.example.org) by mx.example.net with SMTP",
       ReceivedReading::kUnreadable, SkipReason::kNone},
  };
  for (const auto& c : cases) {
    analysis::ReceivedHop hop;
    // Starts at kNone, a value that no skipped row expects, so a skip that sets no reason fails
    // the comparison below.
    SkipReason reason = SkipReason::kNone;
    EXPECT_EQ(analysis::ReadReceivedField(c.value, hop, &reason), c.reading) << c.what;
    // The reason is compared for skipped fields alone. The kNone in the hop and unreadable rows
    // documents them but is not checked.
    if (c.reading == ReceivedReading::kSkipped) {
      EXPECT_EQ(reason, c.reason) << c.what;
    }
  }
}

// Text the sender supplies must not replace the address that the relay saw on the connection. If a
// HELO literal won, anyone could direct the complaint at an address of their choice.
TEST(ReceivedField, TheRelayRecordedAddressWinsOverTheSendersClaims) {
  const FieldCase cases[] = {
      {"an address literal as the HELO",
       "from [10.0.0.253] (host.example.org [198.51.100.22]) by mx.example.net (Postfix) with "
       "ESMTP id 5C6D",
       "198.51.100.22", "host.example.org"},
      {"an IPv6 literal as the HELO",
       "from [IPv6:2001:db8::dead] (unknown [IPv6:2001:db8::beef]) by mx.example.net "
       "(Postfix) with ESMTP id 5C6E",
       "2001:db8::beef", ""},
      {"qmail with an address as the HELO",
       "from unknown (HELO 192.0.2.66) (198.51.100.66) by mx.example.net with SMTP",
       "198.51.100.66", ""},
      {"a HELO group before a bracketed address",
       "from gw.example.org (HELO [10.1.1.1]) ([198.51.100.67]) by mx.example.net with "
       "ESMTP/TLS",
       "198.51.100.67", ""},
      {"Exim with an address as the HELO",
       "from out.example.com ([192.0.2.46] helo=[192.0.2.200]) by mx.example.net with esmtp "
       "(Exim 4.96) id 1pCdEh",
       "192.0.2.46", "out.example.com"},
      {"the word by as the HELO",
       "from by (unknown [203.0.113.77]) by mx.example.net (Postfix) with ESMTP id 5C6F",
       "203.0.113.77", ""},
      {"an address after the word by is not read",
       "from helo.example.org by mx.example.net (mx.example.net [192.0.2.1]) with SMTP", nullptr,
       ""},
  };
  // The last row of this table expects no hop at all, so the helper's branch for a null address is
  // used here as well.
  ExpectFields(std::begin(cases), std::end(cases));
}

// A name that cannot be used is dropped without losing the hop: every row still expects its
// address, with an empty name beside it.
TEST(ReceivedField, ReverseNamesThatAreNone) {
  const FieldCase cases[] = {
      {"unknown in capitals",
       "from helo.example.org (UNKNOWN [198.51.100.30]) by mx.example.net (Postfix)",
       "198.51.100.30", ""},
      {"not a host name",
       "from helo.example.org (bad!name.example.com [198.51.100.31]) by mx.example.net",
       "198.51.100.31", ""},
      {"no dot", "from helo (desktop [198.51.100.32]) by mx.example.net", "198.51.100.32", ""},
      {"an address as the name",
       "from helo.example.org (192.0.2.33 [198.51.100.33]) by mx.example.net", "198.51.100.33", ""},
      {"Exim without port or helo= (the name may be the HELO)",
       "from helo.example.org ([198.51.100.34]) by mx.example.net with esmtp (Exim 4.96)",
       "198.51.100.34", ""},
      {"an empty first label",
       "from helo.example.org (.example.org [198.51.100.35]) by mx.example.net", "198.51.100.35",
       ""},
      {"an empty inner label",
       "from helo.example.org (a..example.org [198.51.100.36]) by mx.example.net", "198.51.100.36",
       ""},
      {"two trailing dots",
       "from helo.example.org (a.example.org.. [198.51.100.37]) by mx.example.net", "198.51.100.37",
       ""},
  };
  // Addresses differ from row to row, so a value in a failure message points to its field even
  // without the description.
  ExpectFields(std::begin(cases), std::end(cases));
}

TEST(ReceivedField, SkippedFields) {
  const FieldCase cases[] = {
      {"fetchmail over POP3",
       "from pop.example.net [192.0.2.110] by desktop.example.org with POP3 "
       "(fetchmail-6.4.37) for <pat@localhost> (single-drop); Tue, 03 Jan 2023 10:20:00 +0100",
       nullptr, ""},
      {"fetchmail over IMAP, from localhost",
       "from localhost [127.0.0.1] by desktop.example.org with IMAP (fetchmail-6.4.37) for "
       "<pat@localhost> (single-drop); Tue, 03 Jan 2023 10:20:00 +0100",
       nullptr, ""},
      {"a retrieval in lower case",
       "from mail.example.net (mail.example.net [192.0.2.111]) by desktop.example.org with "
       "pop3s; Tue, 03 Jan 2023",
       nullptr, ""},
      {"qmail's local injection", "(qmail 12345 invoked by uid 89); 3 Jan 2023 09:15:01 -0000",
       nullptr, ""},
      {"qmail's network note", "(qmail 12346 invoked from network); 3 Jan 2023 09:15:01 -0000",
       nullptr, ""},
      {"Postfix local", "by mx.example.net (Postfix, from userid 1000) id 3F2A; Tue, 3 Jan 2023",
       nullptr, ""},
      {"Sendmail local",
       "(from pat@localhost) by desktop.example.org (8.15.2/8.15.2/Submit) id "
       "303Af; Tue, 3 Jan 2023",
       nullptr, ""},
      {"no address",
       "from helo.example.org (helo.example.org) by mx.example.net with SMTP; Tue, 3 Jan 2023",
       nullptr, ""},
      {"a HELO group only", "from unknown (HELO 198.51.100.9) by mx.example.net with SMTP", nullptr,
       ""},
      {"an Exim helo= only", "from out.example.com (helo=[198.51.100.9]) by mx.example.net",
       nullptr, ""},
      {"a bad address", "from helo (x [198.51.100.300]) by mx.example.net", nullptr, ""},
      {"empty", "", nullptr, ""},
      {"from alone", "from", nullptr, ""},
      {"fromage", "fromage (x [198.51.100.9]) by mx.example.net", nullptr, ""},
  };
  // The descriptions are the only way to tell these rows apart on failure, since none of them has
  // an expected address.
  ExpectFields(std::begin(cases), std::end(cases));
}

// Blanks, folding and the case of the keywords must not change the result. The case of the reverse
// name is kept: Mail.Example.COM comes back as written.
TEST(ReceivedField, LayoutVariants) {
  const FieldCase cases[] = {
      {"folded with tabs and line ends",
       "from mail.example.com\r\n\t(mail.example.com [192.0.2.10])\r\n\tby mx.example.net "
       "(Postfix) with ESMTP id 1",
       "192.0.2.10", "mail.example.com"},
      {"capitals", "FROM mail.example.com (Mail.Example.COM [192.0.2.11]) BY mx.example.net",
       "192.0.2.11", "Mail.Example.COM"},
      {"leading blanks", "   from x (y.example.org [192.0.2.12]) by z", "192.0.2.12",
       "y.example.org"},
      {"no by at all", "from x (y.example.org [192.0.2.13])", nullptr, ""},
      {"an unclosed parenthesis swallows the by", "from x (y.example.org [192.0.2.14] by mx",
       nullptr, ""},
      {"an unclosed bracket in the group", "from x (y.example.org [192.0.2.15 by mx", nullptr, ""},
      {"a stray closing parenthesis", "from x) (y.example.org [192.0.2.16]) by mx", "192.0.2.16",
       "y.example.org"},
      {"the first address group wins",
       "from x (a.example.org [192.0.2.17]) (b.example.org [192.0.2.18]) by mx", "192.0.2.17",
       "a.example.org"},
  };
  ExpectFields(std::begin(cases), std::end(cases));
}

// Looks for crashes and endless loops, not for results: the parser gets input cut off at every
// possible place and must return each time.
TEST(ReceivedField, AnyBytesEndWithoutHarm) {
  // The leading "from " takes the longer prefixes past the first word, so the odd bytes reach the
  // code that reads the from part.
  std::string value = "from ";
  // The counter is an int because a char cannot reach 256 and the loop would not end. The zero
  // byte comes first, so the value must be handled by its length and not as a C string.
  for (int i = 0; i < 256; ++i) value += static_cast<char>(i);
  // Five parentheses and three brackets stay open before "by", which tests nesting that is never
  // closed.
  value += " ((((([[[ by ";
  // One hop serves all the calls, so the parser also meets an object that earlier calls may have
  // filled.
  analysis::ReceivedHop hop;
  // The limit is inclusive so that the empty and the full value are both tried: 5 + 256 + 13 = 274
  // bytes give 275 prefixes.
  for (size_t length = 0; length <= value.size(); ++length) {
    // The view is cut without copying the string, and the answer is ignored because a prefix may
    // or may not hold a hop.
    analysis::ParseReceivedField(std::string_view(value).substr(0, length), hop);
  }
  // Reaching this line is the whole check; SUCCEED adds no condition of its own.
  SUCCEED();
}

}  // namespace
