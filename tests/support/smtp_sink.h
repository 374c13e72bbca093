// A local SMTP server (tests/support/smtp_sink.py) that stores what it
// receives, started on a free port of 127.0.0.1 and stopped with its object.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

struct ReceivedMessage {
  std::vector<std::string> recipients;  // the envelope's
  std::string data;                     // as the server received it
};

class SmtpSink {
 public:
  // Stores messages in `store_dir`; recipients in `refused_domains` get a
  // 550 reply. On a failed start, port() is 0 and error() says why.
  explicit SmtpSink(const std::string& store_dir,
                    const std::vector<std::string>& refused_domains = {});
  ~SmtpSink();
  SmtpSink(const SmtpSink&) = delete;
  SmtpSink& operator=(const SmtpSink&) = delete;

  int port() const { return port_; }
  const std::string& error() const { return error_; }

  // The messages received so far, in order of arrival.
  std::vector<ReceivedMessage> Received() const;

 private:
  std::string store_dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string error_;
};

}  // namespace testsupport
