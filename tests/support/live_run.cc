/*
 * Runs the program as a child on three pipes, so that a test can wait for a text, answer it and
 * wait again. Output is gathered as it is waited for, and each search starts after the previous
 * match. Finish closes the input, drains what is left and collects the exit status; the destructor
 * calls it if the test has not.
 */
#include "support/live_run.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "support/scratch.h"

namespace testsupport {
namespace {

// Long enough for a loaded machine; a run that goes quiet this long hangs.
constexpr int kStallMs = 20000;

// A stall is kept apart from an end because only a stall makes Finish kill the child.
enum class Got { kData, kEnd, kStall };

// Appends what `fd` has.
Got ReadInto(int fd, std::string& into) {
  struct pollfd p = {fd, POLLIN, 0};
  int ready;
  do {
    ready = poll(&p, 1, kStallMs);
  } while (ready < 0 && errno == EINTR);
  if (ready == 0) return Got::kStall;
  char buffer[4096];
  ssize_t n = ready < 0 ? -1 : read(fd, buffer, sizeof buffer);
  if (n <= 0) return Got::kEnd;
  into.append(buffer, static_cast<size_t>(n));
  return Got::kData;
}

}  // namespace

LiveRun::LiveRun(const std::string& dir, const std::vector<std::string>& args) {
  // Writing to a child that has ended now gives Type an error instead of ending the test process.
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
  std::string program = TolvaBinary();
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (entry.rfind("TZ=", 0) == 0 || entry.rfind("TOLVA_TEST_CLOCK=", 0) == 0) continue;
    env.push_back(entry);
  }
  env.push_back("TOLVA_TEST_CLOCK=1996-12-10 14:03:07.00");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // A copy of in[1] kept here would stop the child from ever seeing the end of its own input.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    // An ignored signal would stay ignored across execve.
    signal(SIGPIPE, SIG_DFL);
    if (chdir(dir.c_str()) != 0) _exit(126);
    std::vector<char*> argv{program.data()};
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // While the parent held these writing ends, its reads would never reach end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  in_ = in[1];
  out_fd_ = out[0];
  err_fd_ = err[0];
}

LiveRun::~LiveRun() {
  if (pid_ > 0) Finish();
}

bool LiveRun::WaitFor(std::string_view text) {
  for (;;) {
    size_t at = out_.find(text, matched_);
    if (at != std::string::npos) {
      matched_ = at + text.size();
      return true;
    }
    if (out_fd_ < 0 || ReadInto(out_fd_, out_) != Got::kData) return false;
  }
}

void LiveRun::Type(std::string_view keys) {
  if (in_ >= 0 && write(in_, keys.data(), keys.size()) < 0) {
    close(in_);
    in_ = -1;
  }
}

void LiveRun::Signal(int signal_number) {
  if (pid_ > 0) kill(pid_, signal_number);
}

void LiveRun::CloseOutput() {
  if (out_fd_ >= 0) close(out_fd_);
  out_fd_ = -1;
}

int LiveRun::Finish() {
  if (pid_ <= 0) return -1;
  if (in_ >= 0) close(in_);
  in_ = -1;
  Got got = Got::kData;
  while (out_fd_ >= 0 && (got = ReadInto(out_fd_, out_)) == Got::kData) {
  }
  CloseOutput();
  if (got != Got::kStall) {
    while ((got = ReadInto(err_fd_, err_)) == Got::kData) {
    }
  }
  // Without this, waitpid could block forever on a hung child.
  if (got == Got::kStall) kill(pid_, SIGKILL);
  close(err_fd_);
  err_fd_ = -1;
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  // As shells report it: a child ended by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testsupport
