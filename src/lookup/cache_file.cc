#include "lookup/cache_file.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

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

bool AddressBefore(const analysis::IpAddress& a, const analysis::IpAddress& b) {
  return std::lexicographical_compare(a.bytes, a.bytes + 16, b.bytes, b.bytes + 16);
}

// What a load keeps: every valid entry, or of the networks only those that
// hold one of `addresses` (sorted).
struct Wanted {
  bool every_range = true;
  std::vector<analysis::IpAddress> addresses;

  bool Keeps(const CacheEntry& entry) const {
    if (every_range || entry.kind != CacheEntry::Kind::kRange) return true;
    auto at =
        std::lower_bound(addresses.begin(), addresses.end(), entry.range.first, AddressBefore);
    return at != addresses.end() && !AddressBefore(entry.range.last, *at);
  }
};

// Calls `take` with each line of the file at `path`, its line end (and a CR
// before it) removed; a line too long to be an entry is passed over.
// Returns 0, or the errno value (or kNotRegularFile) of a file that cannot
// be opened or read.
template <typename Take>
int ReadLines(const std::string& path, Take take) {
  int err = 0;
  OpenFile file(platform::OpenRegularForReading(path, err));
  if (!file) return err;
  std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  std::string line;
  bool overlong = false;
  auto finish = [&] {
    std::string_view whole = line;
    if (!whole.empty() && whole.back() == '\r') whole.remove_suffix(1);
    if (!overlong) take(whole);
    line.clear();
    overlong = false;
  };
  while (true) {
    size_t got = 0;
    err = platform::ReadSome(file.fd, buffer.get(), kBufferSize, got);
    if (err != 0 || got == 0) break;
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
      finish();
      data.remove_prefix(end + 1);
    }
  }
  if (overlong || !line.empty()) finish();
  return err;
}

// Entries are taken as they come and made one per key at the end: matching
// each against all before it made a file of 100,000 lines take minutes.
int Load(std::string_view path, Cache& cache, int64_t now, const Wanted& wanted) {
  int err = ReadLines(std::string(path), [&](std::string_view line) {
    CacheEntry entry;
    if (ReadCacheLine(line, entry) && entry.expires > now && wanted.Keeps(entry)) {
      cache.entries.push_back(std::move(entry));
    }
  });
  KeepOnePerKey(cache);
  return err == ENOENT ? 0 : err;
}

// Lines gathered and written many at a time; the first failure is kept.
struct LineWriter {
  int fd;
  std::string text;
  int result = 0;

  void Add(const CacheEntry& entry) {
    text += CacheLine(entry);
    text += '\n';
    if (text.size() >= kBufferSize) Flush();
  }
  void Flush() {
    if (result == 0) result = platform::WriteAll(fd, text.data(), text.size());
    text.clear();
  }
};

}  // namespace

int LoadCache(std::string_view path, Cache& cache, int64_t now) {
  return Load(path, cache, now, Wanted{});
}

int LoadCacheFor(std::string_view path, const std::vector<analysis::IpAddress>& addresses,
                 Cache& cache, int64_t now) {
  Wanted wanted{false, addresses};
  std::sort(wanted.addresses.begin(), wanted.addresses.end(), AddressBefore);
  return Load(path, cache, now, wanted);
}

int SaveCache(std::string_view path, Cache& cache, int64_t now, long lock_wait_ms) {
  std::string target(path);
  int err = 0;
  // A run answered from the file alone has nothing to add to it.
  platform::FileStamp stamp;
  if (!cache.changed && platform::StampOf(target, stamp, err)) return 0;
  OpenFile lock(platform::OpenLockFile(target + ".lock", err));
  if (!lock) return err;
  // Another run may hold the lock a long while (a cache on a slow file
  // system, a run stopped in a debugger); this one then keeps no cache.
  if (int locked = platform::LockExclusiveWithin(lock.fd, lock_wait_ms); locked != 0) return locked;

  // Under the lock no other run writes this name; what stands there that
  // is not a regular file was put there, and is neither opened nor removed.
  std::string fresh = target + ".new";
  OpenFile out(platform::CreateExclusive(fresh, err));
  if (!out) return err;
  LineWriter writer{out.fd, {}};
  // The file as it is now (another run may have saved since this one read
  // it) is merged line by line, never held whole: of a key in both, the
  // answer that expires later is kept.
  KeyIndex index = IndexKeys(cache);
  std::vector<bool> written(cache.entries.size(), false);
  int read = ReadLines(target, [&](std::string_view line) {
    CacheEntry theirs;
    if (!ReadCacheLine(line, theirs) || theirs.expires <= now) return;
    const CacheEntry* found = FindKey(cache, index, theirs);
    if (found == nullptr) {
      writer.Add(theirs);
      return;
    }
    size_t at = static_cast<size_t>(found - cache.entries.data());
    if (written[at]) return;  // a key the file repeats
    written[at] = true;
    if (cache.entries[at].expires < theirs.expires) cache.entries[at] = std::move(theirs);
    writer.Add(cache.entries[at]);
  });
  for (size_t i = 0; i < cache.entries.size(); ++i) {
    if (!written[i] && cache.entries[i].expires > now) writer.Add(cache.entries[i]);
  }
  writer.Flush();
  // A file that cannot be read now is not replaced by this run's answers alone.
  int result = read == ENOENT ? 0 : read;
  if (result == 0) result = writer.result;
  int closed = out.Close();
  if (result == 0) result = closed;
  if (result == 0) result = platform::ReplaceFile(fresh, target);
  if (result != 0) platform::DeleteFile(fresh);
  if (result == 0) cache.changed = false;
  return result;
}

}  // namespace lookup
