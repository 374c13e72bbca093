// Feedback reports read back by an independent parser (Python's email
// package): structure, fields, and the attached copy byte for byte.
#include "output/arf_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "faults/file_size_limit.h"
#include "platform/file_system.h"
#include "support/arf_read_back.h"
#include "support/complaint_text.h"
#include "support/scratch.h"
#include "util/gmime_handles.h"

namespace {

using testsupport::Crlf;
using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::ScratchDir;
using testsupport::WriteFile;
using Lines = std::vector<std::string>;

// Each line gets `end` after it, the last one too, so the text closes with a line end and an empty
// string in `lines` becomes a blank line.
std::string Joined(const Lines& lines, const std::string& end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

const std::string kCopy = Joined(
    {
        "Return-Path: <bounce@spam.example>",
        "Received: from mail.example.net (mail.example.net [203.0.113.9])",
        "\tby mx.example.org with ESMTP id 4711; Tue, 10 Dec 1996 13:58:01 +0100",
        "From: Seller <seller@spam.example>",
        "To: pat@example.org",
        "Subject: Cheap",
        " =?utf-8?q?p=C3=ADlls?= today",
        "MIME-Version: 1.0",
        "Content-Type: multipart/alternative; boundary=\"inner\"",
        "",
        "--inner",
        "Content-Type: text/plain",
        "",
        "Buy now, write to pat@example.org.",
        "--inner--",
    },
    "\n");

// Only what a plain report needs is set. The redact list, size limit, source address, reported
// domain and other optional fields keep their defaults, and tests add them one at a time.
// ExpectSoundReport relies on this, since it accepts no optional feedback field.
output::ArfInput BaseInput(const std::string& copy_path) {
  return output::ArfInput{
      .run = {.reporter = "Pat Example <pat@example.org>",
              .subject = "Unsolicited bulk mail",
              .message_lines = {"Please look into this message from your site.",
                                "It reached me unasked."},
              .signature1 = "Pat Example",
              .signature2 = "pat@example.org",
              .version = "0.20"},
      .copy = {.path = copy_path},
      .report = {.complaint_address = "abuse@example.net",
                 .reason = "This message reached me from 203.0.113.9 (mail.example.net).",
                 .date = {.year = 1996,
                          .month = 12,
                          .day = 10,
                          .hour = 14,
                          .minute = 3,
                          .second = 7,
                          .utc_offset_minutes = 60},
                 .unique_token = "19961210140307.a"},
  };
}

// The input is taken by value, so setting the path changes only this copy and a caller can go on
// using its own input for further reports.
void Write(output::ArfInput input, const std::string& path) {
  input.report.path = path;
  output::WriteArfReport(input);
}

// The first two members come from the parser. The raw bytes of the report file are kept beside
// them because line lengths can only be measured before anything is decoded.
struct ReadBack {
  Lines facts;
  std::string attached;
  std::string raw;
};

// Has the parser describe the report at `report`.
ReadBack Read(const ScratchDir& dir, const std::string& report) {
  testsupport::ArfReadBack parsed = testsupport::ReadArfReport(dir, report);
  return {parsed.facts, parsed.attached, ReadFile(report)};
}

// The report has the same name each time, so a second call with the same directory writes over the
// first report. The earlier ReadBack stays usable, as it holds its own strings. A test must not
// name its copy report.msg.
ReadBack WriteAndRead(const ScratchDir& dir, const output::ArfInput& input) {
  std::string report = dir / "report.msg";
  Write(input, report);
  return Read(dir, report);
}

// Gives the whole facts, not just what follows the prefix, in the parser's order. No match gives
// an empty list, which tests use to show that a field is absent.
Lines FactsStartingWith(const Lines& facts, const std::string& prefix) {
  Lines found;
  for (const std::string& fact : facts) {
    // A fact shorter than the prefix simply compares unequal; starting at position 0 is valid even
    // for an empty string.
    if (fact.compare(0, prefix.size(), prefix) == 0) found.push_back(fact);
  }
  return found;
}

// Here all the optional feedback fields but the reported URI are filled in, and the facts are
// compared as one list, so a missing, extra or misplaced line fails the test as much as a wrong
// one.
TEST(ArfReport, ReadsBackAsFeedbackReportWithTheCopyUnchanged) {
  ScratchDir dir;
  WriteFile(dir / "copy", kCopy);
  output::ArfInput input = BaseInput(dir / "copy");
  input.copy.source_ip = "203.0.113.9";
  input.report.reported_domain = "mail.example.net";
  input.copy.original_mail_from = "<bounce@spam.example>";
  input.copy.arrival_date = "Tue, 10 Dec 1996 13:58:01 +0100";
  ReadBack back = WriteAndRead(dir, input);
  // The offset of 60 minutes must appear as +0100, and the encoded word as the two bytes C3 AD
  // inside the subject. Nothing is listed for redaction, so no redaction note may stand among the
  // text lines.
  Lines expected = {
      "bare line ends: 0",
      "From (1): Pat Example <pat@example.org>",
      "To (1): abuse@example.net",
      "Subject (1): FW: Cheap p\xC3\xADlls today",
      "Date (1): Tue, 10 Dec 1996 14:03:07 +0100",
      "Message-ID (1): <19961210140307.a@example.org>",
      "MIME-Version (1): 1.0",
      "Content-Type (1): multipart/report; report-type=feedback-report",
      "parts: text/plain message/feedback-report message/rfc822",
      "defects: 0 ",
      "text| Unsolicited bulk mail",
      "text| ",
      "text| Please look into this message from your site.",
      "text| It reached me unasked.",
      "text| ",
      "text| Pat Example",
      "text| pat@example.org",
      "text| ",
      "text| This message reached me from 203.0.113.9 (mail.example.net).",
      "text| ",
      "feedback| Feedback-Type: abuse",
      "feedback| User-Agent: tolva/0.20",
      "feedback| Version: 1",
      "feedback| Source-IP: 203.0.113.9",
      "feedback| Reported-Domain: mail.example.net",
      "feedback| Original-Mail-From: <bounce@spam.example>",
      "feedback| Arrival-Date: Tue, 10 Dec 1996 13:58:01 +0100",
      "attached Subject: Cheap p\xC3\xADlls today",
      "delimited pieces: 5",
      "third part header: Content-Type: message/rfc822",
  };
  EXPECT_EQ(back.facts, expected);
  // The copy on disk has bare LF line ends; the attachment must differ from it in nothing but
  // their change to CR LF.
  EXPECT_EQ(back.attached, Crlf(kCopy));
}

// What every report must show, whatever it holds.
void ExpectSoundReport(const ReadBack& back, const std::string& third_type) {
  // Each of these must turn up exactly once, so a doubled line is caught as well as a missing one.
  for (const char* fact : {"bare line ends: 0", "defects: 0 ", "delimited pieces: 5",
                           "Content-Type (1): multipart/report; report-type=feedback-report"}) {
    EXPECT_EQ(FactsStartingWith(back.facts, fact).size(), 1u) << fact;
  }
  for (const char* field : {"From", "To", "Subject", "Date", "Message-ID", "MIME-Version"}) {
    EXPECT_EQ(FactsStartingWith(back.facts, std::string(field) + " (1): ").size(), 1u) << field;
  }
  EXPECT_EQ(FactsStartingWith(back.facts, "parts: "),
            Lines{"parts: text/plain message/feedback-report " + third_type});
  // The three fixed fields must be the whole feedback part. A test that sets a reported domain,
  // URI or original sender therefore cannot call this function and checks the facts it needs by
  // itself.
  EXPECT_EQ(FactsStartingWith(back.facts, "feedback| "),
            (Lines{"feedback| Feedback-Type: abuse", "feedback| User-Agent: tolva/0.20",
                   "feedback| Version: 1"}));
}

// This wording belongs to copies changed in the header block alone. When an encoded body part was
// changed, the note leaves out "the header of", as AnEncodedPartIsRedactedWhereItLies expects.
const std::string kRedactedNote =
    "text| My own addresses in the header of the attached copy were redacted (RFC 6590).";

// One copy with the addresses to hide in it, the attachment that must result, and whether the
// report's text must mention the redaction.
struct RedactionCase {
  const char* name;
  Lines redact;
  std::string copy;
  std::string attached;  // before line ends are made CR LF
  bool noted;
};

TEST(ArfReport, RedactsListedAddressesInTheHeaderBlock) {
  // An address whose bytes straddle the reader's 64 KiB buffers, in lines
  // short enough for mail.
  std::string pad;
  // Each padding line is 7 + 90 + 1 = 98 bytes, so 668 of them make 65464, and the X-Last line
  // adds 8 + 57 for 65529. After one more blank the address begins at offset 65530, which puts its
  // first six bytes before the 65536 mark and the other nine after it. Changing any of these
  // lengths moves the address off the boundary.
  for (int i = 0; i < 668; ++i) pad += "X-Pad: " + std::string(90, 'a') + "\n";
  pad += "X-Last: " + std::string(57, 'a');
  const RedactionCase cases[] = {
      {"letter case",
       {"pat@example.org"},
       "To: PAT@Example.ORG\nSubject: hi\n\nbody\n",
       "To: redacted@Example.ORG\nSubject: hi\n\nbody\n",
       true},
      {"several addresses, several times",
       {"pat@example.org", "P.Ex@mail.example.com"},
       "To: pat@example.org, p.ex@MAIL.example.com\nCc: <pat@example.org>\n\n",
       "To: redacted@example.org, redacted@MAIL.example.com\nCc: <redacted@example.org>\n\n",
       true},
      {"folded header, CR LF lines",
       {"pat@example.org"},
       "To: Other <other@example.net>,\r\n\tPat <pat@example.org>\r\n\r\nx\r\n",
       "To: Other <other@example.net>,\r\n\tPat <redacted@example.org>\r\n\r\nx\r\n",
       true},
      {"nothing listed",
       {},
       "To: pat@example.org\n\nWrite to pat@example.org.\n",
       "To: pat@example.org\n\nWrite to pat@example.org.\n",
       false},
      {"other addresses that contain it",
       {"pat@example.org"},
       "To: xpat@example.org, a.pat@example.org, pat@example.org.uk, pat@example.organic\n"
       "Comments: ask pat@example.org.\n\n",
       "To: xpat@example.org, a.pat@example.org, pat@example.org.uk, pat@example.organic\n"
       "Comments: ask redacted@example.org.\n\n",
       true},
      {"across the read buffers",
       {"pat@example.org"},
       pad + " pat@example.org\nTo: pat@example.org\n\nb\n",
       pad + " redacted@example.org\nTo: redacted@example.org\n\nb\n",
       true},
      {"no header block end",
       {"pat@example.org"},
       "To: pat@example.org",
       "To: redacted@example.org",
       true},
      {"a VERP bounce address and DKIM identities",
       {"pat@example.org"},
       "Return-Path: <bounce-77-pat=example.org@list.example>\n"
       "DKIM-Signature: v=1; d=example.org; i=pat@example.org; b=x\n"
       "Authentication-Results: mx; dkim=pass header.i=pat@example.org\n\nb\n",
       "Return-Path: <bounce-77-redacted=example.org@list.example>\n"
       "DKIM-Signature: v=1; d=example.org; i=redacted@example.org; b=x\n"
       "Authentication-Results: mx; dkim=pass header.i=redacted@example.org\n\nb\n",
       true},
  };
  for (const RedactionCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteFile(dir / "copy", c.copy);
    output::ArfInput input = BaseInput(dir / "copy");
    input.run.redact = c.redact;
    ReadBack back = WriteAndRead(dir, input);
    ExpectSoundReport(back, "message/rfc822");
    EXPECT_TRUE(back.attached == Crlf(c.attached)) << back.attached.substr(0, 200);
    // The note appears once however many places were changed: the second case replaces three
    // addresses and still expects one line.
    EXPECT_EQ(FactsStartingWith(back.facts, kRedactedNote).size(), c.noted ? 1u : 0u);
  }
}

TEST(ArfReport, TheFeedbackFieldsHideTheReportersAddressToo) {
  ScratchDir dir;
  // The copy itself holds no listed address, so the note expected below can only come from the
  // redacted Original-Mail-From field.
  WriteFile(dir / "copy", "Subject: hi\n\nbody\n");
  output::ArfInput input = BaseInput(dir / "copy");
  input.run.redact = {"pat@example.org"};
  input.copy.original_mail_from = "<bounce-77-pat=example.org@list.example>";
  ReadBack back = WriteAndRead(dir, input);
  EXPECT_EQ(FactsStartingWith(back.facts, "defects: "), Lines{"defects: 0 "});
  EXPECT_EQ(FactsStartingWith(back.facts, "feedback| Original-Mail-From"),
            Lines{"feedback| Original-Mail-From: <bounce-77-redacted=example.org@list.example>"});
  EXPECT_EQ(FactsStartingWith(back.facts, kRedactedNote).size(), 1u);
  for (const std::string& fact : back.facts) {
    if (fact.starts_with("feedback| ")) {
      EXPECT_EQ(fact.find("pat=example.org"), std::string::npos);
    }
  }
}

// An advertised site's address is a URI field: what a URI cannot hold is
// escaped, and an address that would not fit on one mail line is left out
// rather than cut into another one.
TEST(ArfReport, ReportedUriIsAUriOnOneLine) {
  struct Case {
    const char* name;
    std::string uri;
    Lines field;
  };
  const std::string longest = "http://x.example/" + std::string(998 - 14 - 17, 'a');
  // Escaping works byte by byte, so a two-byte UTF-8 letter gives %C3%A9, while the ?, = and #
  // that have a meaning in a URI stay as they are. An empty list means that no field is written,
  // not one with an empty value.
  const Case cases[] = {
      {"as found",
       "http://shop.example/buy?id=7#top",
       {"feedback| Reported-URI: http://shop.example/buy?id=7#top"}},
      {"blank, quote and 8-bit bytes escaped",
       "http://shop.example/a b\"\xC3\xA9",
       {"feedback| Reported-URI: http://shop.example/a%20b%22%C3%A9"}},
      {"the longest that fits", longest, {"feedback| Reported-URI: " + longest}},
      {"one byte more: left out", longest + "a", {}},
      {"none", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteFile(dir / "copy", "Subject: hi\n\nbody\n");
    output::ArfInput input = BaseInput(dir / "copy");
    input.report.reported_uri = c.uri;
    // The contact line is checked in every case, so leaving out a URI that is too long must not
    // take the contact's source with it. The report supplies the word "Contact" and the full stop.
    input.report.contact_source = "from RDAP rdap.example.net";
    ReadBack back = WriteAndRead(dir, input);
    EXPECT_EQ(FactsStartingWith(back.facts, "defects: "), Lines{"defects: 0 "});
    EXPECT_EQ(FactsStartingWith(back.facts, "feedback| Reported-URI"), c.field);
    EXPECT_EQ(FactsStartingWith(back.facts, "text| Contact from RDAP rdap.example.net."),
              Lines{"text| Contact from RDAP rdap.example.net."});
  }
}

TEST(ArfReport, AboveTheSizeLimitOnlyTheHeaderBlockIsAttached) {
  ScratchDir dir;
  WriteFile(dir / "copy", kCopy);
  output::ArfInput input = BaseInput(dir / "copy");
  input.run.redact = {"pat@example.org"};
  std::string redacted_copy = kCopy;
  // The searches tell the two addresses apart by the words before them: "To: pat@" is the header
  // field and "to pat@" the sentence in the body.
  redacted_copy.replace(redacted_copy.find("To: pat@"), 7, "To: redacted");
  // The + 1 keeps the line end of the last header field but not the blank line after it, which a
  // part holding headers alone does not carry.
  std::string redacted_head = redacted_copy.substr(0, redacted_copy.find("\n\n") + 1);
  redacted_copy.replace(redacted_copy.find("to pat@"), 6, "to redacted");

  // A copy exactly as large as the limit is still attached whole. What counts is the size on disk:
  // redaction adds five bytes at each of the two addresses and CR LF one per line, yet the copy is
  // not cut. One byte less, below, leaves only the header block.
  input.run.size_limit = static_cast<int64_t>(kCopy.size());
  ReadBack whole = WriteAndRead(dir, input);
  ExpectSoundReport(whole, "message/rfc822");
  EXPECT_EQ(whole.attached, Crlf(redacted_copy));

  input.run.size_limit = static_cast<int64_t>(kCopy.size()) - 1;
  ReadBack head = WriteAndRead(dir, input);
  ExpectSoundReport(head, "text/rfc822-headers");
  EXPECT_EQ(FactsStartingWith(head.facts, "third part header: "),
            Lines{"third part header: Content-Type: text/rfc822-headers"});
  EXPECT_EQ(head.attached, Crlf(redacted_head));
  EXPECT_EQ(FactsStartingWith(head.facts, "Subject (1): "),
            Lines{"Subject (1): FW: Cheap p\xC3\xADlls today"});
  EXPECT_EQ(FactsStartingWith(head.facts, kRedactedNote).size(), 1u);
}

TEST(ArfReport, AttachesAByteRangeOfALargerFile) {
  ScratchDir dir;
  const std::string first = "From a\nSubject: first\n\none\n";
  const std::string last = "Subject: last\n\nthree\n";
  WriteFile(dir / "mbox", first + kCopy + "\n" + last);
  output::ArfInput input = BaseInput(dir / "mbox");

  // `begin` is the offset of the first byte and `end` the offset just past the last. The first
  // message takes 27 bytes, so the range starts at 27, and both the subject and the attachment
  // must come from there, not from the start of the file.
  input.copy.begin = static_cast<int64_t>(first.size());
  input.copy.end = input.copy.begin + static_cast<int64_t>(kCopy.size());
  ReadBack middle = WriteAndRead(dir, input);
  ExpectSoundReport(middle, "message/rfc822");
  EXPECT_EQ(middle.attached, Crlf(kCopy));
  EXPECT_EQ(FactsStartingWith(middle.facts, "Subject (1): "),
            Lines{"Subject (1): FW: Cheap p\xC3\xADlls today"});

  // The extra 1 steps over the line end that separates the two messages; an `end` of -1 reads to
  // the end of the file.
  input.copy.begin = static_cast<int64_t>(first.size() + kCopy.size() + 1);
  input.copy.end = -1;
  ReadBack to_end = WriteAndRead(dir, input);
  EXPECT_EQ(to_end.attached, Crlf(last));
  EXPECT_EQ(FactsStartingWith(to_end.facts, "Subject (1): "), Lines{"Subject (1): FW: last"});
}

TEST(ArfReport, SubjectIsTheCopysFirstSubjectUnfolded) {
  std::string long_words;
  // The words come to 200 characters, more than one header line should hold, so the parser must
  // get the subject back whole even if it was folded in the report.
  for (int i = 0; i < 30; ++i) long_words += " word" + std::to_string(i);
  // The field name is matched whole and in any letter case, the first match wins, and the search
  // stops at the end of the header block. A subject of blanks alone counts as none. Unfolding
  // drops the line ends but keeps the white space after them, hence the tab before "third".
  const struct {
    std::string copy;
    std::string subject;
  } cases[] = {
      {"From: a@example.net\n\nSubject: in the body\n", "FW: (no subject)"},
      {"Subject:   \nFrom: a@example.net\n\n", "FW: (no subject)"},
      {"Subjects: not it\nsubject: lower case\nSubject: second\n\n", "FW: lower case"},
      {"Subject: first\r\n second line\r\n\tthird\r\n\r\n", "FW: first second line\tthird"},
      {"Subject:" + long_words + "\n\n", "FW:" + long_words},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.copy);
    ScratchDir dir;
    WriteFile(dir / "copy", c.copy);
    ReadBack back = WriteAndRead(dir, BaseInput(dir / "copy"));
    ExpectSoundReport(back, "message/rfc822");
    EXPECT_EQ(FactsStartingWith(back.facts, "Subject (1): "), Lines{"Subject (1): " + c.subject});
    EXPECT_EQ(back.attached, Crlf(c.copy));
  }
}

TEST(ArfReport, MailLinesByte26AndMixedLineEndsPassUnchanged) {
  ScratchDir dir;
  // Both long lines are exactly 998 characters, "X-Long: " being 8 of the first, so they are the
  // longest that need no re-encoding. Byte 26 stands inside a line and alone on one, and must not
  // be taken for the end of the file.
  std::string copy = "Subject: odd bytes\r\nX-Long: " + std::string(990, 'h') + "\n\n" +
                     std::string(998, 'y') + "\nbefore \x1a after\r\n\x1a\n" +
                     "\xff\xfe 8-bit\nlast line without an end";
  WriteFile(dir / "copy", copy);
  ReadBack back = WriteAndRead(dir, BaseInput(dir / "copy"));
  ExpectSoundReport(back, "message/rfc822");
  EXPECT_EQ(back.attached, Crlf(copy));
}

TEST(ArfReport, LinesTooLongForMailAreReencodedAndSaidSo) {
  std::string words;
  // These words make 1090 characters, and with "X-Words:" the field is 1098, over the 998 allowed
  // on a line.
  for (int i = 0; i < 150; ++i) words += " word" + std::to_string(i);
  const std::string body_line(5000, 'y');
  // In the third case the limit of 100 leaves just the header block, whose long field must be
  // re-encoded even so. A limit of 0 sets no bound: the first copy is far larger and is still
  // attached with its body.
  const struct {
    const char* name;
    std::string copy;
    int64_t size_limit;
  } cases[] = {
      {"a long body line", "Subject: long\nTo: pat@example.org\n\n" + body_line + "\nend\n", 0},
      {"a long header field", "Subject: long\nTo: pat@example.org\nX-Words:" + words + "\n\nb\n",
       0},
      {"a long header field, the header block alone",
       "Subject: long\nTo: pat@example.org\nX-Words:" + words + "\n\n" + body_line + "\n", 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteFile(dir / "copy", c.copy);
    output::ArfInput input = BaseInput(dir / "copy");
    input.run.redact = {"pat@example.org"};
    input.run.size_limit = c.size_limit;
    ReadBack back = WriteAndRead(dir, input);
    EXPECT_EQ(FactsStartingWith(back.facts, "defects: "), Lines{"defects: 0 "});
    EXPECT_EQ(FactsStartingWith(back.facts, "text| The attached copy has lines too long").size(),
              1u);
    // The lines are measured in the raw file, because the parser's view no longer shows how they
    // were encoded. The count restarts at each LF and includes the CR, hence 999 below.
    size_t longest = 0, line = 0;
    for (char ch : back.raw) {
      line = ch == '\n' ? 0 : line + 1;
      longest = std::max(longest, line);
    }
    EXPECT_LE(longest, 999u);  // 998 and the CR
    EXPECT_EQ(back.attached.find("pat@example.org"), std::string::npos);
    // The check above would also pass on an empty or still encoded attachment; this one shows that
    // the text is really there and readable.
    EXPECT_NE(back.attached.find("To: redacted@example.org"), std::string::npos);
  }
}

// An encoded part that holds a listed address is written again in place,
// in the same transfer encoding: in a copy that lies inside a larger file
// (an mbox message) as in one alone; the bytes around it stay.
TEST(ArfReport, AnEncodedPartIsRedactedWhereItLies) {
  // The head stops just before the encoded text, so that everything up to there can be compared
  // byte for byte.
  const std::string head =
      "To: x@y.example\nMIME-Version: 1.0\n"
      "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\n"
      "Content-Type: text/plain\nContent-Transfer-Encoding: base64\n\n";
  // "Dear pat@example.org,\nyou won.\n"
  const std::string copy =
      head + "RGVhciBwYXRAZXhhbXBsZS5vcmcsCnlvdSB3b24uCg==\n--b\n\nplain\n--b--\n";
  const std::string first = "From a\nSubject: first\n\none\n";
  for (const bool in_mbox : {false, true}) {
    SCOPED_TRACE(in_mbox ? "inside an mbox" : "alone");
    ScratchDir dir;
    // In the mbox case another message follows the copy. The exact ending expected below fails if
    // any of it gets into the attachment.
    WriteFile(dir / "copy", in_mbox ? first + copy + "\nFrom b\n\nlast\n" : copy);
    output::ArfInput input = BaseInput(dir / "copy");
    input.run.redact = {"pat@example.org"};
    if (in_mbox) {
      input.copy.begin = static_cast<int64_t>(first.size());
      input.copy.end = input.copy.begin + static_cast<int64_t>(copy.size());
    }
    ReadBack back = WriteAndRead(dir, input);
    ExpectSoundReport(back, "message/rfc822");
    ASSERT_EQ(back.attached.rfind(Crlf(head), 0), 0u) << back.attached;
    const std::string rest = back.attached.substr(Crlf(head).size());
    // The head, with its own boundary line, is already cut off, so the first match is the line
    // that ends the encoded part. The closing "--b--" cannot match, as CR LF must follow the b.
    const size_t boundary = rest.find("\r\n--b\r\n");
    ASSERT_NE(boundary, std::string::npos) << rest;
    EXPECT_EQ(rest.substr(boundary), "\r\n--b\r\n\r\nplain\r\n--b--\r\n");
    // The encoded text is compared after decoding, so where its lines are broken does not matter.
    // The decoded data need not end in a zero byte, so the string is built with the size that
    // g_base64_decode reports.
    gsize size = 0;
    util::GCharPtr decoded(
        reinterpret_cast<char*>(g_base64_decode(rest.substr(0, boundary).c_str(), &size)));
    EXPECT_EQ(std::string(decoded.get(), size), "Dear redacted@example.org,\nyou won.\n");
    EXPECT_EQ(FactsStartingWith(back.facts, "text| My own addresses"),
              Lines{"text| My own addresses in the attached copy were redacted (RFC 6590)."});
  }
}

// A report that cannot be finished is not left behind looking like one.
TEST(ArfReport, FailuresEndTheRunAndLeaveNoReport) {
  ScratchDir dir;
  // The added 200000 bytes push the report past the 100000 byte limit used below, so that writing
  // fails when part of the file is already there.
  WriteFile(dir / "copy", kCopy + std::string(200000, 'z'));
  output::ArfInput input = BaseInput(dir / "copy");
  // EXPECT_EXIT runs its statement in a child process, so neither the exit nor the file size limit
  // touches the test itself. Files the child leaves on disk are still visible here, which is what
  // the Exists checks rely on.
  EXPECT_EXIT(Write(input, dir / "missing/report.msg"), testing::ExitedWithCode(3),
              "^Runtime error 3 creating .*/missing/report.msg");
  EXPECT_EXIT(
      {
        platform::ReportFileSizeLimitAsFailure();
        faulttest::FileSizeLimit limit(100000);
        Write(input, dir / "report.msg");
      },
      testing::ExitedWithCode(101), "^Runtime error 101 writing .*/report.msg");
  EXPECT_FALSE(Exists(dir / "report.msg"));
  input.copy.path = dir / "gone";
  EXPECT_EXIT(Write(input, dir / "report.msg"), testing::ExitedWithCode(2),
              "^Runtime error 2 opening .*/gone");
  EXPECT_FALSE(Exists(dir / "report.msg"));
}

// A copy's reports are written side by side from one reading of the copy.
TEST(ArfReport, EachReportOfACopyReadsBackWithItsOwnFields) {
  ScratchDir dir;
  WriteFile(dir / "copy", kCopy);
  WriteFile(dir / "second", "Subject: second\n\nanother body\n");
  output::ArfInput base = BaseInput(dir / "copy");
  const char* sites[] = {"news.example.com", "lists.example.net", "mail.example.org"};
  std::vector<output::ArfReport> reports;
  for (const char* site : sites) {
    // The reference is used only within this pass, since the next emplace_back may move the
    // vector's elements.
    output::ArfReport& report = reports.emplace_back(base.report);
    report.path = dir / site;
    report.complaint_address = std::string("abuse@") + site;
    report.reported_domain = site;
  }
  output::ArfSession session;
  output::WriteArfReports(session, base.run, base.copy, reports);
  output::ArfCopy second = base.copy;
  second.path = dir / "second";
  // The same session is used again for another copy, and only the first report is written, over
  // its earlier file. Nothing of the first copy may carry over into it.
  output::WriteArfReports(session, base.run, second, std::span(reports).first(1));
  for (const output::ArfReport& report : reports) {
    SCOPED_TRACE(report.path);
    ReadBack back = Read(dir, report.path);
    for (const char* fact : {"bare line ends: 0", "defects: 0 ", "delimited pieces: 5",
                             "parts: text/plain message/feedback-report message/rfc822"}) {
      EXPECT_EQ(FactsStartingWith(back.facts, fact).size(), 1u) << fact;
    }
    // Both calls are done by now, so the first site's report must hold the second copy while the
    // other two still hold kCopy.
    bool again = report.path == reports[0].path;
    EXPECT_EQ(back.attached, again ? Crlf("Subject: second\n\nanother body\n") : Crlf(kCopy));
    EXPECT_EQ(FactsStartingWith(back.facts, "To (1): "),
              Lines{"To (1): " + report.complaint_address});
    EXPECT_EQ(
        FactsStartingWith(back.facts, "feedback| "),
        (Lines{"feedback| Feedback-Type: abuse", "feedback| User-Agent: tolva/0.20",
               "feedback| Version: 1", "feedback| Reported-Domain: " + report.reported_domain}));
  }
}

TEST(ArfReport, AFailureTakesEveryUnfinishedReportOfTheCopy) {
  ScratchDir dir;
  WriteFile(dir / "copy", kCopy + std::string(200000, 'z'));
  output::ArfInput base = BaseInput(dir / "copy");
  // The first path can be created and the second cannot, as its directory does not exist. The run
  // ends with error 3 for the second, and the first file must be gone as well.
  std::vector<output::ArfReport> reports(2, base.report);
  reports[0].path = dir / "first.msg";
  reports[1].path = dir / "missing/second.msg";
  EXPECT_EXIT(
      {
        output::ArfSession session;
        output::WriteArfReports(session, base.run, base.copy, reports);
      },
      testing::ExitedWithCode(3), "^Runtime error 3 creating .*/missing/second.msg");
  EXPECT_FALSE(Exists(dir / "first.msg"));
  reports[1].path = dir / "second.msg";
  // Now both files can be created and the limit is met while writing. The message names the first
  // report, but neither may remain.
  EXPECT_EXIT(
      {
        platform::ReportFileSizeLimitAsFailure();
        faulttest::FileSizeLimit limit(100000);
        output::ArfSession session;
        output::WriteArfReports(session, base.run, base.copy, reports);
      },
      testing::ExitedWithCode(101), "^Runtime error 101 writing .*/first.msg");
  EXPECT_FALSE(Exists(dir / "first.msg"));
  EXPECT_FALSE(Exists(dir / "second.msg"));
}

}  // namespace
