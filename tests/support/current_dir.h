// Makes a directory current for one test and puts the old one back, for code
// that works with names relative to the current directory.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

class CurrentDir {
 public:
  explicit CurrentDir(const std::string& dir) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~CurrentDir() { std::filesystem::current_path(saved_); }
  CurrentDir(const CurrentDir&) = delete;
  CurrentDir& operator=(const CurrentDir&) = delete;

 private:
  std::filesystem::path saved_;
};

}  // namespace testsupport
