// Moving reported Maildir messages: the names they get, the destinations
// refused, and what a move leaves behind, on one file system and across two,
// whole or cut short at each step.
#include "input/maildir_move.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/other_file_system.h"
#include "support/scratch.h"

namespace {

using input::MoveOutcome;
using testsupport::Exists;
using testsupport::ListDir;
using testsupport::MakeDir;
using testsupport::OtherFileSystemDir;
using testsupport::ReadFile;
using testsupport::ScratchDir;
using testsupport::WriteFile;
using Names = std::vector<std::string>;

const std::string kMessage = "Received: from x\nSubject: Offer\n\nBuy now.\n";

void MakeMaildirAt(const std::string& path) {
  MakeDir(path);
  for (const char* sub : {"/cur", "/new", "/tmp"}) MakeDir(path + sub);
}

TEST(ReportedName, DropsTheFolderNumberAndKeepsTheFlags) {
  const struct {
    std::string name, expected;
  } cases[] = {
      {"1700000000.123_4.host:2,S", "1700000000.123_4.host:2,S"},
      {"1700000000.123_4.host,U=17:2,FS", "1700000000.123_4.host:2,FS"},
      {"1700000000.123_4.host,U=17", "1700000000.123_4.host:2,"},
      {"1700000000.123_4.host", "1700000000.123_4.host:2,"},
      {"a,U=5,S=300:2,", "a,S=300:2,"},
      {"a,S=300,U=5:2,T", "a,S=300:2,T"},
      // Not a folder number: kept as written.
      {"a,U=x:2,", "a,U=x:2,"},
      {"a,U=:2,", "a,U=:2,"},
      {"a,U=12b:2,", "a,U=12b:2,"},
      // Only the part before the flags holds it.
      {"a:2,U=5", "a:2,U=5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(input::ReportedName(c.name), c.expected) << c.name;
  }
}

TEST(MoveTarget, RefusesWhatIsNoMaildirOrIsAMailboxRead) {
  ScratchDir dir;
  MakeMaildirAt(dir / "Junk");
  MakeMaildirAt(dir / "Reported");
  MakeDir(dir / "plain");
  WriteFile(dir / "file", "x");
  const Names mailboxes = {dir / "spam.mbox", dir / "Junk"};
  WriteFile(dir / "spam.mbox", "");
  const struct {
    std::string path;
    bool refused;
  } cases[] = {
      {dir / "Reported", false},    {dir / "Reported/", false},
      {dir / "New", false},  // made when the first message moves
      {dir / "missing/New", true},  {dir / "file", true},
      {dir / "file/New", true},     {dir / "plain", true},
      {dir / "Junk", true},         {dir / "Junk/", true},
      {dir / "Junk/../Junk", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(!input::MoveTargetProblem(c.path, mailboxes).empty(), c.refused) << c.path;
  }
  EXPECT_EQ(input::MoveTargetProblem(dir / "file", mailboxes), "not a directory");
}

TEST(MakeMaildir, MakesWhatIsMissingAndKeepsWhatIsThere) {
  ScratchDir dir;
  std::string failed;
  EXPECT_EQ(input::MakeMaildir(dir / "R", failed), 0);
  EXPECT_EQ(ListDir(dir / "R"), (Names{"cur", "new", "tmp"}));
  WriteFile(dir / "R/cur/kept:2,", kMessage);
  EXPECT_EQ(input::MakeMaildir(dir / "R/", failed), 0);
  EXPECT_EQ(ReadFile(dir / "R/cur/kept:2,"), kMessage);
  WriteFile(dir / "F", "");
  EXPECT_NE(input::MakeMaildir(dir / "F", failed), 0);
  EXPECT_EQ(failed, dir / "F/");
  // A run cut short while making one left its half-made directory behind:
  // the next run finishes it, and the Maildir appears whole.
  testsupport::MakeDir(dir / "S.tolva-new");
  EXPECT_EQ(input::MakeMaildir(dir / "S", failed), 0);
  EXPECT_EQ(ListDir(dir / "S"), (Names{"cur", "new", "tmp"}));
  EXPECT_FALSE(testsupport::Exists(dir / "S.tolva-new"));
}

// Both ways of moving, on one file system: the rename, and the copy that a
// move across file systems makes.
using MoveFunction = input::MoveResult (*)(std::string_view, std::string_view);
const struct {
  const char* name;
  MoveFunction move;
} kMoves[] = {{"rename", input::MoveIntoMaildir}, {"copy", input::CopyIntoMaildir}};

TEST(MaildirMove, MovesTheMessageUnderItsReportedName) {
  for (const auto& way : kMoves) {
    SCOPED_TRACE(way.name);
    ScratchDir dir;
    MakeMaildirAt(dir / "Junk");
    MakeMaildirAt(dir / "Reported");
    WriteFile(dir / "Junk/cur/17.1_2.host,U=4:2,F", kMessage);
    WriteFile(dir / "Junk/new/18.1_2.host,U=5", kMessage + "second\n");
    auto first = way.move(dir / "Junk/cur/17.1_2.host,U=4:2,F", dir / "Reported");
    auto second = way.move(dir / "Junk/new/18.1_2.host,U=5", dir / "Reported/");
    EXPECT_EQ(first.outcome, MoveOutcome::kMoved);
    EXPECT_EQ(second.outcome, MoveOutcome::kMoved);
    EXPECT_EQ(ListDir(dir / "Junk/cur"), Names{});
    EXPECT_EQ(ListDir(dir / "Junk/new"), Names{});
    EXPECT_EQ(ListDir(dir / "Reported/cur"), (Names{"17.1_2.host:2,F", "18.1_2.host:2,"}));
    EXPECT_EQ(ReadFile(dir / "Reported/cur/17.1_2.host:2,F"), kMessage);
    EXPECT_EQ(ReadFile(dir / "Reported/cur/18.1_2.host:2,"), kMessage + "second\n");
    EXPECT_EQ(ListDir(dir / "Reported/tmp"), Names{});
    EXPECT_EQ(ListDir(dir / "Reported/new"), Names{});
  }
}

TEST(MaildirMove, NeverReplacesAnotherMessageAndFinishesItsOwn) {
  for (const auto& way : kMoves) {
    SCOPED_TRACE(way.name);
    ScratchDir dir;
    MakeMaildirAt(dir / "Junk");
    MakeMaildirAt(dir / "Reported");
    // Another message under the same name stays, and so does this one.
    WriteFile(dir / "Junk/cur/a:2,", kMessage);
    WriteFile(dir / "Reported/cur/a:2,", "another message\n");
    EXPECT_EQ(way.move(dir / "Junk/cur/a:2,", dir / "Reported").outcome, MoveOutcome::kNameTaken);
    EXPECT_EQ(ReadFile(dir / "Junk/cur/a:2,"), kMessage);
    EXPECT_EQ(ReadFile(dir / "Reported/cur/a:2,"), "another message\n");
    // The same bytes under the name: this message arrived before, and the
    // move is finished by removing it from its mailbox.
    WriteFile(dir / "Junk/cur/b,U=9:2,", kMessage);
    WriteFile(dir / "Reported/cur/b:2,", kMessage);
    EXPECT_EQ(way.move(dir / "Junk/cur/b,U=9:2,", dir / "Reported").outcome, MoveOutcome::kMoved);
    EXPECT_FALSE(Exists(dir / "Junk/cur/b,U=9:2,"));
    EXPECT_EQ(ReadFile(dir / "Reported/cur/b:2,"), kMessage);
    // A message gone meanwhile.
    EXPECT_EQ(way.move(dir / "Junk/cur/c:2,", dir / "Reported").outcome, MoveOutcome::kGone);
    EXPECT_EQ(ListDir(dir / "Reported/tmp"), Names{});
  }
}

TEST(MaildirMove, AFailureLeavesTheMessageInItsMailbox) {
  ScratchDir dir;
  MakeMaildirAt(dir / "Junk");
  WriteFile(dir / "Junk/cur/a:2,", kMessage);
  // The destination's cur/ is missing: the caller makes it, so this is a
  // failure of the file system, not a message lost.
  MakeDir(dir / "Broken");
  for (const auto& way : kMoves) {
    SCOPED_TRACE(way.name);
    auto result = way.move(dir / "Junk/cur/a:2,", dir / "Broken");
    EXPECT_EQ(result.outcome, MoveOutcome::kFailed);
    EXPECT_NE(result.err, 0);
    EXPECT_EQ(ReadFile(dir / "Junk/cur/a:2,"), kMessage);
    EXPECT_EQ(ListDir(dir / "Broken"), Names{});
  }
}

TEST(MaildirMove, AcrossFileSystemsTheMessageIsCopiedWhole) {
  ScratchDir dir;
  OtherFileSystemDir other(dir.path());
  if (other.path().empty()) GTEST_SKIP() << "no second file system at /dev/shm";
  MakeMaildirAt(dir / "Junk");
  const std::string reported = other.path() + "/Reported";
  MakeMaildirAt(reported);
  // Larger than one buffer of the copy.
  std::string big = kMessage;
  while (big.size() < 200000) big += "line of the body " + std::to_string(big.size()) + "\n";
  WriteFile(dir / "Junk/cur/a,U=3:2,S", big);
  auto result = input::MoveIntoMaildir(dir / "Junk/cur/a,U=3:2,S", reported);
  EXPECT_EQ(result.outcome, MoveOutcome::kMoved);
  EXPECT_TRUE(result.copied);
  EXPECT_EQ(ListDir(dir / "Junk/cur"), Names{});
  EXPECT_EQ(ReadFile(reported + "/cur/a:2,S"), big);
  EXPECT_EQ(ListDir(reported + "/tmp"), Names{});
}

// What a move across file systems cut short leaves, as the next run finds
// it: the copy in tmp/ (whole or not), perhaps its second name in cur/, and
// perhaps the original still in the mailbox.
TEST(FinishInterruptedMoves, RemovesAnOriginalOnlyWhenItsCopyReachedCur) {
  const struct {
    const char* name;
    bool linked;           // the copy got its name in cur/
    const char* cur_name;  // under which name it stands there now
    std::string original;  // the bytes of the mailbox's file of that name
    bool original_removed;
  } cases[] = {
      {"cut short during the copy", false, "", kMessage, false},
      {"cut short after the link", true, "m:2,S", kMessage, true},
      {"renamed in cur/ by a sync since", true, "m,U=12:2,S", kMessage, true},
      {"another message of that name", true, "m:2,S", "other bytes\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    MakeMaildirAt(dir / "Junk");
    MakeMaildirAt(dir / "Reported");
    WriteFile(dir / "Junk/cur/m,U=4:2,S", c.original);
    WriteFile(dir / "Junk/new/other", kMessage);
    const std::string copy = dir / "Reported/tmp/tolva-move-m:2,S";
    WriteFile(copy, c.linked ? kMessage : kMessage.substr(0, 10));
    if (c.linked) {
      std::filesystem::create_hard_link(copy, dir / ("Reported/cur/" + std::string(c.cur_name)));
    }
    // A mail program's own file in tmp/ is none of this.
    WriteFile(dir / "Reported/tmp/1700.9_9.host", "being delivered");

    auto result = input::FinishInterruptedMoves(dir / "Reported", {dir / "Junk"});
    EXPECT_EQ(result.err, 0);
    EXPECT_EQ(result.finished, c.original_removed ? 1 : 0);
    EXPECT_EQ(Exists(dir / "Junk/cur/m,U=4:2,S"), !c.original_removed);
    EXPECT_TRUE(Exists(dir / "Junk/new/other"));
    EXPECT_EQ(ListDir(dir / "Reported/tmp"), Names{"1700.9_9.host"});
    if (c.linked) {
      EXPECT_EQ(ReadFile(dir / ("Reported/cur/" + std::string(c.cur_name))), kMessage);
    }
  }
}

}  // namespace
