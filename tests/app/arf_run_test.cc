// Feedback reports ("Report format: ARF") seen from outside: whole runs over
// a directory copy and an mbox message, every report read back by Python's
// email package, checked against the plain form of the same run; redaction
// and the size limit end to end; the reply packet; refused settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/mailbox_writer.h"
#include "packet/packet_scene.h"
#include "support/arf_read_back.h"
#include "support/complaint_text.h"
#include "support/expected_output.h"
#include "support/scratch.h"
#include "support/transcript.h"

namespace {

using mailtest::kFromLine;
using mailtest::Snapshot;
using mailtest::WriteMailbox;
using testsupport::Crlf;
using testsupport::CrLf;
using testsupport::Exists;
using testsupport::ListDir;
using testsupport::MakeDir;
using testsupport::ReadFile;
using testsupport::RunTolva;
using testsupport::ScratchDir;
using testsupport::WriteFile;
using Lines = std::vector<std::string>;

// Shared by the settings and the refused cases. ExpectSoundReport spells the same mailbox out in
// its From line, so a change here must be made there too.
const std::string kReporter = "Pat Example <pat@example.org>";
// The two lines that turn a plain run into a report run; a run with the first but not the second
// is refused, as the last test shows.
const Lines kArfLines = {"Report format: ARF", "Reporter: " + kReporter};

const Lines kSettingsLines = {
    "Spam copies in: spam",
    "Put messages to postmaster in: out",
    "Log file: tolva.log",
    "NNTP-Posting-Host",
    "Mail origin",
    "Trusted relays: 192.0.2.0/24",
    // Every kind, which mail gets only when named.
    "Complaint kinds: Path Sender PostingHost MessageId Origin Site",
    "Message subject: Unsolicited mail from your site",
    "Message lines: 2",
    "Please look into this message.",
    "It reached me unasked.",
    "Signature1: Pat Example",
    "Signature2: pat@example.org",
};

// The call is qualified because an unqualified one would find this one-argument function and not
// compile.
std::string Settings(const Lines& extra) { return testsupport::Settings(kSettingsLines, extra); }

// A copy that names a site in every header the program reads, with a
// Received chain whose second hop is the first outside the trusted relays.
const Lines kDirectoryCopy = {
    "Return-Path: <bounce@spam.example>",
    "Received: from mx1.home.example (mx1.home.example [192.0.2.25])",
    "\tby mail.home.example with ESMTP id 1; Tue, 10 Dec 1996 11:02:44 +0100",
    "Received: from mail.spam.example (mail.spam.example [203.0.113.9])",
    "\tby mx1.home.example with SMTP id 2; Tue, 10 Dec 1996 11:02:41 +0100",
    "Path: news.relay.example.net!not-for-mail",
    "From: Seller <seller@spam.example>",
    "Sender: agent@sender.example.com",
    "NNTP-Posting-Host: dial.isp.example.net",
    "Message-ID: <42@msgid.example.org>",
    "To: pat@example.org",
    "Subject: Cheap ink",
    "",
    "Ink at half price.",
    "Write to pat@example.org today.",
};

// Mail spam: no Path, a Message-ID site, and an IPv6 origin; LF line ends
// as a mailbox holds them.
const std::string kMailCopy =
    "Return-Path: <bulk@offers.example>\n"
    "Received: from mx1.home.example (mx1.home.example [192.0.2.25])\n"
    "\tby mail.home.example with ESMTP id 3; Tue, 10 Dec 1996 12:15:09 +0100\n"
    "Received: from dsl.dialpool.example.net (dsl.dialpool.example.net [IPv6:2001:db8::45])\n"
    "\tby mx1.home.example with SMTP id 4; Tue, 10 Dec 1996 12:15:05 +0100\n"
    "From: Lottery <winner@offers.example>\n"
    "To: Pat <pat@example.org>\n"
    "Subject: You have won\n"
    "Message-ID: <77.claim@lottery.example.org>\n"
    "\n"
    "Claim your prize.\n";

// Sets up the directory copy and the mbox message with `extra` settings.
void WriteMailScene(const ScratchDir& dir, const Lines& extra) {
  // Both directories are named in kSettingsLines, so they have to match the settings there.
  MakeDir(dir / "out");
  MakeDir(dir / "spam");
  // The file gets CRLF line ends, and the tests compare the attachment with these same bytes.
  WriteFile(dir / "spam/copy", CrLf(kDirectoryCopy));
  // Every scene gets the Mailbox line, so the refused runs also have a mailbox that they could
  // have touched.
  Lines with_mailbox = extra;
  with_mailbox.push_back("Mailbox: spam.mbox");
  WriteFile(dir / "TOLVA.CFG", Settings(with_mailbox));
  // kFromLine goes before the message as the mailbox's separator. It is no part of the copy: the
  // attachment is compared with kMailCopy alone.
  WriteMailbox(dir, "mbox", "spam.mbox", {{"", kFromLine + kMailCopy}});
}

// Drops a CR only when an LF follows it, so "a\r\nb\rc" becomes "a\nb\rc". A lone CR stays and
// would show up as a difference in a comparison.
std::string LfForm(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // The bound is tested before text[i + 1] is read; a CR that is the last byte has no LF after
    // it and is kept.
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  }
  return out;
}

// What the checks need of a parsed report: its facts as prefixed lines, such as "Subject (1): " or
// "feedback| ", and the content of the attached copy, which the tests compare byte for byte.
struct ReadBack {
  Lines facts;
  std::string attached;
};

// Has the independent parser describe the report at `path`.
ReadBack Parse(const ScratchDir& dir, const std::string& path) {
  testsupport::ArfReadBack parsed = testsupport::ReadArfReport(dir, path);
  return {parsed.facts, parsed.attached};
}

// Keeps order and repeats, so a caller can ask for exactly one match or compare a whole run of
// lines. A full line passed as the prefix also matches longer lines that begin with it; no match
// gives an empty list.
Lines FactsStartingWith(const Lines& facts, const std::string& prefix) {
  Lines found;
  for (const std::string& fact : facts) {
    if (fact.compare(0, prefix.size(), prefix) == 0) found.push_back(fact);
  }
  return found;
}

// What every report must show, whatever it holds.
void ExpectSoundReport(const ReadBack& back, const std::string& third_type) {
  // Each prefix must match exactly one fact, so a missing line fails as surely as a repeated one.
  // The space after "defects: 0" ends the number. The Date is compared to the second, which holds
  // only while the runs have a fixed clock.
  for (const char* fact :
       {"bare line ends: 0", "defects: 0 ", "delimited pieces: 5",
        "Content-Type (1): multipart/report; report-type=feedback-report",
        "From (1): Pat Example <pat@example.org>", "Date (1): Tue, 10 Dec 1996 14:03:07 +0000",
        "MIME-Version (1): 1.0", "text| Unsolicited mail from your site",
        "text| Please look into this message.", "text| It reached me unasked.",
        "feedback| Feedback-Type: abuse", "feedback| Version: 1"}) {
    EXPECT_EQ(FactsStartingWith(back.facts, fact).size(), 1u) << fact;
  }
  // The identifier differs from report to report, so only its presence is checked here; the first
  // test collects the values and compares them with each other.
  EXPECT_EQ(FactsStartingWith(back.facts, "Message-ID (1): <").size(), 1u);
  // Compares the whole line, so the order of the three parts counts too. The last one is the full
  // message, or only its header when the copy is above the size limit.
  EXPECT_EQ(FactsStartingWith(back.facts, "parts: "),
            Lines{"parts: text/plain message/feedback-report " + third_type});
}

// The first line of a plain complaint file, without "To: ".
std::string PlainAddress(const std::string& file) { return file.substr(4, file.find("\r\n") - 4); }

// One report of the first test: the file name in "out", and the lines that its text and feedback
// parts must show.
struct Expected {
  std::string name;
  std::string subject;
  std::string reason;
  Lines feedback;  // after Feedback-Type, User-Agent and Version
};

// Runs the same scene twice, in plain form and as reports, and takes the plain run as the measure
// for the output, file names, log and recipients. Only the report's own content is spelled out in
// the table below.
TEST(ArfRun, EveryKindBecomesAReportNamedAndLoggedAsInThePlainForm) {
  ScratchDir plain_dir;
  WriteMailScene(plain_dir, {});
  auto plain = RunTolva(plain_dir.path());
  ASSERT_EQ(plain.exit_code, 0) << plain.out << plain.err;

  ScratchDir dir;
  WriteMailScene(dir, kArfLines);
  auto run = RunTolva(dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(run.out, plain.out);
  // Two copies give seven complaints: five from the directory copy (Path, Sender,
  // NNTP-Posting-Host, Message-ID, origin) and two from the mail copy (Message-ID, origin). The
  // Site kind adds none, as neither body holds a link.
  EXPECT_EQ(run.out, testsupport::Transcript(2, 7));

  // Same names, same log; each report goes where its plain complaint goes.
  const Lines names = ListDir(dir / "out");
  // Stops the test on a difference, because each name is used further down to open the plain file
  // as well.
  ASSERT_EQ(names, ListDir(plain_dir / "out"));
  EXPECT_EQ(ReadFile(dir / "tolva.log"), ReadFile(plain_dir / "tolva.log"));

  const std::string dir_copy = CrLf(kDirectoryCopy);
  // Source-IP comes from the second Received line, the first one outside the trusted relays, but
  // Arrival-Date from the topmost: 11:02:44, not the 11:02:41 of the hop below.
  const Lines dir_fields = {"feedback| Source-IP: 203.0.113.9",
                            "feedback| Original-Mail-From: <bounce@spam.example>",
                            "feedback| Arrival-Date: Tue, 10 Dec 1996 11:02:44 +0100"};
  // The address is expected without the "IPv6:" tag it has in the Received line. The date is again
  // the topmost hop's, 12:15:09 and not 12:15:05.
  const Lines mail_fields = {"feedback| Source-IP: 2001:db8::45",
                             "feedback| Original-Mail-From: <bulk@offers.example>",
                             "feedback| Arrival-Date: Tue, 10 Dec 1996 12:15:09 +0100"};
  // Puts Reported-Domain second, between Source-IP and Original-Mail-From, since the feedback
  // lines are compared in order.
  auto fields = [](const Lines& common, const std::string& domain) {
    Lines all = {common[0], "feedback| Reported-Domain: " + domain};
    all.insert(all.end(), common.begin() + 1, common.end());
    return all;
  };
  const Expected expected[] = {
      {"A", "FW: Cheap ink", "This message names relay.example.net in its Path header.",
       fields(dir_fields, "relay.example.net")},
      {"B", "FW: Cheap ink", "This message names sender.example.com in its Sender header.",
       fields(dir_fields, "sender.example.com")},
      {"C", "FW: Cheap ink",
       "This message names dial.isp.example.net in its NNTP-Posting-Host header.",
       fields(dir_fields, "dial.isp.example.net")},
      {"D", "FW: Cheap ink", "This message names msgid.example.org in its Message-ID header.",
       fields(dir_fields, "msgid.example.org")},
      {"E", "FW: Cheap ink",
       "This message reached me from 203.0.113.9 (mail.spam.example), the first host outside "
       "my own mail relays.",
       fields(dir_fields, "mail.spam.example")},
      // The mail copy has no Path: its Message-ID site stands in for it.
      {"F", "FW: You have won", "This message names lottery.example.org in its Message-ID header.",
       fields(mail_fields, "lottery.example.org")},
      {"G", "FW: You have won",
       "This message reached me from 2001:db8::45 (dsl.dialpool.example.net), the first host "
       "outside my own mail relays.",
       fields(mail_fields, "dsl.dialpool.example.net")},
  };
  // With the counts equal and each row opening a different file, no report in "out" goes
  // unchecked.
  ASSERT_EQ(names.size(), std::size(expected));
  std::set<std::string> message_ids;
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    ReadBack back = Parse(dir, dir / ("out/" + e.name));
    for (const std::string& id : FactsStartingWith(back.facts, "Message-ID (1): ")) {
      message_ids.insert(id);
    }
    ExpectSoundReport(back, "message/rfc822");
    // The recipient is read from the plain complaint of the same name, which ties each report to
    // the address its plain form would go to.
    EXPECT_EQ(FactsStartingWith(back.facts, "To (1): "),
              Lines{"To (1): " + PlainAddress(ReadFile(plain_dir / ("out/" + e.name)))});
    EXPECT_EQ(FactsStartingWith(back.facts, "Subject (1): "), Lines{"Subject (1): " + e.subject});
    const Lines reason = FactsStartingWith(back.facts, "text| This message ");
    EXPECT_EQ(reason.size(), 1u);
    if (!e.reason.empty()) {
      EXPECT_EQ(reason, Lines{"text| " + e.reason});
    }
    // The whole list is compared, so an extra, missing or misplaced field fails. The User-Agent
    // line has to change along with the program's version.
    Lines feedback = {"feedback| Feedback-Type: abuse", "feedback| User-Agent: tolva/0.20",
                      "feedback| Version: 1"};
    feedback.insert(feedback.end(), e.feedback.begin(), e.feedback.end());
    EXPECT_EQ(FactsStartingWith(back.facts, "feedback| "), feedback);
    // Names are single letters, so string order splits them: A to E carry the directory copy, F
    // and G the mail copy. The mailbox holds that one with LF ends, but the attachment must have
    // CRLF.
    EXPECT_EQ(back.attached, e.name < "F" ? dir_copy : Crlf(kMailCopy));
  }
  // A set drops repeats, so the counts agree only when every report has its own Message-ID.
  EXPECT_EQ(message_ids.size(), names.size());
  // The plain run's addresses are the ones the reports went to.
  EXPECT_EQ(PlainAddress(ReadFile(plain_dir / "out/E")), "postmaster@mail.spam.example");
  EXPECT_EQ(PlainAddress(ReadFile(plain_dir / "out/G")), "postmaster@dsl.dialpool.example.net");
}

TEST(ArfRun, RedactsTheReportersAddressesAndCutsLargeCopiesToTheirHeader) {
  // The directory copy alone: five reports, each with the same attachment.
  const std::string copy = CrLf(kDirectoryCopy);
  std::string redacted_copy = copy;
  redacted_copy.replace(redacted_copy.find("To: pat@"), 7, "To: redacted");
  // The header block without the empty line that ends it.
  const std::string redacted_head = redacted_copy.substr(0, redacted_copy.find("\r\n\r\n") + 2);
  // The search is case-sensitive, so the lowercase "to" finds the body's line and not the
  // header's.
  redacted_copy.replace(redacted_copy.find("to pat@"), 6, "to redacted");
  const std::string whole_note =
      "text| My own addresses in the attached copy were redacted (RFC 6590).";
  const std::string header_note =
      "text| My own addresses in the header of the attached copy were redacted (RFC 6590).";
  struct Case {
    const char* name;
    Lines extra;
    std::string third_type;
    std::string attached;
    std::string note;  // empty: none
  };
  const Case cases[] = {
      {"redacted, two Redact lines",
       {"Redact: other@example.net", "Redact: PAT@example.org"},
       "message/rfc822",
       redacted_copy,
       whole_note},
      {"at the size limit",
       {"Report size limit: " + std::to_string(copy.size())},
       "message/rfc822",
       copy,
       ""},
      {"above the size limit, redacted",
       {"Report size limit: " + std::to_string(copy.size() - 1), "Redact: pat@example.org"},
       "text/rfc822-headers",
       redacted_head,
       header_note},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    MakeDir(dir / "out");
    MakeDir(dir / "spam");
    WriteFile(dir / "spam/copy", copy);
    Lines extra = kArfLines;
    extra.insert(extra.end(), c.extra.begin(), c.extra.end());
    WriteFile(dir / "TOLVA.CFG", Settings(extra));
    auto run = RunTolva(dir.path());
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    const Lines names = ListDir(dir / "out");
    // No Mailbox line is set here, so the two complaints of the mail copy are absent.
    ASSERT_EQ(names.size(), 5u);
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      ReadBack back = Parse(dir, dir / ("out/" + name));
      ExpectSoundReport(back, c.third_type);
      EXPECT_EQ(back.attached, c.attached);
      EXPECT_EQ(FactsStartingWith(back.facts, "text| My own addresses"),
                c.note.empty() ? Lines{} : Lines{c.note});
      // The copy is what is cut or redacted, never the report's own fields.
      EXPECT_EQ(FactsStartingWith(back.facts, "Subject (1): "),
                Lines{"Subject (1): FW: Cheap ink"});
      // Signature2 is the very address that two of the cases redact, so it shows that the text
      // part is left alone.
      EXPECT_EQ(FactsStartingWith(back.facts, "text| pat@example.org").size(), 1u);
    }
  }
}

TEST(ArfRun, PacketRecordIsTheReportWithLfLineEndsUncut) {
  ScratchDir dir;
  packettest::WriteScene(dir);
  // A body far above the 65,000 bytes a plain record is cut to.
  std::string copy = ReadFile(dir / "spam/one");
  // Numbered lines make each stretch of the body different, so a lost or repeated piece would show
  // in the comparison.
  for (int i = 0; copy.size() < 100000; ++i)
    copy += "Line " + std::to_string(i) + " of the offer.\r\n";
  WriteFile(dir / "spam/one", copy);
  // Added to the scene's own settings. This reporter is not kReporter, which is why the loop below
  // does not use ExpectSoundReport.
  WriteFile(dir / "TOLVA.CFG", ReadFile(dir / "TOLVA.CFG") + "Report format: ARF\n" +
                                   "Reporter: Joe User <joe@example.net>\n");
  auto run = packettest::RunScene(dir);
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;

  const Lines names = ListDir(dir / "out");
  ASSERT_EQ(names, (Lines{"A", "B"}));
  std::vector<std::string> records =
      packettest::SplitRecords(packettest::UnpackPacket(dir)["MAIL.MSG"]);
  // Records are matched to files by position, so the counts must agree before records[i] is read.
  ASSERT_EQ(records.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const std::string report = ReadFile(dir / ("out/" + names[i]));
    ReadBack back = Parse(dir, dir / ("out/" + names[i]));
    EXPECT_EQ(FactsStartingWith(back.facts, "defects: 0 ").size(), 1u);
    // A plain truth check keeps two texts of some 100,000 bytes out of the failure message.
    EXPECT_TRUE(back.attached == copy) << "attached copy differs";
    // Shows that the report is long enough for the plain form's cut to have mattered.
    EXPECT_GT(records[i].size(), 65000u);
    EXPECT_TRUE(records[i] == LfForm(report)) << "record differs from " << names[i];
    // LfForm would let a lone CR through on both sides, so its absence is checked separately.
    EXPECT_EQ(records[i].find('\r'), std::string::npos);
  }
}

// Each case adds one fault to an otherwise complete scene, with spam waiting in both the directory
// and the mailbox, so a run that went on would have something to write.
TEST(ArfRun, RefusedSettingsEndTheRunBeforeAnyFile) {
  struct Case {
    Lines extra;
    std::string key;
    std::string value;
    std::string reason;
  };
  // The third case has a good Reporter line before the bad one, so a valid earlier line does not
  // excuse a later one. "arf" is refused because the value is compared with its letter case.
  const Case cases[] = {
      {{"Use Mail", "Report format: ARF", "Reporter: " + kReporter},
       "Report format: ",
       "ARF",
       "a report cannot be a mail command's input (Use Mail)"},
      {{"Report format: ARF"}, "Report format: ", "ARF", "a report needs a \"Reporter: \" line"},
      {{"Report format: ARF", "Reporter: " + kReporter, "Reporter: pat.example.org"},
       "Reporter: ",
       "pat.example.org",
       "not a mailbox such as Pat Example <pat@example.org>"},
      {{"Report format: ARF", "Reporter: Pat <pat@example.org> (home)"},
       "Reporter: ",
       "Pat <pat@example.org> (home)",
       "no address in angle brackets at its end"},
      {{"Report format: ARF", "Reporter: " + kReporter, "Report size limit: 10k"},
       "Report size limit: ",
       "10k",
       "not a number of bytes"},
      {{"Report format: ARF", "Reporter: " + kReporter, "Report size limit: 0"},
       "Report size limit: ",
       "0",
       "not a number of bytes above 0"},
      {{"Report format: arf", "Reporter: " + kReporter},
       "Report format: ",
       "arf",
       "neither ARF nor plain"},
      {{"Report format: ARF", "Reporter: " + kReporter, "Redact: pat"},
       "Redact: ",
       "pat",
       "an address without \"@\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + c.value);
    ScratchDir dir;
    WriteMailScene(dir, c.extra);
    // Taken after the scene is written and before the run, so any difference afterwards is the
    // run's doing.
    const auto before = Snapshot(dir.path());
    auto run = RunTolva(dir.path());
    EXPECT_EQ(run.exit_code, 1) << run.err;
    // The whole output is compared: the message names the key, the value and the reason, and
    // nothing may follow it.
    EXPECT_EQ(run.out, testsupport::kTitleBlock + "Reading TOLVA.CFG\n" + "Invalid setting \"" +
                           c.key + "\" with the value \"" + c.value + "\": " + c.reason + ".\n");
    // Covers the entire directory: no complaint, no log file, and the spam and mailbox as they
    // were.
    EXPECT_EQ(Snapshot(dir.path()), before);
  }
}

}  // namespace
