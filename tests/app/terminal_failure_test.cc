// A failure seen on a terminal: its report starts a line of its own, never
// after the progress counters the run wrote before it.
#include <gtest/gtest.h>

#include "support/pty.h"
#include "support/scratch.h"

namespace {

TEST(TerminalFailure, TheReportStartsALineOfItsOwn) {
  testsupport::ScratchDir dir;
  testsupport::MakeDir(dir / "spam");
  // The output directory is missing: the first complaint cannot be made.
  testsupport::WriteFile(dir / "TOLVA.CFG",
                         "Spam copies in: spam\nPut messages to postmaster in: out\n");
  testsupport::WriteFile(dir / "spam/copy",
                         "Path: news.example.org!relay.example.net!spammer\r\n"
                         "Subject: MAKE MONEY FAST\r\n\r\nDear friend,\r\n");
  testsupport::PtySession pty(dir.path(), {});
  std::string shown = pty.WaitFor("Runtime error 3 creating out/A");
  ASSERT_FALSE(shown.empty()) << pty.error() << pty.screen();
  EXPECT_EQ(pty.Finish(), 3);
  const std::string& screen = pty.screen();
  size_t report = screen.find("Runtime error 3");
  ASSERT_NE(report, std::string::npos);
  ASSERT_GT(report, 0u);
  EXPECT_EQ(screen[report - 1], '\n') << screen;
}

}  // namespace
