// A scratch directory on another file system than a given path, for moves
// that must copy: /dev/shm where the host has it as a file system of its
// own. Removed with everything in it.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace testsupport {

class OtherFileSystemDir {
 public:
  // path() is empty when the host has no such second file system.
  explicit OtherFileSystemDir(const std::string& near) {
    char pattern[] = "/dev/shm/tolva-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    path_ = pattern;
    struct stat a, b;
    if (stat(near.c_str(), &a) != 0 || stat(path_.c_str(), &b) != 0 || a.st_dev == b.st_dev) {
      std::filesystem::remove_all(path_);
      path_.clear();
    }
  }
  ~OtherFileSystemDir() {
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }
  OtherFileSystemDir(const OtherFileSystemDir&) = delete;
  OtherFileSystemDir& operator=(const OtherFileSystemDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace testsupport
