// "Forward whole copy" seen from outside: every header line in its order,
// continuation lines included, and every body line uncut, byte 26 no end,
// in the complaint files and in the reply packet made of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/mailbox_writer.h"
#include "packet/packet_scene.h"
#include "support/complaint_text.h"
#include "support/scratch.h"
#include "support/transcript.h"

namespace {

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

const std::string kLongLine = std::string(998, 'x') + "yy";
const std::string kReferences = "References: " + std::string(600, 'r');

// Folded fields, a header line beyond 255 characters, fields the kept set
// leaves out; a body with a 1,000-byte line and a byte 26 inside a line.
const Lines kHeaders = {
    "Received: from mx.example.net (mx.example.net [192.0.2.10])",
    "\tby mail.home.example with ESMTP id 1;",
    "\tTue, 10 Dec 1996 09:00:00 +0000",
    "Path: relay.example.net!not-for-mail",
    "X-Spam-Score: 9.5",
    "Subject: Folded",
    " subject line",
    kReferences,
    "From: seller@example.com",
    "NNTP-Posting-Host: dial.example.com",
    "Message-ID: <1@relay.example.net>",
};
const Lines kBody = {"line one", kLongLine, std::string("before\x1a") + "after", "last line"};

std::string JoinLf(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// kBody as a complaint carries it: a line over 998 bytes in pieces of 998.
const Lines kBodyInPieces = {"line one", std::string(998, 'x'), "yy",
                             std::string("before\x1a") + "after", "last line"};

// A complaint file of the settings below forwarding kHeaders and kBody.
std::string WholeComplaint(const std::string& address, const std::string& marker) {
  Lines lines = {address,     "Subject: Unsolicited mail", "", "Please look into this.", "",
                 "Jo Reader", "jo@home.example",           ""};
  if (!marker.empty()) lines.push_back(marker);
  lines.insert(lines.end(), {kBegin, ""});
  lines.insert(lines.end(), kHeaders.begin(), kHeaders.end());
  lines.push_back("");
  if (!marker.empty()) lines.push_back("");
  lines.insert(lines.end(), kBodyInPieces.begin(), kBodyInPieces.end());
  lines.insert(lines.end(), {"", kEnd, ""});
  return CrLf(lines);
}

TEST(WholeCopyRun, HeadersAndBodyAreForwardedWhole) {
  // The same copy as a file of the spam-copy directory (CR LF) and as an
  // mbox message (LF) followed by another: the copy's end is the range's.
  struct Case {
    const char* name;
    std::string source_line;
    void (*make)(const ScratchDir& dir);
    Lines extra_addresses;
  };
  const Case cases[] = {
      {"directory file",
       "Spam copies in: spam",
       [](const ScratchDir& dir) {
         MakeDir(dir / "spam");
         WriteFile(dir / "spam/copy", CrLf(kHeaders) + "\r\n" + CrLf(kBody));
       },
       {}},
      {"mbox message",
       "Mailbox: spam.mbox",
       [](const ScratchDir& dir) {
         mailtest::WriteMailbox(
             dir, "mbox", "spam.mbox",
             {{"", mailtest::kFromLine + JoinLf(kHeaders) + "\n" + JoinLf(kBody)},
              {"", mailtest::kFromLine + "Path: next.example.org!x\n\nnext\n"}});
       },
       {"To: postmaster@next.example.org"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    MakeDir(dir / "out");
    WriteFile(
        dir / "TOLVA.CFG",
        CrLf({c.source_line, "Put messages to postmaster in: out", "Forward whole copy",
              "NNTP-Posting-Host", "Message subject: Unsolicited mail", "Message lines: 1",
              "Please look into this.", "Signature1: Jo Reader", "Signature2: jo@home.example"}));
    c.make(dir);
    auto run = RunTolva(dir.path());
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    const int copies = 1 + static_cast<int>(c.extra_addresses.size());
    EXPECT_EQ(run.out, testsupport::Transcript(copies, copies + 1));
    EXPECT_EQ(ReadFile(dir / "out/A"), WholeComplaint("To: postmaster@relay.example.net", ""));
    EXPECT_EQ(ReadFile(dir / "out/B"), WholeComplaint("To: postmaster@dial.example.com", "/n"));
    Lines names = {"A", "B"};
    if (!c.extra_addresses.empty()) {
      names.push_back("C");
      EXPECT_EQ(ReadFile(dir / "out/C").substr(0, c.extra_addresses[0].size()),
                c.extra_addresses[0]);
    }
    EXPECT_EQ(ListDir(dir / "out"), names);
  }
}

TEST(WholeCopyRun, ReplyPacketRecordsHoldTheUncutLines) {
  ScratchDir dir;
  packettest::WriteScene(dir);
  WriteFile(dir / "TOLVA.CFG", ReadFile(dir / "TOLVA.CFG") + "Forward whole copy\n");
  WriteFile(dir / "spam/one",
            CrLf({"Path: news.foo.com!relay.bar.net!not-for-mail", "From: seller@bulk.example.org",
                  "Subject: MAKE MONEY FAST", "Message-ID: <4711@bulk.example.org>", ""}) +
                CrLf(kBody));
  auto run = packettest::RunScene(dir);
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  const Lines names = ListDir(dir / "out");
  ASSERT_EQ(names.size(), 2u);
  auto packet = packettest::UnpackPacket(dir);
  const std::vector<std::string> records = packettest::SplitRecords(packet["MAIL.MSG"]);
  ASSERT_EQ(records.size(), names.size());
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(names[i]);
    // Below the record's own header lines, the complaint file from its third
    // line on, with LF line ends; "Lines: " counts those lines.
    const Lines file = packettest::Lines(ReadFile(dir / ("out/" + names[i])), "\r\n");
    const Lines message = packettest::Lines(records[i], "\n");
    ASSERT_GE(message.size(), 8u);
    EXPECT_EQ(message[7], "Lines: " + std::to_string(file.size() - 2));
    EXPECT_EQ(Lines(message.begin() + 8, message.end()), Lines(file.begin() + 2, file.end()));
    EXPECT_NE(records[i].find("\n" + std::string(998, 'x') + "\nyy\n"), std::string::npos);
    EXPECT_NE(records[i].find(std::string("\nbefore\x1a") + "after\nlast line\n"),
              std::string::npos);
  }
}

}  // namespace
