// A command run with a time limit, or while interrupts are watched: it is
// ended with every process it started, and what it said is kept.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/interrupt.h"
#include "platform/process.h"
#include "support/scratch.h"

namespace {

using testsupport::ScratchDir;
using testsupport::WriteFile;

// Small limits: the commands here stall, the test itself never waits long.
// The time leaves a loaded machine room to start the shell.
const platform::CommandLimits kTight{200, 50};

std::string Script(const ScratchDir& dir, const std::string& body) {
  const std::string path = dir / "command.sh";
  WriteFile(path, "#!/bin/sh\n" + body + "\n");
  chmod(path.c_str(), 0755);
  return path;
}

// A pipe whose writing end every process of the command inherits: its end
// of file tells that all of them have ended.
struct LifeLine {
  int fds[2] = {-1, -1};
  LifeLine() {
    EXPECT_EQ(pipe(fds), 0);
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  }
  ~LifeLine() {
    for (int fd : fds) {
      if (fd >= 0) close(fd);
    }
  }
  // True when every holder of the writing end is gone (a bound for a
  // broken build only: the answer comes as soon as they are).
  bool AllEnded() {
    close(fds[1]);
    fds[1] = -1;
    struct pollfd ready = {fds[0], POLLIN, 0};
    char byte;
    return poll(&ready, 1, 20000) == 1 && read(fds[0], &byte, 1) == 0;
  }
};

TEST(CommandLimits, ACommandPastItsTimeEndsWithEveryProcessItStarted) {
  struct Case {
    std::string name;
    std::string body;   // of the script that is the command
    bool ignores_term;  // it ignores SIGTERM from its start
    int signal;         // what ended it
    std::string error_line;
  };
  const Case cases[] = {
      {"one that hangs", "echo 'send: waiting for the server' >&2\nexec sleep 1000", false, SIGTERM,
       "send: waiting for the server"},
      {"one that ignores SIGTERM", "sleep 1000", true, SIGKILL, ""},
      {"one with a child of its own", "sleep 1000 &\nsleep 1000", false, SIGTERM, ""},
      // No error output to wait on: the end is found without the pipe.
      {"one that closed its error output", "exec 2>&-\nexec sleep 1000", false, SIGTERM, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteFile(dir / "input", "x");
    const std::string command = Script(dir, c.body);
    LifeLine life;
    // An ignored signal stays ignored across fork and exec, for the shell
    // and its sleep alike.
    if (c.ignores_term) signal(SIGTERM, SIG_IGN);
    platform::CommandEnd end = platform::RunCommandWithInput(command, dir / "input", kTight);
    if (c.ignores_term) signal(SIGTERM, SIG_DFL);
    EXPECT_TRUE(end.timed_out);
    EXPECT_EQ(end.interrupt, 0);
    EXPECT_TRUE(end.signaled);
    EXPECT_EQ(end.status, c.signal);
    EXPECT_EQ(end.error_line, c.error_line);
    EXPECT_TRUE(life.AllEnded());
  }
}

TEST(CommandLimits, ACommandWithinItsTimeIsLeftAlone) {
  ScratchDir dir;
  WriteFile(dir / "input", "line\n");
  platform::CommandEnd end =
      platform::RunCommandWithInput("cmp -s " + dir / "input" + " -", dir / "input", {60000, 5000});
  EXPECT_FALSE(end.timed_out);
  EXPECT_FALSE(end.signaled);
  EXPECT_EQ(end.status, 0);
}

// The interrupt reaches the run only (the command has a process group of its
// own, as after a Ctrl-C at a terminal); the run ends the command.
TEST(CommandLimits, AnInterruptWhileWatchingEndsTheCommand) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(platform::InterruptName(signal_number));
    ScratchDir dir;
    WriteFile(dir / "input", "x");
    const std::string command =
        Script(dir, "sleep 1000 &\nkill -" + std::to_string(signal_number) + " $PPID\nsleep 1000");
    LifeLine life;
    platform::WatchInterrupts();
    platform::CommandEnd end = platform::RunCommandWithInput(command, dir / "input", {60000, 50});
    platform::StopWatchingInterrupts();
    EXPECT_EQ(platform::PendingInterrupt(), signal_number);
    platform::ForgetInterruptForTests();
    EXPECT_EQ(end.interrupt, signal_number);
    EXPECT_FALSE(end.timed_out);
    EXPECT_TRUE(end.signaled);
    EXPECT_EQ(end.status, SIGTERM);
    EXPECT_TRUE(life.AllEnded());
  }
}

}  // namespace
