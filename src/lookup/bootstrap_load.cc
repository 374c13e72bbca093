/*
 * Reads one registry file from a directory into memory, chunk by chunk, and passes the whole text
 * to ReadBootstrapFile. The descriptor is closed before the outcome of reading is judged, so the
 * failure and success paths share one close.
 */
#include "lookup/bootstrap_load.h"

#include <cstring>

#include "platform/file_system.h"

namespace lookup {
namespace {

// The registry's files are some tens of kilobytes; anything far larger is
// not one of them.
constexpr size_t kMaxRegistryBytes = 16 << 20;

}  // namespace

std::string_view BootstrapFileName(BootstrapFile file) {
  switch (file) {
    case BootstrapFile::kIpv4:
      return "ipv4.json";
    case BootstrapFile::kIpv6:
      return "ipv6.json";
    case BootstrapFile::kDns:
      return "dns.json";
  }
  return "dns.json";
}

bool LoadBootstrapFile(std::string_view dir, BootstrapFile file, Bootstrap& bootstrap,
                       std::string& reason) {
  std::string path(dir);
  // An empty `dir` gets no slash: the bare file name is then opened relative to the current
  // directory, not at the root.
  if (!path.empty() && path.back() != '/') path += '/';
  path += BootstrapFileName(file);
  int err = 0;
  int fd = platform::OpenRegularForReading(path, err);
  if (fd < 0) {
    reason = path + " cannot be read (" + std::strerror(err) + ")";
    return false;
  }
  std::string text;
  char buffer[1 << 14];
  bool failed = false;
  while (true) {
    size_t got = 0;
    // Tested before the append, so `text` never grows past the limit; a file of exactly that size
    // still passes.
    if (platform::ReadSome(fd, buffer, sizeof buffer, got) != 0 ||
        text.size() + got > kMaxRegistryBytes) {
      failed = true;
      break;
    }
    // No error and no bytes means the end of the file; a short read merely goes round again.
    if (got == 0) break;
    text.append(buffer, got);
  }
  platform::CloseFile(fd);
  if (failed) {
    reason = path + " cannot be read";
    return false;
  }
  if (!ReadBootstrapFile(text, file, bootstrap)) {
    reason = path + " is not a service registry";
    return false;
  }
  return true;
}

}  // namespace lookup
