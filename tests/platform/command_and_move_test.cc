// Running a command with a file as its input, and moving a file into a
// directory without ever replacing one there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/file_system.h"
#include "platform/process.h"
#include "support/scratch.h"

namespace {

using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::ScratchDir;
using testsupport::WriteFile;

// A row passes only if all four results agree: start_error is an errno value when the command or
// its input could not be used, and input_failed tells which of the two it was. "cat" with a
// missing input and an unknown program both give ENOENT, so the errno alone would not separate
// them.
TEST(RunCommandWithInput, ReportsTheStartApartFromTheEnd) {
  ScratchDir dir;
  WriteFile(dir / "input", "line one\r\nline two\r\n");
  WriteFile(dir / "other", "something else\n");
  // The file exists but mode 0644 has no execute bit, so the start fails with EACCES and not with
  // the ENOENT of a name that isn't there.
  WriteFile(dir / "data-file", "not a program\n");
  chmod((dir / "data-file").c_str(), 0644);
  // The shell replaces $$ with its own process id and so kills itself with signal 9. The row
  // expects signaled with status 9: status holds the signal number then, not an exit code.
  WriteFile(dir / "killed", "#!/bin/sh\nkill -9 $$\n");
  chmod((dir / "killed").c_str(), 0755);
  struct Case {
    std::string command, input;
    int start_error;
    bool input_failed, signaled;
    int status;
  };
  const Case cases[] = {
      // cmp reads "-" from standard input: status 0 only when it got the file.
      {"cmp -s " + dir / "input" + " -", dir / "input", 0, false, false, 0},
      {"cmp -s " + dir / "input" + " -", dir / "other", 0, false, false, 1},
      {"   cmp   -s  " + dir / "input" + "   -  ", dir / "input", 0, false, false, 0},
      {"false", dir / "input", 0, false, false, 1},
      {dir / "killed", dir / "input", 0, false, true, 9},
      {"no-such-send-program -t", dir / "input", ENOENT, false, false, 0},
      {"", dir / "input", ENOENT, false, false, 0},
      {dir / "data-file", dir / "input", EACCES, false, false, 0},
      {"cat", dir / "missing", ENOENT, true, false, 0},
      // A NUL byte would cut the name short: "cat" or "input" would be used.
      {std::string("cat\0x", 5), dir / "input", ENOENT, false, false, 0},
      {"cat", dir / "input" + std::string("\0x", 2), ENOENT, true, false, 0},
  };
  for (const Case& c : cases) {
    platform::CommandEnd end = platform::RunCommandWithInput(c.command, c.input);
    EXPECT_EQ(end.start_error, c.start_error) << "'" << c.command << "' < " << c.input;
    EXPECT_EQ(end.input_failed, c.input_failed) << "'" << c.command << "' < " << c.input;
    EXPECT_EQ(end.signaled, c.signaled) << "'" << c.command << "' < " << c.input;
    EXPECT_EQ(end.status, c.status) << "'" << c.command << "' < " << c.input;
  }
}

TEST(RunCommandWithInput, ArgumentsAreNeverExpanded) {
  ScratchDir dir;
  WriteFile(dir / "input", "x");
  WriteFile(dir / "a-file", "x");
  // A glob would turn "*-file" into the existing name; test -e sees the words as written.
  platform::CommandEnd end =
      platform::RunCommandWithInput("test -e " + dir / "*-file", dir / "input");
  // Checked apart from the status, so that the 1 below is known to be the answer of a test that
  // ran.
  EXPECT_EQ(end.start_error, 0);
  EXPECT_EQ(end.status, 1);
}

// The return value is 0 or an errno value. The first call finds no "sent" and has to make it; the
// later ones find it there.
TEST(MoveIntoDirectory, MakesTheDirectoryAndNeverReplaces) {
  ScratchDir dir;
  WriteFile(dir / "A", "first");
  ASSERT_EQ(platform::MoveIntoDirectory(dir / "A", dir / "sent", "19961210-A"), 0);
  EXPECT_FALSE(Exists(dir / "A"));
  EXPECT_EQ(ReadFile(dir / "sent/19961210-A"), "first");

  // The same target name again: the call must report EEXIST and leave both the new source and the
  // file moved earlier with their own contents.
  WriteFile(dir / "A", "second");
  EXPECT_EQ(platform::MoveIntoDirectory(dir / "A", dir / "sent/", "19961210-A"), EEXIST);
  EXPECT_EQ(ReadFile(dir / "A"), "second");
  EXPECT_EQ(ReadFile(dir / "sent/19961210-A"), "first");

  // With a free name the same source moves, so the refusal before it did no lasting harm.
  ASSERT_EQ(platform::MoveIntoDirectory(dir / "A", dir / "sent/", "19961210-A-2"), 0);
  EXPECT_EQ(ReadFile(dir / "sent/19961210-A-2"), "second");
  EXPECT_EQ(testsupport::ListDir(dir.path()), std::vector<std::string>{"sent"});
}

TEST(MoveIntoDirectory, FailuresLeaveTheFile) {
  ScratchDir dir;
  WriteFile(dir / "A", "kept");
  WriteFile(dir / "plain-file", "");
  EXPECT_EQ(platform::MoveIntoDirectory(dir / "missing", dir / "sent", "x"), ENOENT);
  EXPECT_EQ(platform::MoveIntoDirectory(dir / "A", dir / "plain-file", "x"), ENOTDIR);
  // Two levels are missing above "dir". Just the last level is made, as "sent" is above, so this
  // gives ENOENT.
  EXPECT_EQ(platform::MoveIntoDirectory(dir / "A", dir / "no/such/dir", "x"), ENOENT);
  EXPECT_EQ(ReadFile(dir / "A"), "kept");
}

TEST(MoveIntoDirectory, APartHoldingANulByteNamesNothing) {
  ScratchDir dir;
  WriteFile(dir / "A", "kept");
  // The length 2 is needed: built from the literal alone, the string would end at the NUL and be
  // empty.
  const std::string nul("\0x", 2);
  // Cut short at the NUL, each would name the file or the directory.
  EXPECT_EQ(platform::MoveIntoDirectory(dir / "A" + nul, dir / "sent", "x"), ENOENT);
  EXPECT_EQ(platform::MoveIntoDirectory(dir / "A", dir / "sent" + nul, "x"), ENOENT);
  EXPECT_EQ(platform::MoveIntoDirectory(dir / "A", dir / "sent", "y" + nul), ENOENT);
  // "sent" is absent too, so a refused name leaves no new directory behind, even when the bad part
  // is the target name.
  EXPECT_EQ(testsupport::ListDir(dir.path()), std::vector<std::string>{"A"});
  EXPECT_EQ(ReadFile(dir / "A"), "kept");
}

}  // namespace
