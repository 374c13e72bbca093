// Runs the real tolva binary on a pseudo-terminal: the test types keys and
// reads back what the terminal shows.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct PtyOptions {
  // Changes the terminal's modes before the start.
  std::function<void(struct termios&)> adjust;
  // When given, standard output goes to this file instead of the terminal.
  std::string output_path;
  // Whether the test answers the program's cursor position requests, as a
  // terminal does.
  bool answer_position_requests = true;
};

class PtySession {
 public:
  // Starts tolva with `args` in `dir` as the session leader of a new
  // terminal.
  PtySession(const std::string& dir, const std::vector<std::string>& args,
             const PtyOptions& options = {});
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Reads the terminal until `text` shows after the end of the last match;
  // returns what was shown from there up to and including `text`, or "" with
  // a failure message kept in error() when the output ends or stalls.
  // Cursor position requests on the way are answered.
  std::string WaitFor(std::string_view text);

  void Type(std::string_view keys);

  // The terminal's current modes.
  struct termios Modes() const;
  // The modes it had when the program started.
  const struct termios& ModesAtStart() const { return start_modes_; }

  // Reads the rest of the output and waits for the program's end. Returns
  // the exit code, or 128 + the signal that ended it.
  int Finish();

  // Everything the terminal showed so far.
  const std::string& screen() const { return screen_; }
  const std::string& error() const { return error_; }

 private:
  // Reads what is there, waiting at most a generous time; false at the end
  // of the output or when nothing came.
  bool ReadMore();

  pid_t pid_ = -1;
  int master_ = -1;
  struct termios start_modes_ = {};
  std::string screen_;
  size_t matched_ = 0;
  bool answer_position_requests_ = true;
  size_t answered_ = 0;  // screen position up to which position requests were answered
  bool ended_ = false;
  std::string error_;
};

// True when both hold the same modes (flags and control characters).
bool SameModes(const struct termios& a, const struct termios& b);

}  // namespace testsupport
