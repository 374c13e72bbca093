// On a terminal the progress lines are rewritten in place; the lines about
// near-miss settings stand above the title, out of their way.
#include <gtest/gtest.h>

#if __has_include(<pty.h>)
#include <string>
#include <vector>

#include "support/pty.h"
#include "support/scratch.h"
#include "support/screen.h"

namespace {

using testsupport::PtySession;
using testsupport::ScratchDir;

TEST(NearMissTerminal, ToldLinesStayAboveTheProgress) {
  for (bool position_report : {true, false}) {
    SCOPED_TRACE(position_report ? "with position report" : "without position report");
    ScratchDir dir;
    testsupport::MakeDir(dir / "out");
    testsupport::MakeDir(dir / "spam");
    testsupport::WriteFile(
        dir / "TOLVA.CFG",
        testsupport::CrLf({"Spam copies in: spam", "Put messages to postmaster in: out",
                           "mail origin", "Mailbox:x"}));
    testsupport::WriteFile(dir / "spam/a",
                           "Path: news.example.org!relay.example.net!spammer\r\n"
                           "Subject: x\r\n\r\nbody\r\n");
    PtySession pty(dir.path(), {}, {.answer_position_requests = position_report});
    ASSERT_EQ(pty.Finish(), 0) << pty.screen();
    std::vector<std::string> rows = testsupport::RenderScreen(pty.screen());
    ASSERT_GE(rows.size(), 3u) << pty.screen();
    EXPECT_EQ(rows[0], "Setting ignored: mail origin (did you mean \"Mail origin\"?)");
    EXPECT_EQ(rows[1], "Setting ignored: Mailbox:x (did you mean \"Mailbox: \"?)");
    EXPECT_EQ(rows[2], "Dorn Ulvik's little SPAM reporter for OS/2.");
    if (!position_report) {
      // Rows counted from the anchor: the progress takes the rows of the
      // title's last empty line and of "Reading TOLVA.CFG", as without a
      // near miss.
      const std::vector<std::string> rest = {
          "Version Alpha 0.20 December 10, 1996",
          "",
          "Writes one complaint to the postmaster of every site a "
          "saved spam copy names.",
          "Free software: use it, share it, and check every "
          "complaint before you send it.",
          "",
          "1 spam articles reported.",
          "1 email messages created.",
          "",
          "",
          "Thank you for using a Tarnwick product."};
      EXPECT_EQ(std::vector<std::string>(rows.begin() + 3, rows.end()), rest) << pty.screen();
    }
  }
}

}  // namespace
#endif
