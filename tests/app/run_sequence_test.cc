// The run as a whole, seen from outside: console transcript on a pipe and
// exit codes.
#include <gtest/gtest.h>

#include "support/scratch.h"

namespace {

using testsupport::ReadFile;
using testsupport::RunTolva;
using testsupport::ScratchDir;
using testsupport::WriteFile;

const std::string kTitle =
    "Dorn Ulvik's little SPAM reporter for OS/2.\n"
    "Version Alpha 0.20 December 10, 1996\n"
    "\n"
    "Writes one complaint to the postmaster of every site a saved spam copy names.\n"
    "Free software: use it, share it, and check every complaint before you send it.\n"
    "\n"
    "\n";
const std::string kClosing = "\nThank you for using a Tarnwick product.\n";

TEST(RunSequence, NoCopiesWritesTitleSettingsLineAndClosing) {
  ScratchDir dir;
  testsupport::MakeDir(dir / "out");
  WriteFile(dir / "TOLVA.CFG", "Spam copies in: spam\nPut messages to postmaster in: out\n");
  auto run = RunTolva(dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, kTitle + "Reading TOLVA.CFG\n" + "\n\n" + kClosing);
  EXPECT_EQ(run.err, "");
}

TEST(RunSequence, ThreeCopiesWithoutComplaintsAreCounted) {
  ScratchDir dir;
  testsupport::MakeDir(dir / "out");
  testsupport::MakeDir(dir / "spam");
  WriteFile(dir / "TOLVA.CFG", "Spam copies in: spam\nPut messages to postmaster in: out\n");
  for (const char* name : {"a", "b", "c"}) WriteFile(dir / ("spam/" + std::string(name)), "Subject: hi\r\n\r\nbody\r\n");
  auto run = RunTolva(dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, kTitle + "Reading TOLVA.CFG\n" +
                         "3 spam articles reported.\n0 email messages created.\n\n" + kClosing);
  EXPECT_TRUE(testsupport::ListDir(dir / "out").empty());
}

TEST(RunSequence, MissingSettingsFileIsRuntimeError2) {
  ScratchDir dir;
  auto run = RunTolva(dir.path());
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out, kTitle + "Reading TOLVA.CFG\n");
  EXPECT_EQ(run.err.rfind("Runtime error 2", 0), 0u) << run.err;
}

TEST(RunSequence, HelpAndVersionTouchNoFile) {
  ScratchDir dir;
  auto help = RunTolva(dir.path(), {.args = {"--help"}});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("tolva(1)"), std::string::npos);
  auto version = RunTolva(dir.path(), {.args = {"--version"}});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "Version Alpha 0.20 December 10, 1996\n");
  EXPECT_TRUE(testsupport::ListDir(dir.path()).empty());
}

}  // namespace
