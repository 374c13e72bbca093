/*
 * Opens a pseudo-terminal, starts the program on its slave side and plays the user on the master
 * side. What the terminal shows collects in one buffer, through which two marks move
 * independently: one behind the last awaited text, one behind the last cursor request answered.
 * Both waiting and finishing read through the same step, so requests get their answers in either.
 * Finishing reaps the child; a session dropped before that kills it in the destructor.
 */
#include "support/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "support/scratch.h"

namespace testsupport {
namespace {

// A stalled program is a failure, but a slow sanitized build is not.
constexpr int kStallMs = 30000;
// The terminal sequence that asks for the cursor position; the answer below gives row 20, column
// 1.
constexpr std::string_view kPositionRequest = "\x1b[6n";
constexpr std::string_view kPositionAnswer = "\x1b[20;1R";

std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (entry.rfind("TZ=", 0) == 0 || entry.rfind("TOLVA_TEST_CLOCK=", 0) == 0) continue;
    env.push_back(entry);
  }
  env.push_back("TOLVA_TEST_CLOCK=1996-12-10 14:03:07.00");
  return env;
}

}  // namespace

PtySession::PtySession(const std::string& dir, const std::vector<std::string>& args,
                       const PtyOptions& options)
    : answer_position_requests_(options.answer_position_requests) {
  int slave = -1;
  struct winsize size = {};
  size.ws_row = 24;
  size.ws_col = 80;
  if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  // Done before the fork, so the program finds the adjusted modes from its first instruction, and
  // the copy taken below includes them.
  if (options.adjust) {
    struct termios modes;
    tcgetattr(slave, &modes);
    options.adjust(modes);
    tcsetattr(slave, TCSANOW, &modes);
  }
  tcgetattr(slave, &start_modes_);

  std::string program = TolvaBinary();
  std::vector<std::string> env = ChildEnvironment();
  std::vector<char*> argv{program.data()};
  std::vector<std::string> args_copy = args;
  for (std::string& a : args_copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    close(master_);
    // As from an interactive shell, whatever the test runner ignores or blocks.
    for (int signal_number : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP}) {
      // Ignored signals and the signal mask both survive execve, so each is reset here.
      signal(signal_number, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // login_tty starts a new session with the slave as its controlling terminal and as descriptors
    // 0, 1 and 2.
    if (login_tty(slave) != 0 || chdir(dir.c_str()) != 0) _exit(126);
    if (!options.output_path.empty()) {
      // The file must exist, since nothing here creates it, and a relative name is taken from
      // `dir`. Input and standard error stay on the terminal.
      int out = open(options.output_path.c_str(), O_WRONLY);
      if (out < 0 || dup2(out, 1) < 0) _exit(126);
      close(out);
    }
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // While this copy is open, reading the master would not report the end after the program exits.
  close(slave);
}

PtySession::~PtySession() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

bool PtySession::ReadMore() {
  if (ended_) return false;
  struct pollfd p = {master_, POLLIN, 0};
  int ready;
  do {
    ready = poll(&p, 1, kStallMs);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) {
    error_ = "no output for " + std::to_string(kStallMs) + " ms";
    return false;
  }
  char buffer[4096];
  ssize_t n = read(master_, buffer, sizeof buffer);
  if (n <= 0) {  // EIO: every descriptor of the terminal's other side is closed
    ended_ = true;
    error_ = "the output ended";
    return false;
  }
  screen_.append(buffer, static_cast<size_t>(n));
  while (answer_position_requests_) {
    // The search covers the whole buffer from the mark, so a request split between two reads is
    // found once its rest arrives, and none is answered twice.
    size_t at = screen_.find(kPositionRequest, answered_);
    if (at == std::string::npos) break;
    answered_ = at + kPositionRequest.size();
    Type(kPositionAnswer);
  }
  return true;
}

std::string PtySession::WaitFor(std::string_view text) {
  for (;;) {
    size_t at = screen_.find(text, matched_);
    if (at != std::string::npos) {
      size_t end = at + text.size();
      // With "ab> cd> " on the screen, a first wait for "> " returns "ab> " and a second one "cd>
      // ".
      std::string shown = screen_.substr(matched_, end - matched_);
      matched_ = end;
      return shown;
    }
    if (!ReadMore()) {
      error_ += " while waiting for \"" + std::string(text) + "\"";
      return "";
    }
  }
}

void PtySession::Type(std::string_view keys) {
  while (!keys.empty()) {
    // The terminal may take only part of the keys; the loop sends the remainder.
    ssize_t n = write(master_, keys.data(), keys.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("typing failed: ") + std::strerror(errno));
    }
    keys.remove_prefix(static_cast<size_t>(n));
  }
}

struct termios PtySession::Modes() const {
  struct termios modes = {};
  // On Linux the master reports the modes that the program set on the slave side.
  tcgetattr(master_, &modes);
  return modes;
}

int PtySession::Finish() {
  while (ReadMore()) {
  }
  if (!ended_) {  // stalled: stop it, the caller sees the failure
    kill(pid_, SIGKILL);
  }
  int status = 0;
  waitpid(pid_, &status, 0);
  // Keeps the destructor from signalling a process number that the system may have given to
  // another process.
  pid_ = -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// The line speeds are not compared.
bool SameModes(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace testsupport
