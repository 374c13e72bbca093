// A local SMTP server (tests/support/smtp_sink.py) that stores what it
// receives, started on a free port of 127.0.0.1 and stopped with its object.
#pragma once

#include <string>
#include <vector>

#include "support/python_server.h"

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

  int port() const { return server_.port(); }
  const std::string& error() const { return server_.error(); }

  // The messages received so far, in order of arrival.
  std::vector<ReceivedMessage> Received() const;

 private:
  std::string store_dir_;
  PythonServer server_;
};

}  // namespace testsupport
