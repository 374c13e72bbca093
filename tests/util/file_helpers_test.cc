// Clock numbers, hexadecimal texts, directories made, purged and removed and
// random names.
#include "util/file_helpers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/clock.h"
#include "support/current_dir.h"
#include "support/scratch.h"
#include "support/unprivileged.h"

namespace {

using testsupport::Exists;
using testsupport::ListDir;
using testsupport::MakeDir;
using testsupport::ReadFile;
using testsupport::ScratchDir;
using testsupport::WriteFile;

platform::ClockReading g_now;
platform::ClockReading FixedClock() { return g_now; }

// Puts a fixed time of day in place of the real clock for one test.
class FixedTime {
 public:
  FixedTime(int hour, int minute, int second, int hundredths) {
    Set(hour, minute, second, hundredths);
    platform::SetClockForTests(FixedClock);
  }
  // Runs also when an ASSERT leaves the test early, so the fixed clock does not outlast the test.
  ~FixedTime() { platform::SetClockForTests(nullptr); }
  void Set(int hour, int minute, int second, int hundredths) {
    g_now = {1996, 12, 10, hour, minute, second, hundredths};
  }
};

// The table's numbers add 65543 per hour, 10920 per minute, 182 per second and 1 per hundredth:
// 14:25:36.50 is 917602 + 273000 + 6552 + 50 = 1197204. They do not follow the order of the day:
// 0:10 gives 109200, more than the 65543 of 1:00.
TEST(FileHelpers, ClockNumberAndHexLong) {
  struct Case {
    int hour, minute, second, hundredths;
    uint32_t number;
    const char* hex;
  } cases[] = {
      {0, 0, 0, 0, 0, "00000000"},           {1, 0, 0, 0, 65543, "00010007"},
      {0, 10, 0, 0, 109200, "0001aa90"},     {14, 25, 36, 50, 1197204, "00124494"},
      {23, 59, 59, 99, 2162606, "0020ffae"},
  };
  FixedTime time(0, 0, 0, 0);
  for (const Case& c : cases) {
    time.Set(c.hour, c.minute, c.second, c.hundredths);
    EXPECT_EQ(util::ClockNumber(), c.number) << c.hour << ":" << c.minute << ":" << c.second;
    EXPECT_EQ(util::HexLong(util::ClockNumber()).view(), c.hex);
  }
}

// Lower-case digits, padded with zeros to two, four and eight places.
TEST(FileHelpers, HexTextsHaveFullWidth) {
  EXPECT_EQ(util::HexByte(0).view(), "00");
  EXPECT_EQ(util::HexByte(10).view(), "0a");
  EXPECT_EQ(util::HexByte(0xf0).view(), "f0");
  EXPECT_EQ(util::HexWord(255).view(), "00ff");
  EXPECT_EQ(util::HexWord(0xabcd).view(), "abcd");
  EXPECT_EQ(util::HexLong(0xffffffffu).view(), "ffffffff");
  EXPECT_EQ(util::HexLong(0x12345678u).view(), "12345678");
}

// The directory's name is the clock number in hexadecimal, so a second call in the same hundredth
// meets the name already made and gets an empty text. One hundredth later 00124494 becomes
// 00124495.
TEST(FileHelpers, UniqueDirMakesOneDirectoryPerHundredth) {
  ScratchDir dir;
  FixedTime time(14, 25, 36, 50);
  EXPECT_EQ(util::UniqueDir(util::ShortText(dir.path())).view(), dir / "00124494");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "00124494"));
  // The same hundredth again, with a trailing "/" this time: the name is taken.
  EXPECT_EQ(util::UniqueDir(util::ShortText(dir.path() + "/")).view(), "");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "00124494"));
  time.Set(14, 25, 36, 51);
  EXPECT_EQ(util::UniqueDir(util::ShortText(dir.path() + "/")).view(), dir / "00124495");
  // Only one level is made.
  EXPECT_EQ(util::UniqueDir(util::ShortText(dir / "missing")).view(), "");
  EXPECT_FALSE(Exists(dir / "missing"));
  {
    testsupport::CurrentDir here(dir.path());
    time.Set(0, 0, 0, 1);
    // An empty base gives a bare name, which lies in the current directory; hence the move into
    // the scratch directory.
    EXPECT_EQ(util::UniqueDir(util::ShortText("")).view(), "00000001");
  }
  EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"00000001", "00124494", "00124495"}));
}

// Names starting with a dot and subdirectories with their contents stay. The path counts the same
// with and without a closing slash.
TEST(FileHelpers, PurgeDirDeletesOrdinaryFilesOnly) {
  for (const char* suffix : {"", "/"}) {
    ScratchDir dir;
    MakeDir(dir / "spam");
    MakeDir(dir / "spam/sub");
    WriteFile(dir / "spam/one", "1");
    WriteFile(dir / "spam/two", "2");
    WriteFile(dir / "spam/.hidden", "h");
    WriteFile(dir / "spam/sub/inner", "i");
    WriteFile(dir / "beside", "b");
    util::PurgeDir(dir / "spam" + suffix);
    EXPECT_EQ(ListDir(dir / "spam"), (std::vector<std::string>{".hidden", "sub"})) << suffix;
    EXPECT_EQ(ListDir(dir / "spam/sub"), std::vector<std::string>{"inner"});
    EXPECT_TRUE(Exists(dir / "beside"));
    util::PurgeDir(dir / "spam/sub/");
    EXPECT_TRUE(ListDir(dir / "spam/sub").empty());
    util::PurgeDir(dir / "spam/sub");  // empty: nothing happens
  }
}

// An absent directory is passed over without an error, and a closing slash is accepted, also on a
// relative path.
TEST(FileHelpers, RemoveDir) {
  ScratchDir dir;
  for (const char* name : {"plain", "slashed/"}) MakeDir(dir / name);
  util::RemoveDir(dir / "plain");
  util::RemoveDir(dir / "slashed/");
  util::RemoveDir(dir / "never-made");
  MakeDir(dir / "relative");
  {
    testsupport::CurrentDir here(dir.path());
    util::RemoveDir("relative/");
  }
  EXPECT_TRUE(ListDir(dir.path()).empty());
}

// EXPECT_EXIT runs its statement in a child process, so the exit ends the child and the checks go
// on; the pattern is matched against standard error. A directory that still holds a file gives
// code 5, an empty path code 3.
TEST(FileHelpersDeathTest, FailuresEndTheRun) {
  ScratchDir dir;
  MakeDir(dir / "full");
  WriteFile(dir / "full/file", "x");
  EXPECT_EXIT(util::RemoveDir(dir / "full"), testing::ExitedWithCode(5), "^Runtime error 5 ");
  EXPECT_EXIT(util::RemoveDir(""), testing::ExitedWithCode(3), "^Runtime error 3 ");
  EXPECT_EXIT(util::PurgeDir(""), testing::ExitedWithCode(3), "^Runtime error 3 ");
  EXPECT_TRUE(Exists(dir / "full/file"));
}

TEST(FileHelpersDeathTest, UndeletableCopyEndsThePurge) {
  ScratchDir dir;
  MakeDir(dir / "spam");
  WriteFile(dir / "spam/one", "1");
  // Deleting a file needs write permission on its directory, not on the file. Read and execute
  // remain so that the purge can list the copy and then fail on it.
  std::filesystem::permissions(
      dir / "spam", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  testsupport::HandOverToUnprivileged(dir.path());  // root may delete in a read-only directory
  // Privileges drop inside the child, so the parent keeps its own rights for the steps after.
  EXPECT_EXIT(
      {
        testsupport::DropPrivileges();
        util::PurgeDir(dir / "spam");
      },
      testing::ExitedWithCode(5), "^Runtime error 5 ");
  // Write permission must return before ScratchDir cleans up, or an ordinary user could not remove
  // the copy.
  std::filesystem::permissions(dir / "spam", std::filesystem::perms::owner_all);
  EXPECT_TRUE(Exists(dir / "spam/one"));
}

TEST(FileHelpers, RandomNameUsesLettersAToYInBothCases) {
  util::RandomNames names;
  util::SeedRandomNames(names);
  std::set<char> seen;
  for (int i = 0; i < 2000; ++i) {
    util::ShortText name = util::RandomName(names);
    ASSERT_EQ(name.size(), 10);
    for (char c : name.view()) {
      ASSERT_TRUE((c >= 'A' && c <= 'Y') || (c >= 'a' && c <= 'y')) << name.view();
      seen.insert(c);
    }
  }
  // 2,000 names hold 20,000 letters, about 400 for each of the 50 if drawn evenly, so a missing
  // letter points to the range and not to chance.
  EXPECT_EQ(seen.size(), 50u);  // every letter of both cases turns up
}

}  // namespace
