// The packet's progress line on a terminal: rewritten in place after every
// record at the position the terminal reported.
#include <gtest/gtest.h>

#if __has_include(<pty.h>)
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "packet/packet_scene.h"
#include "support/pty.h"

namespace {

// Runs tolva in `dir` on a pseudo-terminal, answering every cursor position
// request with `answer`; gives everything the terminal received.
std::string RunOnTerminal(const std::string& dir, const std::string& answer) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (entry.rfind("TZ=", 0) != 0 && entry.rfind("TOLVA_TEST_CLOCK=", 0) != 0)
      env.push_back(entry);
  }
  env.push_back("TZ=EST5EDT");
  env.push_back("TOLVA_TEST_CLOCK=1996-12-10 14:03:07.00");
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = testsupport::TolvaBinary();
  char* argv[] = {program.data(), nullptr};

  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return "<forkpty failed>";
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv, envp.data());
    _exit(127);
  }
  std::string seen;
  size_t answered = 0;
  char buffer[4096];
  for (;;) {
    struct pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) break;  // a guard against a hung run, not a wait
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<size_t>(n));
    for (size_t at; (at = seen.find("\x1b[6n", answered)) != std::string::npos; answered = at + 4) {
      if (write(master, answer.data(), answer.size()) < 0) break;
    }
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  return seen;
}

TEST(PacketTerminal, ProgressIsRewrittenAtTheRememberedPosition) {
  testsupport::ScratchDir dir;
  packettest::WriteScene(dir);
  std::string screen = RunOnTerminal(dir.path(), "\x1b[20;5R");
  EXPECT_NE(screen.find("\x1b[20;5H1 messages processed.\x1b[20;5H2 messages processed.\r\n"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("Thank you for using a Tarnwick product."), std::string::npos);
  auto packet = packettest::UnpackPacket(dir);
  EXPECT_EQ(packettest::SplitRecords(packet["MAIL.MSG"]).size(), 2u);
}

// After a review the rows at an anchor are cleared before they are written,
// the packet's row too; without it (above) the bytes stay as they were.
TEST(PacketTerminal, AfterAReviewTheRowIsClearedFirst) {
  testsupport::ScratchDir dir;
  packettest::WriteScene(dir);
  testsupport::PtySession pty(dir.path(), {"/M"});
  ASSERT_NE(pty.WaitFor("   OK?  Y/n"), "") << pty.error();
  pty.Type("\r");
  ASSERT_NE(pty.WaitFor("Another address? y/N\r\n"), "") << pty.error();
  pty.Type("\r");
  ASSERT_EQ(pty.Finish(), 0) << pty.screen();
  EXPECT_NE(pty.screen().find("\x1b[20;1H\x1b[K1 messages processed.\r\n"), std::string::npos)
      << pty.screen();
}

}  // namespace
#endif
