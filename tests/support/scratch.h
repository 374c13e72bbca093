// Test helpers: a scratch directory removed afterwards, file access, and a
// way to run the real tolva binary in a directory.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
void MakeDir(const std::string& path);
// Regular and other entries of a directory, sorted by name ("." entries left out).
std::vector<std::string> ListDir(const std::string& path);

// Joins lines, ending each with CR LF.
std::string CrLf(const std::vector<std::string>& lines);
// `lines` and then `more`, each ended with CR LF: a test's own settings
// lines after the ones its file shares.
std::string CrLf(const std::vector<std::string>& lines, const std::vector<std::string>& more);

struct RunResult {
  int exit_code = -1;  // 128 + signal when killed
  std::string out;
  std::string err;
};

struct RunOptions {
  std::vector<std::string> args;
  std::string input;  // standard input; closed after it
  // Extra environment entries "NAME=value"; TZ is unset and
  // TOLVA_TEST_CLOCK is "1996-12-10 14:03:07.00" unless given here.
  std::vector<std::string> env;
  std::string program;  // defaults to the built tolva
  // Called with all of standard output so far whenever more of it arrives,
  // while the program runs: a test can answer what the program says.
  std::function<void(const std::string& out)> on_output;
  // Runs the program as the unprivileged user of support/unprivileged.h
  // when the tests run as root; hand the directory over to it first.
  bool unprivileged = false;
};

// Runs tolva in `dir` with standard output and error on pipes.
RunResult RunTolva(const std::string& dir, const RunOptions& options = {});

// Path of the built tolva binary.
std::string TolvaBinary();

}  // namespace testsupport
