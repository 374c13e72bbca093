/*
 * Gives files and then the process itself to an ordinary user, so a root test run meets real
 * permission refusals. Hand the files over first: changing their owner needs the root rights that
 * DropPrivileges gives up.
 */
#include "support/unprivileged.h"

#include <dirent.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace testsupport {

void HandOverToUnprivileged(const std::string& path) {
  if (geteuid() != 0) return;
  if (lchown(path.c_str(), kUnprivilegedId, kUnprivilegedId) != 0) {
    throw std::runtime_error("cannot hand over " + path);
  }
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  DIR* d = opendir(path.c_str());
  if (d == nullptr) throw std::runtime_error("cannot list " + path);
  while (struct dirent* e = readdir(d)) {
    std::string name = e->d_name;
    // Skipping ".." keeps the walk from climbing into the parent directory.
    if (name != "." && name != "..") HandOverToUnprivileged(path + "/" + name);
  }
  closedir(d);
}

void DropPrivileges() {
  if (geteuid() != 0) return;
  // Groups first: once the user is dropped, they can no longer be changed.
  if (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedId) != 0 || setuid(kUnprivilegedId) != 0 ||
      geteuid() == 0) {
    std::perror("dropping privileges");
    // _exit ends the child without running exit handlers.
    _exit(125);
  }
}

}  // namespace testsupport
