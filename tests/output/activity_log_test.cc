// The activity log as the real program writes it: records, their order,
// appending to an old log, the log on standard output, and no log at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/scratch.h"
#include "support/transcript.h"
#include "support/unprivileged.h"

namespace {

using testsupport::CrLf;
using testsupport::ReadFile;
using testsupport::RunTolva;
using testsupport::ScratchDir;
using testsupport::WriteFile;

const std::string kTen = "          ";

// A copy whose four sites are all different and acceptable.
const std::vector<std::string> kFourSiteHeaders = {
    "From: Bulk Seller <seller@bulk.example>",
    "Path: relay.example.net!spamhost!not-for-mail",
    "Subject: Make money fast",
    "Date: 9 Dec 1996 23:59:01 GMT",
    "Message-ID: <123abc@msgid.example.edu>",
    "Sender: x@mail.example.com",
    "NNTP-Posting-Host: dial.example.org (192.0.2.7)",
    "X-Unknown: not kept",
};

std::string SpamCopy(const std::vector<std::string>& headers) {
  std::vector<std::string> lines = headers;
  lines.push_back("");
  lines.push_back("Buy now.");
  return CrLf(lines);
}

// A directory with TOLVA.CFG (the given extra lines after the directories)
// and one spam copy.
void Prepare(const ScratchDir& dir, const std::string& extra_settings,
             const std::vector<std::string>& headers) {
  testsupport::MakeDir(dir / "out");
  testsupport::MakeDir(dir / "spam");
  WriteFile(dir / "TOLVA.CFG",
            "Spam copies in: spam\nPut messages to postmaster in: out\n" + extra_settings);
  if (!headers.empty()) WriteFile(dir / "spam/copy1", SpamCopy(headers));
}

// One record's lines, as the log has them.
std::vector<std::string> Record(const std::string& stamp, const std::string& target, bool bad,
                                const std::string& marker, const std::vector<std::string>& slots) {
  std::vector<std::string> lines = {"", stamp, target};
  if (bad) lines.push_back("   Bad address.");
  lines.push_back(marker);
  for (const std::string& slot : slots) lines.push_back(kTen + slot);
  return lines;
}

std::string Join(const std::vector<std::vector<std::string>>& records) {
  std::string text;
  for (const auto& record : records) text += CrLf(record);
  return text;
}

// The four header lines that every record carries, for kFourSiteHeaders.
const std::vector<std::string> kCommon = {
    "From: Bulk Seller <seller@bulk.example>",
    "Subject: Make money fast",
    "Date: 9 Dec 1996 23:59:01 GMT",
    "Message-ID: <123abc@msgid.example.edu>",
};

std::vector<std::string> With(std::vector<std::string> lines, const std::string& more) {
  lines.push_back(more);
  return lines;
}

// The four records of kFourSiteHeaders: Sender, PostingHost, MessageId, and
// Path last although its complaint is made first.
std::string FourRecords(const std::string& stamp) {
  return Join({
      Record(stamp, "To: postmaster@mail.example.com", false,
             "/s     reporting spam:", With(kCommon, "Sender: x@mail.example.com")),
      Record(stamp, "To: postmaster@dial.example.org", false, "/n     reporting spam:", kCommon),
      Record(stamp, "To: postmaster@msgid.example.edu", false, "/m     reporting spam:", kCommon),
      Record(stamp, "To: postmaster@relay.example.net", false, "       reporting spam:", kCommon),
  });
}

const std::string kLogSettings = "Log file: tolva.log\nNNTP-Posting-Host\n";

TEST(ActivityLog, CopyWithFourComplaintsGivesFourRecordsInOrder) {
  ScratchDir dir;
  Prepare(dir, kLogSettings, kFourSiteHeaders);
  auto run = RunTolva(dir.path(), {.env = {"TZ=EST5EDT"}});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(ReadFile(dir / "tolva.log"), FourRecords("Tue, 10 Dec 1996 14:03:07 EST"));
  EXPECT_EQ(testsupport::ListDir(dir / "out"), (std::vector<std::string>{"A", "B", "C", "D"}));
  // The log stays off the console.
  EXPECT_EQ(run.out.find("reporting spam"), std::string::npos);
}

TEST(ActivityLog, DaylightTimeSuffixAndSecondRunAppends) {
  ScratchDir dir;
  Prepare(dir, kLogSettings, kFourSiteHeaders);
  const std::vector<std::string> env = {"TZ=EST5EDT", "TOLVA_TEST_CLOCK=1996-07-04 09:05:00.50"};
  ASSERT_EQ(RunTolva(dir.path(), {.env = env}).exit_code, 0);
  ASSERT_EQ(RunTolva(dir.path(), {.env = env}).exit_code, 0);
  std::string one = FourRecords("Thu,  4 Jul 1996 09:05:00 EDT");
  EXPECT_EQ(ReadFile(dir / "tolva.log"), one + one);
}

TEST(ActivityLog, RefusedSenderIsLoggedAsBadAddress) {
  ScratchDir dir;
  // No Subject and no Date: their record lines hold only the ten blanks.
  Prepare(dir, kLogSettings,
          {"From: seller@bulk.example", "Path: relay.example.net!not-for-mail",
           "Message-ID: <1@relay.example.net>", "Sender: x@mail.example.com"});
  WriteFile(dir / "BADNAME", "mail.example.com\r\n");
  auto run = RunTolva(dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::vector<std::string> common = {"From: seller@bulk.example", "", "",
                                           "Message-ID: <1@relay.example.net>"};
  const std::string stamp = "Tue, 10 Dec 1996 14:03:07 ";  // TZ unset: a blank ends it
  EXPECT_EQ(ReadFile(dir / "tolva.log"),
            Join({
                Record(stamp, "mail.example.com", true,
                       "/s     reporting spam:", With(common, "Sender: x@mail.example.com")),
                Record(stamp, "To: postmaster@relay.example.net", false,
                       "       reporting spam:", common),
            }));
  EXPECT_EQ(testsupport::ListDir(dir / "out"), (std::vector<std::string>{"A"}));
}

// A refused Message-ID site that reads the same as the (dropped) Sender and
// posting-host sites brings their header lines into its record; the accepted
// Path target carries its address line and so matches neither.
TEST(ActivityLog, RecordShowsSenderAndPostingHostLinesOfEqualTargets) {
  ScratchDir dir;
  Prepare(dir, kLogSettings,
          {"From: seller@bulk.example", "Path: relay.example.net!not-for-mail", "Subject: hi",
           "Message-ID: <7@a.bc>", "Sender: x@a.bc", "NNTP-Posting-Host: a.bc"});
  auto run = RunTolva(dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::vector<std::string> common = {"From: seller@bulk.example", "Subject: hi", "",
                                           "Message-ID: <7@a.bc>"};
  const std::string stamp = "Tue, 10 Dec 1996 14:03:07 ";
  EXPECT_EQ(ReadFile(dir / "tolva.log"),
            Join({
                Record(stamp, "a.bc", true, "/m     reporting spam:",
                       With(With(common, "Sender: x@a.bc"), "NNTP-Posting-Host: a.bc")),
                Record(stamp, "To: postmaster@relay.example.net", false,
                       "       reporting spam:", common),
            }));
}

TEST(ActivityLog, ExistingLogKeepsOldContentAndLosesEndMark) {
  ScratchDir dir;
  Prepare(dir, kLogSettings, kFourSiteHeaders);
  const std::string old = CrLf({"", "Mon,  9 Dec 1996 10:00:00 ", "To: postmaster@old.example"});
  WriteFile(dir / "tolva.log", old + "\x1a" + "left over\r\n");
  auto run = RunTolva(dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(ReadFile(dir / "tolva.log"), old + FourRecords("Tue, 10 Dec 1996 14:03:07 "));
}

TEST(ActivityLog, RunWithoutCopiesOpensTheLogAnyway) {
  ScratchDir dir;
  Prepare(dir, kLogSettings, {});
  ASSERT_EQ(RunTolva(dir.path()).exit_code, 0);
  EXPECT_TRUE(testsupport::Exists(dir / "tolva.log"));
  EXPECT_EQ(ReadFile(dir / "tolva.log"), "");
  WriteFile(dir / "tolva.log", "kept\r\n\x1a\x1a");
  ASSERT_EQ(RunTolva(dir.path()).exit_code, 0);
  EXPECT_EQ(ReadFile(dir / "tolva.log"), "kept\r\n");
}

TEST(ActivityLog, EmptyNameWritesRecordsToStandardOutputInOrder) {
  ScratchDir dir;
  Prepare(dir, "Log file: \nNNTP-Posting-Host\n", kFourSiteHeaders);
  auto run = RunTolva(dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, testsupport::kTitleBlock + "Reading TOLVA.CFG\n" +
                         FourRecords("Tue, 10 Dec 1996 14:03:07 ") +
                         "1 spam articles reported.\n4 email messages created.\n\n" +
                         testsupport::kClosingLines);
  EXPECT_EQ(testsupport::ListDir(dir.path()),
            (std::vector<std::string>{"TOLVA.CFG", "out", "spam"}));
}

TEST(ActivityLog, NoLogLineNoFile) {
  ScratchDir dir;
  Prepare(dir, "NNTP-Posting-Host\n", kFourSiteHeaders);
  auto run = RunTolva(dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(testsupport::ListDir(dir.path()),
            (std::vector<std::string>{"TOLVA.CFG", "out", "spam"}));
  EXPECT_EQ(run.out.find("reporting spam"), std::string::npos);
  EXPECT_EQ(testsupport::ListDir(dir / "out").size(), 4u);
}

// A log that cannot be written ends the run before any copy is handled.
TEST(ActivityLog, UnwritableLogIsRuntimeError5) {
  ScratchDir dir;
  Prepare(dir, kLogSettings, kFourSiteHeaders);
  testsupport::MakeDir(dir / "tolva.log");  // refused for root too
  auto run = RunTolva(dir.path());
  EXPECT_EQ(run.exit_code, 5);
  EXPECT_EQ(run.err.rfind("Runtime error 5", 0), 0u) << run.err;
  EXPECT_TRUE(testsupport::ListDir(dir / "out").empty());
}

TEST(ActivityLog, ReadOnlyLogIsRuntimeError5AndKept) {
  ScratchDir dir;
  Prepare(dir, kLogSettings, kFourSiteHeaders);
  WriteFile(dir / "tolva.log", "old\r\n");
  chmod((dir / "tolva.log").c_str(), 0444);
  testsupport::HandOverToUnprivileged(dir.path());  // root may write a read-only file
  auto run = RunTolva(dir.path(), {.unprivileged = true});
  EXPECT_EQ(run.exit_code, 5);
  EXPECT_EQ(run.err.rfind("Runtime error 5", 0), 0u) << run.err;
  EXPECT_EQ(ReadFile(dir / "tolva.log"), "old\r\n");
  EXPECT_TRUE(testsupport::ListDir(dir / "out").empty());
}

}  // namespace

namespace {

// A log that can be written but not read does not count as existing; its old
// records must still survive the run.
TEST(ActivityLog, WriteOnlyLogKeepsOldRecords) {
  ScratchDir dir;
  Prepare(dir, kLogSettings, kFourSiteHeaders);
  WriteFile(dir / "tolva.log", "old\r\n");
  chmod((dir / "tolva.log").c_str(), 0200);
  testsupport::HandOverToUnprivileged(dir.path());  // root can read any file
  auto run = RunTolva(dir.path(), {.unprivileged = true});
  chmod((dir / "tolva.log").c_str(), 0600);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::string log = ReadFile(dir / "tolva.log");
  EXPECT_EQ(log.rfind("old\r\n\r\nTue, 10 Dec 1996 14:03:07 ", 0), 0u) << log;
}

}  // namespace
