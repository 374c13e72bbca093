#include "lookup/cache_file.h"

#include <memory>

#include "platform/file_system.h"

namespace lookup {
namespace {

// A line longer than any entry can be is damage: it is skipped, not kept.
constexpr size_t kMaxLineLength = 4096;
constexpr size_t kBufferSize = 1 << 16;

// A descriptor closed when it goes out of scope.
struct OpenFile {
  int fd = -1;
  explicit OpenFile(int descriptor) : fd(descriptor) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (fd >= 0) platform::CloseFile(fd);
  }
  explicit operator bool() const { return fd >= 0; }
  int Close() {
    int result = platform::CloseFile(fd);
    fd = -1;
    return result;
  }
};

void TakeLine(std::string_view line, Cache& cache, int64_t now) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  CacheEntry entry;
  if (ReadCacheLine(line, entry) && entry.expires > now) Remember(cache, std::move(entry));
}

}  // namespace

void LoadCache(std::string_view path, Cache& cache, int64_t now) {
  int err = 0;
  OpenFile file(platform::OpenRegularForReading(path, err));
  if (!file) return;
  std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  std::string line;
  bool overlong = false;
  while (true) {
    size_t got = 0;
    if (platform::ReadSome(file.fd, buffer.get(), kBufferSize, got) != 0 || got == 0) break;
    std::string_view data(buffer.get(), got);
    while (!data.empty()) {
      size_t end = data.find('\n');
      std::string_view piece = data.substr(0, end);
      if (!overlong) line.append(piece);
      if (line.size() > kMaxLineLength) {
        overlong = true;
        line.clear();
      }
      if (end == std::string_view::npos) break;
      if (!overlong) TakeLine(line, cache, now);
      line.clear();
      overlong = false;
      data.remove_prefix(end + 1);
    }
  }
  if (!overlong && !line.empty()) TakeLine(line, cache, now);
}

int SaveCache(std::string_view path, Cache& cache, int64_t now) {
  std::string target(path);
  int err = 0;
  OpenFile lock(platform::OpenLockFile(target + ".lock", err));
  if (!lock) return err;
  if (int locked = platform::LockExclusive(lock.fd); locked != 0) return locked;

  Cache theirs;
  LoadCache(target, theirs, now);
  MergeCache(cache, theirs, now);

  // Under the lock no other run writes this name.
  std::string fresh = target + ".new";
  OpenFile out(platform::CreateReplacing(fresh, err));
  if (!out) return err;
  std::string text;
  int result = 0;
  for (const CacheEntry& entry : cache.entries) {
    text += CacheLine(entry);
    text += '\n';
    if (text.size() >= kBufferSize) {
      if ((result = platform::WriteAll(out.fd, text.data(), text.size())) != 0) break;
      text.clear();
    }
  }
  if (result == 0) result = platform::WriteAll(out.fd, text.data(), text.size());
  int closed = out.Close();
  if (result == 0) result = closed;
  if (result == 0) result = platform::ReplaceFile(fresh, target);
  if (result != 0) platform::DeleteFile(fresh);
  return result;
}

}  // namespace lookup
