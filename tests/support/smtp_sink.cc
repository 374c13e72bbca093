/*
 * Runs the Python mail server and reads back what it stored. The constructor passes the store
 * directory first and the refused domains after it; Received takes the files from that directory,
 * so it can be called again while the server is still running.
 */
#include "support/smtp_sink.h"

#include <sstream>

#include "support/scratch.h"

namespace testsupport {
namespace {

std::vector<std::string> SinkArguments(const std::string& store_dir,
                                       const std::vector<std::string>& refused_domains) {
  std::vector<std::string> arguments = {store_dir};
  arguments.insert(arguments.end(), refused_domains.begin(), refused_domains.end());
  return arguments;
}

}  // namespace

SmtpSink::SmtpSink(const std::string& store_dir, const std::vector<std::string>& refused_domains)
    : store_dir_(store_dir), server_("smtp_sink.py", SinkArguments(store_dir, refused_domains)) {}

std::vector<ReceivedMessage> SmtpSink::Received() const {
  std::vector<ReceivedMessage> messages;
  for (const std::string& name : ListDir(store_dir_)) {
    if (name.find('.') != std::string::npos) continue;  // one still being written
    std::string content = ReadFile(store_dir_ + "/" + name);
    // Content "RCPT a b\nHi" gives recipients a and b and data "Hi"; without an LF the whole text
    // is the recipient line.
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
