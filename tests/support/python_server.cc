/*
 * Starts a Python script as a child process and learns its port from the first line it prints. The
 * constructor blocks until that line, the child's end or the deadline, and reports failure through
 * the error text rather than an exception. The child runs until it is stopped, explicitly or by
 * the destructor.
 */
#include "support/python_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace testsupport {
namespace {

constexpr auto kStartDeadline = std::chrono::seconds(60);

}  // namespace

PythonServer::PythonServer(const std::string& script, const std::vector<std::string>& arguments) {
  std::vector<std::string> words = {"/usr/bin/python3",
                                    std::string(TOLVA_SOURCE_DIR) + "/tests/support/" + script};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int out[2];
  // Close-on-exec drops both pipe ends in the server; the copy that dup2 makes on descriptor 1
  // lacks the flag and stays.
  if (pipe2(out, O_CLOEXEC) != 0) {
    error_ = "pipe failed";
    return;
  }
  pid_ = fork();
  if (pid_ < 0) {
    error_ = "fork failed";
    close(out[0]);
    close(out[1]);
    return;
  }
  if (pid_ == 0) {
    dup2(out[1], 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // With this end still open, a server that died early would look like a slow one, as read would
  // never report the end.
  close(out[1]);

  // The port arrives on a line of its own once the server listens.
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + kStartDeadline;
  while (line.find('\n') == std::string::npos) {
    // Measured against one fixed deadline, so a line that comes in pieces does not extend the
    // wait.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    struct pollfd p = {out[0], POLLIN, 0};
    int ready = left.count() > 0 ? poll(&p, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      error_ = script + " did not report its port in time";
      break;
    }
    char buffer[64];
    ssize_t got = read(out[0], buffer, sizeof buffer);
    if (got <= 0) {
      error_ = script + " ended before it listened";
      break;
    }
    line.append(buffer, static_cast<size_t>(got));
  }
  close(out[0]);
  // atoi gives 0 for text without a leading number, which the next line turns into an error.
  if (error_.empty()) port_ = std::atoi(line.c_str());
  if (port_ <= 0 && error_.empty()) error_ = "no port in '" + line + "'";
}

void PythonServer::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  // Makes a second call, such as the destructor's after an explicit stop, do nothing.
  pid_ = -1;
}

PythonServer::~PythonServer() { Stop(); }

}  // namespace testsupport
