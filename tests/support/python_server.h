// A test server written in Python (tests/support/*.py), run with
// /usr/bin/python3 (which sees Debian's python3-* packages), listening on a
// free port of 127.0.0.1 that it prints first; stopped with its object.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

class PythonServer {
 public:
  // `script` is a file name in tests/support/. On a failed start, port()
  // is 0 and error() says why.
  PythonServer(const std::string& script, const std::vector<std::string>& arguments);
  ~PythonServer();
  PythonServer(const PythonServer&) = delete;
  PythonServer& operator=(const PythonServer&) = delete;

  int port() const { return port_; }
  const std::string& error() const { return error_; }
  // Ends the server now; its port is then closed.
  void Stop();

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string error_;
};

}  // namespace testsupport
