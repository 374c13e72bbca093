// The address review on a real pseudo-terminal: single keys without Enter,
// escape sequences of cursor and function keys, a typed line with the
// terminal's own editing, and the terminal's modes on every way out.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include "support/pty.h"
#include "support/scratch.h"
#include "support/screen.h"

namespace {

using testsupport::PtySession;
using testsupport::ReadFile;
using testsupport::ScratchDir;
using testsupport::WriteFile;

// The terminal turns "\n" into "\r\n" on the way out.
const std::string kSummary =
    "\r\n"
    "From: deals@bargain.example.com\r\n"
    "Path: news.example.org!relay.example.net!spammer\r\n"
    "Message-ID: <1@relay.example.net>\r\n"
    "NNTP-Posting-Host: dial.isp.example.com\r\n"
    "\r\n";

class ReviewTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::MakeDir(dir_ / "spam");
    testsupport::MakeDir(dir_ / "out");
    WriteFile(dir_ / "TOLVA.CFG",
              "Spam copies in: spam\nPut messages to postmaster in: out\nNNTP-Posting-Host\n");
    WriteFile(dir_ / "spam/copy",
              "Path: news.example.org!relay.example.net!spammer\r\n"
              "From: deals@bargain.example.com\r\n"
              "Subject: MAKE MONEY FAST\r\n"
              "Message-ID: <1@relay.example.net>\r\n"
              "NNTP-Posting-Host: dial.isp.example.com\r\n"
              "\r\n"
              "Dear friend,\r\n");
  }

  std::string FirstLine(const std::string& name) {
    std::string text = ReadFile(dir_ / ("out/" + name));
    return text.substr(0, text.find("\r\n"));
  }

  ScratchDir dir_;
};

bool KeyMode(const struct termios& modes) {
  return (modes.c_lflag & (ICANON | ECHO)) == 0 && (modes.c_lflag & ISIG) != 0;
}

bool LineMode(const struct termios& modes) {
  return (modes.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
}

TEST_F(ReviewTerminal, KeysEscapeSequencesAndAnEditedLine) {
  PtySession pty(dir_.path(), {"/M"});

  ASSERT_NE(pty.WaitFor(kSummary + "postmaster@relay.example.net   OK?  Y/n"), "") << pty.error();
  EXPECT_TRUE(KeyMode(pty.Modes()));
  pty.Type("n");  // no Enter, and not echoed
  ASSERT_EQ(pty.WaitFor("New address = "), "\r\nNew address = ") << pty.error();
  EXPECT_TRUE(LineMode(pty.Modes()));
  // The terminal's own erase key corrects the typing.
  pty.Type("abuse@relay.example.nex\x7ft\r");
  std::string cycle = pty.WaitFor("   OK?  Y/n");
  EXPECT_EQ(cycle.substr(cycle.find("\r\n")),
            "\r\n\r\n" + kSummary + "abuse@relay.example.net   OK?  Y/n")
      << pty.error();
  pty.Type("\x1b[A");  // cursor up: neither "N" nor "Y", so it confirms

  ASSERT_EQ(pty.WaitFor("Another address? y/N\r\n"),
            "\r\n" + kSummary + "To: abuse@relay.example.net\r\nAnother address? y/N\r\n")
      << pty.error();
  pty.Type("Y");
  ASSERT_NE(pty.WaitFor("Address = "), "") << pty.error();
  pty.Type("isp.example.com\r");
  ASSERT_NE(pty.WaitFor("postmaster@isp.example.com   OK?  Y/n"), "") << pty.error();
  pty.Type("\x1bOQ");  // F2 confirms as well
  ASSERT_NE(pty.WaitFor("Another address? y/N\r\n"), "") << pty.error();
  pty.Type("\x1b[24~");  // F12: not "Y", so the review ends

  EXPECT_EQ(pty.Finish(), 0) << pty.screen();
  EXPECT_NE(pty.screen().find("2 email messages created."), std::string::npos);
  EXPECT_EQ(testsupport::ListDir(dir_ / "out"), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(FirstLine("A"), "To: abuse@relay.example.net");
  EXPECT_EQ(FirstLine("B"), "To: postmaster@isp.example.com");
  EXPECT_TRUE(testsupport::SameModes(pty.Modes(), pty.ModesAtStart()));
}

TEST_F(ReviewTerminal, ModesComeBackOnEveryWayOut) {
  struct Case {
    const char* name;
    bool without_echo;                          // the terminal's modes before the run
    const char* output_path;                    // standard output elsewhere than the terminal
    std::vector<std::string> prompts_and_keys;  // prompt, keys, prompt, keys ...
    int exit_code;
  };
  const Case cases[] = {
      {"Ctrl-C at a key", false, "", {"   OK?  Y/n", "\x03"}, 128 + SIGINT},
      {"Ctrl-C in a line",
       true,
       "",
       {"   OK?  Y/n", "n", "New address = ", "abu\x03"},
       128 + SIGINT},
      // The prompt cannot be written once the key mode is set: a fatal error.
      {"fatal error at a key", false, "/dev/full", {}, 101},
      {"normal end",
       true,
       "",
       {"   OK?  Y/n", "n", "New address = ", "abuse@relay.example.net\r", "   OK?  Y/n", "y",
        "Another address? y/N", "n"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (*c.output_path != '\0' && !testsupport::Exists(c.output_path)) continue;
    PtySession pty(dir_.path(), {"/M"},
                   {.adjust =
                        [&](struct termios& modes) {
                          if (c.without_echo) modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
                        },
                    .output_path = c.output_path});
    for (size_t i = 0; i + 1 < c.prompts_and_keys.size(); i += 2) {
      ASSERT_NE(pty.WaitFor(c.prompts_and_keys[i]), "") << pty.error();
      pty.Type(c.prompts_and_keys[i + 1]);
    }
    EXPECT_EQ(pty.Finish(), c.exit_code) << pty.screen();
    EXPECT_TRUE(testsupport::SameModes(pty.Modes(), pty.ModesAtStart()));
  }
}

// A terminal without position reports gets the progress lines by relative
// moves. They go right below the dialogue, which the echoed Enter of a typed
// line made one row longer than the program's own line ends.
TEST_F(ReviewTerminal, ProgressWithoutPositionReportGoesBelowTheDialogue) {
  PtySession pty(dir_.path(), {"/M"}, {.answer_position_requests = false});
  ASSERT_NE(pty.WaitFor("   OK?  Y/n"), "") << pty.error();
  pty.Type("n");
  ASSERT_NE(pty.WaitFor("New address = "), "") << pty.error();
  pty.Type("abuse@relay.example.net\r");
  ASSERT_NE(pty.WaitFor("   OK?  Y/n"), "") << pty.error();
  pty.Type("\r");
  ASSERT_NE(pty.WaitFor("Another address? y/N\r\n"), "") << pty.error();
  pty.Type("\r");
  ASSERT_EQ(pty.Finish(), 0) << pty.screen();

  const std::vector<std::string> summary = {
      "",
      "From: deals@bargain.example.com",
      "Path: news.example.org!relay.example.net!spammer",
      "Message-ID: <1@relay.example.net>",
      "NNTP-Posting-Host: dial.isp.example.com",
      "",
  };
  std::vector<std::string> expected = {
      "Dorn Ulvik's little SPAM reporter for OS/2.",
      "Version Alpha 0.20 December 10, 1996",
      "",
      "Writes one complaint to the postmaster of every site a saved spam copy names.",
      "Free software: use it, share it, and check every complaint before you send it.",
      "",
      "",
      "Reading TOLVA.CFG",
  };
  auto add = [&](const std::vector<std::string>& rows) {
    expected.insert(expected.end(), rows.begin(), rows.end());
  };
  add(summary);
  add({"postmaster@relay.example.net   OK?  Y/n", "New address = abuse@relay.example.net", ""});
  add(summary);
  add({"abuse@relay.example.net   OK?  Y/n"});
  add(summary);
  add({"To: abuse@relay.example.net", "Another address? y/N", "1 spam articles reported.",
       "1 email messages created.", "", "", "Thank you for using a Tarnwick product."});
  EXPECT_EQ(testsupport::RenderScreen(pty.screen()), expected) << pty.screen();
}

}  // namespace
