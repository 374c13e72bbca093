// Runs the real tolva binary with standard input and output on pipes that
// the test drives step by step: it waits for a prompt, changes files while
// the run waits, then answers. Standard output can be closed mid-run.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

class LiveRun {
 public:
  // Starts tolva with `args` in `dir`, the environment as RunTolva sets it.
  LiveRun(const std::string& dir, const std::vector<std::string>& args);
  ~LiveRun();
  LiveRun(const LiveRun&) = delete;
  LiveRun& operator=(const LiveRun&) = delete;

  // Reads standard output until `text` shows after the last match; false
  // when the output ends or stalls first.
  bool WaitFor(std::string_view text);
  void Type(std::string_view keys);
  // Sends `signal_number` to the run.
  void Signal(int signal_number);
  // The reader of standard output goes away.
  void CloseOutput();

  // Closes standard input, reads what is left and waits for the end; a run
  // that stalls is killed. Returns the exit code, or 128 + the signal.
  int Finish();

  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::string out_;
  std::string err_;
  size_t matched_ = 0;
};

}  // namespace testsupport
