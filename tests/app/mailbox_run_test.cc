// Mailboxes as sources of spam copies, seen from outside: whole runs over an
// mbox and a Maildir written by Python's mailbox module, the order of the
// sources, mailboxes left unchanged, and mailboxes refused before any file.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/mailbox_writer.h"
#include "support/complaint_text.h"
#include "support/expected_output.h"
#include "support/scratch.h"
#include "support/transcript.h"

namespace {

using mailtest::kFromLine;
using mailtest::Snapshot;
using mailtest::WriteMailbox;
using testsupport::CrLf;
using testsupport::kBegin;
using testsupport::kEnd;
using testsupport::ListDir;
using testsupport::MakeDir;
using testsupport::ReadFile;
using testsupport::RunTolva;
using testsupport::ScratchDir;
using testsupport::WriteFile;
using Lines = std::vector<std::string>;
using Messages = std::vector<std::pair<std::string, std::string>>;

const Lines kSettingsLines = {
    "Put messages to postmaster in: out",
    "Message subject: Unsolicited mail",
    "Message lines: 1",
    "Please look into this mail from your site.",
    "Signature1: Jo Reader",
    "Signature2: jo@home.example",
};

std::string Settings(const Lines& extra) { return testsupport::Settings(kSettingsLines, extra); }

// A mail with a Received chain (not among the forwarded headers) and the
// given Path site; LF line ends, as a mailbox holds them.
std::string Mail(const std::string& site, const std::string& body = "Buy now.\n") {
  return kFromLine +
         "Received: from mx.example.net (mx.example.net [192.0.2.10])\n"
         "\tby mail.home.example with ESMTP; Tue, 10 Dec 1996 09:00:00 +0000\n"
         "Path: " +
         site + "!not-for-mail\nSubject: Offer\n\n" + body;
}

// The first line of each complaint file in the output directory, in name order.
Lines AddressLines(const ScratchDir& dir) {
  Lines lines;
  for (const std::string& name : ListDir(dir / "out")) {
    const std::string text = ReadFile(dir / ("out/" + name));
    lines.push_back(text.substr(0, text.find("\r\n")));
  }
  return lines;
}

TEST(MailboxRun, MboxAndMaildirMessagesMakeTheirComplaints) {
  // The body line "From the desk ..." is escaped by the mbox writer; the
  // copy's bytes are what the mailbox holds. The third message has no Path
  // and gets no complaint, but counts.
  const std::string first = kFromLine +
                            "Received: from mx.example.net (mx.example.net [192.0.2.10])\n"
                            "\tby mail.home.example with ESMTP; Tue, 10 Dec 1996 09:00:00 +0000\n"
                            "Path: relay.example.net!not-for-mail\n"
                            "From: seller@example.com\n"
                            "Subject: Make money fast\n"
                            "X-Mailer: Bulk 2.0\n"
                            "Message-ID: <1@relay.example.net>\n"
                            "\n"
                            "Dear friend,\n"
                            "From the desk of the president: act now.\n"
                            "\n"
                            "Reply today.\n";
  struct Case {
    std::string kind;
    std::string box;
    std::vector<std::string> places;
    std::string desk_line;
  };
  const Case cases[] = {
      {"mbox", "spam.mbox", {"", "", ""}, ">From the desk of the president: act now."},
      {"maildir",
       "Maildir",
       {"new/1", "new/2", "cur/3:2,S"},
       "From the desk of the president: act now."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ScratchDir dir;
    MakeDir(dir / "out");
    WriteFile(dir / "TOLVA.CFG", Settings({"Mailbox: " + c.box}));
    WriteMailbox(dir, c.kind, c.box,
                 {{c.places[0], first},
                  {c.places[1], Mail("second.example.org")},
                  {c.places[2], kFromLine + "Subject: no path\n\nnothing\n"}});
    auto run = RunTolva(dir.path());
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(run.out, testsupport::Transcript(3, 2));
    EXPECT_EQ(AddressLines(dir),
              (Lines{"To: postmaster@relay.example.net", "To: postmaster@second.example.org"}));
    EXPECT_EQ(ReadFile(dir / "out/A"), CrLf({"To: postmaster@relay.example.net",
                                             "Subject: Unsolicited mail",
                                             "",
                                             "Please look into this mail from your site.",
                                             "",
                                             "Jo Reader",
                                             "jo@home.example",
                                             "",
                                             kBegin,
                                             "",
                                             "From: seller@example.com",
                                             "Path: relay.example.net!not-for-mail",
                                             "Subject: Make money fast",
                                             "Message-ID: <1@relay.example.net>",
                                             "X-Mailer: Bulk 2.0",
                                             "",
                                             "Dear friend,",
                                             c.desk_line,
                                             "",
                                             "Reply today.",
                                             "",
                                             kEnd,
                                             ""}));
  }
}

TEST(MailboxRun, DirectoryFirstThenMailboxesInLineOrderNoneChanged) {
  // A Maildir gives new/ before cur/, each by name, names with "." skipped;
  // an mbox gives its messages in file order. Clean Copies purges the
  // directory's copy only.
  ScratchDir dir;
  MakeDir(dir / "out");
  MakeDir(dir / "spam");
  WriteFile(dir / "spam/copy", CrLf({"Path: dir.example.net!joe", "", "body"}));
  WriteFile(dir / "TOLVA.CFG",
            Settings({"Mailbox: md", "Spam copies in: spam", "Mailbox: box.mbox", "Clean Copies"}));
  WriteMailbox(dir, "maildir", "md",
               {{"cur/1:2,S", Mail("cur.example.net")},
                {"new/2", Mail("new2.example.net")},
                {"new/.hidden", Mail("hidden.example.net")},
                {"new/1", Mail("new1.example.net")}});
  WriteMailbox(dir, "mbox", "box.mbox",
               {{"", Mail("mbox1.example.net")}, {"", Mail("mbox2.example.net")}});
  const auto maildir_before = Snapshot(dir / "md");
  const auto mbox_before = Snapshot(dir / "box.mbox");

  auto run = RunTolva(dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(run.out, testsupport::Transcript(6, 6));
  EXPECT_EQ(AddressLines(dir),
            (Lines{"To: postmaster@dir.example.net", "To: postmaster@new1.example.net",
                   "To: postmaster@new2.example.net", "To: postmaster@cur.example.net",
                   "To: postmaster@mbox1.example.net", "To: postmaster@mbox2.example.net"}));
  EXPECT_TRUE(ListDir(dir / "spam").empty());
  EXPECT_EQ(Snapshot(dir / "md"), maildir_before);
  EXPECT_EQ(Snapshot(dir / "box.mbox"), mbox_before);
}

TEST(MailboxRun, OnlyMailboxLinesWalkNoDirectory) {
  // The current directory holds the settings and a file that looks like a
  // spam copy: with only a Mailbox line it is neither read nor purged.
  ScratchDir dir;
  MakeDir(dir / "out");
  const std::string stray = CrLf({"Path: stray.example.net!joe", "", "body"});
  WriteFile(dir / "stray", stray);
  WriteFile(dir / "TOLVA.CFG", Settings({"Mailbox: box.mbox", "Clean Copies"}));
  WriteMailbox(dir, "mbox", "box.mbox", {{"", Mail("mbox.example.net")}});
  const auto mbox_before = Snapshot(dir / "box.mbox");

  auto run = RunTolva(dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("1 spam articles reported.\n1 email messages created."), std::string::npos)
      << run.out;
  EXPECT_EQ(AddressLines(dir), (Lines{"To: postmaster@mbox.example.net"}));
  EXPECT_EQ(ReadFile(dir / "stray"), stray);
  EXPECT_EQ(Snapshot(dir / "box.mbox"), mbox_before);
}

TEST(MailboxRun, UnreadableMailboxIsRefusedBeforeAnyFile) {
  // A good mailbox comes first: not one of its copies may be processed.
  struct Case {
    const char* name;
    std::string value;
    std::string reason;
    void (*make)(const ScratchDir& dir);
  };
  const Case cases[] = {
      {"missing", "nowhere.mbox", "No such file or directory", [](const ScratchDir&) {}},
      {"directory without cur/ and new/", "notes", "a directory without cur/ and new/",
       [](const ScratchDir& dir) {
         MakeDir(dir / "notes");
         WriteFile(dir / "notes/1", "Path: a.example.net!x\n\nbody\n");
       }},
      {"damaged mbox", "cut.mbox", "no \"From \" line at its start",
       [](const ScratchDir& dir) {
         // An mbox whose first line was lost.
         WriteMailbox(dir, "mbox", "cut.mbox", {{"", Mail("cut.example.net")}});
         const std::string whole = ReadFile(dir / "cut.mbox");
         WriteFile(dir / "cut.mbox", whole.substr(whole.find('\n') + 1));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    MakeDir(dir / "out");
    WriteFile(dir / "TOLVA.CFG",
              Settings({"Log file: tolva.log", "Mailbox: good.mbox", "Mailbox: " + c.value}));
    WriteMailbox(dir, "mbox", "good.mbox", {{"", Mail("good.example.net")}});
    c.make(dir);
    const auto before = Snapshot(dir.path());
    auto run = RunTolva(dir.path());
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_EQ(run.out, testsupport::kTitleBlock + "Reading TOLVA.CFG\n" +
                           "Invalid setting \"Mailbox: \" with the value \"" + c.value +
                           "\": " + c.reason + ".\n");
    EXPECT_EQ(Snapshot(dir.path()), before);
  }
}

}  // namespace
