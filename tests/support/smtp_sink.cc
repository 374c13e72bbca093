#include "support/smtp_sink.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sstream>

#include "support/scratch.h"

namespace testsupport {
namespace {

constexpr auto kStartDeadline = std::chrono::seconds(60);

}  // namespace

SmtpSink::SmtpSink(const std::string& store_dir, const std::vector<std::string>& refused_domains)
    : store_dir_(store_dir) {
  std::string script = std::string(TOLVA_SOURCE_DIR) + "/tests/support/smtp_sink.py";
  std::vector<std::string> words = {"/usr/bin/python3", script, store_dir};
  words.insert(words.end(), refused_domains.begin(), refused_domains.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int out[2];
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
  close(out[1]);

  // The port arrives on a line of its own once the server listens.
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + kStartDeadline;
  while (line.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    struct pollfd p = {out[0], POLLIN, 0};
    int ready = left.count() > 0 ? poll(&p, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      error_ = "the SMTP server did not report its port in time";
      break;
    }
    char buffer[64];
    ssize_t got = read(out[0], buffer, sizeof buffer);
    if (got <= 0) {
      error_ = "the SMTP server ended before it listened";
      break;
    }
    line.append(buffer, static_cast<size_t>(got));
  }
  close(out[0]);
  if (error_.empty()) port_ = std::atoi(line.c_str());
  if (port_ <= 0 && error_.empty()) error_ = "no port in '" + line + "'";
}

SmtpSink::~SmtpSink() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

std::vector<ReceivedMessage> SmtpSink::Received() const {
  std::vector<ReceivedMessage> messages;
  for (const std::string& name : ListDir(store_dir_)) {
    if (name.find('.') != std::string::npos) continue;  // one still being written
    std::string content = ReadFile(store_dir_ + "/" + name);
    size_t end = content.find('\n');
    ReceivedMessage message;
    std::istringstream words(content.substr(0, end));
    std::string word;
    words >> word;  // "RCPT"
    while (words >> word) message.recipients.push_back(word);
    message.data = end == std::string::npos ? std::string() : content.substr(end + 1);
    messages.push_back(std::move(message));
  }
  return messages;
}

}  // namespace testsupport
