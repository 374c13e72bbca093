/*
 * Wraps the host's POSIX calls so that callers get errno values, and descriptors they must close
 * themselves. Paths come as string views, which may lack a terminator, so Terminated copies them
 * before a system call. Files are opened through OpenWith, which adds close-on-exec and repeats an
 * open cut short by a signal. Moves that must not replace a file try one atomic rename, then a
 * hard link, and MoveIntoDirectory goes on to a copy; the old name is removed last. The state
 * shared between calls is the test hook, run by BeforeChange, and the stored argv0.
 */
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>  // renameat2
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/error.h"

namespace platform {
namespace {

// A NUL byte would cut the name short and the operation would act on
// another file: such a path names nothing.
bool HoldsNul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

// When made inside a call's argument list, the copy lives until the full expression ends, so its
// c_str() is valid for the system call.
std::string Terminated(std::string_view path) { return std::string(path); }

void (*g_change_hook)() = nullptr;

// Where a test may end the process: just before a change to the file system.
void BeforeChange() {
  if (g_change_hook != nullptr) g_change_hook();
}

int OpenWith(std::string_view path, int flags, int& err) {
  if (HoldsNul(path)) {
    err = ENOENT;
    return -1;
  }
  std::string name = Terminated(path);
  // Plain O_RDONLY and O_RDWR opens change nothing and so do not reach the hook.
  if ((flags & (O_CREAT | O_TRUNC)) != 0) BeforeChange();
  int fd;
  do {
    // Close-on-exec is set by the open itself, so a program started meanwhile by another thread
    // cannot inherit the descriptor. The umask narrows 0666.
    fd = open(name.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  err = fd < 0 ? errno : 0;
  return fd;
}

// Whether a failure says the file system cannot do the operation at all, as
// opposed to this file or name being wrong.
bool Unsupported(int err) {
  // EXDEV and EMLINK belong here because a copy can still succeed where a hard link cannot cross
  // file systems or the file has too many names. EEXIST and ENOENT do not, so they reach the
  // caller at once.
  return err == EINVAL || err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP || err == EPERM ||
         err == EXDEV || err == EMLINK;
}

// The last resort for file systems without renameat2 and hard links: a copy
// under an exclusively created name, then the original removed.
int CopyWithoutReplacing(const std::string& from, const std::string& to) {
  int err = 0;
  int in = OpenWith(from, O_RDONLY, err);
  if (in < 0) return err;
  // O_EXCL makes an existing `to` fail with EEXIST. That return must not delete `to`, which is
  // then somebody else's file; the cleanup at the end runs only for a file made here.
  int out = OpenWith(to, O_WRONLY | O_CREAT | O_EXCL, err);
  if (out < 0) {
    close(in);
    return err;
  }
  char buffer[1 << 16];
  for (;;) {
    size_t got = 0;
    err = ReadSome(in, buffer, sizeof buffer, got);
    if (err != 0 || got == 0) break;
    err = WriteAll(out, buffer, got);
    if (err != 0) break;
  }
  CloseFile(in);
  // Some file systems report a failed write only at close, so this result is looked at before the
  // original is deleted. An earlier error is kept in preference to it.
  int closed = CloseFile(out);
  if (err == 0) err = closed;
  if (err == 0) err = DeleteFile(from);
  // Never both names, nor half a copy: the caller is told the move failed.
  if (err != 0) DeleteFile(to);
  return err;
}

int MoveWithoutReplacing(const std::string& from, const std::string& to) {
  BeforeChange();
#ifdef RENAME_NOREPLACE
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // EEXIST, for example, is a final answer and ends here; ENOSYS goes on to the hard link.
  if (!Unsupported(errno)) return errno;
#endif
  if (link(from.c_str(), to.c_str()) == 0) {
    // Both names now lead to the same file. If the old one cannot be removed, the new one is taken
    // back, so that a failed move leaves `from` as it was.
    int err = DeleteFile(from);
    if (err != 0) DeleteFile(to);
    return err;
  }
  if (!Unsupported(errno)) return errno;
  return CopyWithoutReplacing(from, to);
}

}  // namespace

int OpenForReading(std::string_view path, int& err) {
  int fd = OpenWith(path, O_RDONLY, err);
  if (fd >= 0) {
    // Opening a directory with O_RDONLY succeeds and only a later read would fail, so the
    // directory is turned down here.
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      close(fd);
      err = EISDIR;
      return -1;
    }
  }
  return fd;
}

int OpenRegularForReading(std::string_view path, int& err, int64_t& size) {
  // Non-blocking, so that a FIFO put at the name cannot hold the run.
  int fd = OpenWith(path, O_RDONLY | O_NONBLOCK, err);
  if (fd < 0) return -1;
  // Asking the descriptor instead of the path describes the very file that was opened, even if the
  // name has since been given to another. `size` is set only on success.
  struct stat st;
  if (fstat(fd, &st) != 0) {
    err = errno;
  } else if (!S_ISREG(st.st_mode)) {
    err = S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile;
  } else {
    size = st.st_size;
    return fd;
  }
  close(fd);
  return -1;
}

int OpenRegularForReading(std::string_view path, int& err) {
  int64_t size = 0;
  return OpenRegularForReading(path, err, size);
}

int CreateForWriting(std::string_view path, int& err) {
  return OpenWith(path, O_WRONLY | O_CREAT | O_TRUNC, err);
}

int CreateReplacing(std::string_view path, int& err) {
  if (HoldsNul(path)) {
    err = ENOENT;
    return -1;
  }
  // A symbolic link at the name is taken away, never written through: it
  // could point anywhere outside the directory. The open itself tells a
  // link (ELOOP), so an ordinary file costs no extra call.
  constexpr int kFlags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW;
  int fd = OpenWith(path, kFlags, err);
  if (fd >= 0 || err != ELOOP) return fd;
  struct stat st;
  // ELOOP can also come from a chain of links in the directories leading to the name. lstat does
  // not follow the last part, so only a link at the name itself is deleted; otherwise `err` stays
  // ELOOP.
  if (lstat(Terminated(path).c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return -1;
  err = DeleteFile(path);
  if (err != 0) return -1;
  return OpenWith(path, kFlags, err);
}

int CreateExclusive(std::string_view path, int& err) {
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK;
  int fd = OpenWith(path, kFlags, err);
  if (fd >= 0 || err != EEXIST) return fd;
  struct stat st;
  // A symbolic link, FIFO or directory is not S_ISREG under lstat, so it is left alone and `err`
  // stays EEXIST.
  if (lstat(Terminated(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  err = DeleteFile(path);
  if (err != 0) return -1;
  // Still with O_EXCL: if another process makes the name after the deletion, this gives EEXIST,
  // and there is no third try.
  fd = OpenWith(path, kFlags, err);
  return fd;
}

int CreateOrExtend(std::string_view path, int& err) {
  return OpenWith(path, O_WRONLY | O_CREAT | O_APPEND, err);
}

int OpenForUpdate(std::string_view path, int& err) { return OpenWith(path, O_RDWR, err); }

int AppendFromNowOn(int fd) {
  int flags = fcntl(fd, F_GETFL);
  // F_SETFL replaces the whole set of status flags, so the present ones are passed along; without
  // them O_NONBLOCK, for one, would be switched off.
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_APPEND) != 0) return errno;
  return 0;
}

int ReadSome(int fd, char* buffer, size_t size, size_t& got) {
  for (;;) {
    ssize_t n = read(fd, buffer, size);
    if (n >= 0) {
      // This may be less than `size` without the file having ended; for a nonzero `size`, 0 means
      // the end. On failure `got` is left untouched.
      got = static_cast<size_t>(n);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

int ReadAt(int fd, char* buffer, size_t size, int64_t offset, size_t& got) {
  for (;;) {
    // pread does not move the descriptor's position, so calls to ReadSome on the same descriptor
    // go on where they were.
    ssize_t n = pread(fd, buffer, size, static_cast<off_t>(offset));
    if (n >= 0) {
      got = static_cast<size_t>(n);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

int WriteAll(int fd, const char* data, size_t size) {
  BeforeChange();
  while (size > 0) {
    // A write may take only a part: of 10000 bytes it may accept 4096, and the next round then
    // offers the remaining 5904. After an error, the bytes already accepted stay in the file.
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // No progress and no errno: reported as a full disk, since trying again could loop forever.
    if (n == 0) return ENOSPC;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

int CloseFile(int fd) { return close(fd) == 0 ? 0 : errno; }

int FileSize(int fd, int64_t& size) {
  struct stat st;
  if (fstat(fd, &st) != 0) return errno;
  size = st.st_size;
  return 0;
}

int SeekTo(int fd, int64_t offset) {
  return lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0 ? errno : 0;
}

int TruncateTo(int fd, int64_t size) {
  // Growing a file this way fills the new part with zero bytes; the descriptor's position does not
  // move.
  return ftruncate(fd, static_cast<off_t>(size)) == 0 ? 0 : errno;
}

int DeleteFile(std::string_view path) {
  if (HoldsNul(path)) return ENOENT;
  BeforeChange();
  return unlink(Terminated(path).c_str()) == 0 ? 0 : errno;
}

int MakeDirectory(std::string_view path) {
  if (HoldsNul(path)) return ENOENT;
  BeforeChange();
  // Makes the last part of the path only; a missing parent gives ENOENT.
  return mkdir(Terminated(path).c_str(), 0777) == 0 ? 0 : errno;
}

int RemoveDirectory(std::string_view path) {
  if (HoldsNul(path)) return ENOENT;
  return rmdir(Terminated(path).c_str()) == 0 ? 0 : errno;
}

int MoveIntoDirectory(std::string_view from, std::string_view dir, std::string_view name) {
  if (HoldsNul(from) || HoldsNul(name)) return ENOENT;
  int err = MakeDirectory(dir);
  // EEXIST is also the answer when `dir` is an ordinary file; the move below then fails. A NUL
  // byte in `dir` has already been answered with ENOENT by MakeDirectory.
  if (err != 0 && err != EEXIST) return err;
  std::string target = Terminated(dir);
  // Both "out" and "out/" with the name "a.txt" give "out/a.txt".
  if (!target.empty() && target.back() != '/') target += '/';
  target += name;
  return MoveWithoutReplacing(Terminated(from), target);
}

int RenameWithoutReplacing(std::string_view from, std::string_view to) {
  if (HoldsNul(from) || HoldsNul(to)) return ENOENT;
  BeforeChange();
  const std::string source = Terminated(from);
  const std::string target = Terminated(to);
#ifdef RENAME_NOREPLACE
  if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  // EXDEV is tested first because Unsupported counts it as a reason to try another way, while here
  // the caller is to learn of it and copy.
  if (errno == EXDEV || !Unsupported(errno)) return errno;
#endif
  // Without renameat2: a second name, then the first one removed (link
  // answers EXDEV across file systems as rename does).
  if (link(source.c_str(), target.c_str()) != 0) return errno;
  int err = DeleteFile(from);
  if (err != 0) DeleteFile(to);
  return err;
}

int LinkFile(std::string_view from, std::string_view to) {
  if (HoldsNul(from) || HoldsNul(to)) return ENOENT;
  BeforeChange();
  return link(Terminated(from).c_str(), Terminated(to).c_str()) == 0 ? 0 : errno;
}

uint64_t LinkCount(std::string_view path, int& err) {
  struct stat st;
  if (HoldsNul(path) || stat(Terminated(path).c_str(), &st) != 0) {
    // With a NUL byte stat was not called, so errno would hold something unrelated.
    err = HoldsNul(path) ? ENOENT : errno;
    return 0;
  }
  err = 0;
  return static_cast<uint64_t>(st.st_nlink);
}

int SyncFile(int fd) {
  BeforeChange();
  return fsync(fd) == 0 ? 0 : errno;
}

int SyncDirectory(std::string_view path) {
  int err = 0;
  int fd = OpenWith(path, O_RDONLY | O_DIRECTORY, err);
  if (fd < 0) return err;
  // SyncFile also runs the hook, so a directory sync is a stopping point for tests as well.
  err = SyncFile(fd);
  close(fd);
  return err;
}

void SetChangeHookForTests(void (*hook)()) { g_change_hook = hook; }

int ReplaceFile(std::string_view from, std::string_view to) {
  if (HoldsNul(from) || HoldsNul(to)) return ENOENT;
  return rename(Terminated(from).c_str(), Terminated(to).c_str()) == 0 ? 0 : errno;
}

bool IsDirectory(std::string_view path) {
  struct stat st;
  return !HoldsNul(path) && stat(Terminated(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

PathKind KindOfPath(std::string_view path, int& err) {
  struct stat st;
  if (stat(Terminated(path).c_str(), &st) != 0) {
    err = errno;
    return PathKind::kMissing;
  }
  err = 0;
  if (S_ISREG(st.st_mode)) return PathKind::kRegular;
  if (S_ISDIR(st.st_mode)) return PathKind::kDirectory;
  return PathKind::kOther;
}

bool CanOpenForUpdate(std::string_view path) {
  int err = 0;
  // Without O_CREAT a missing file gives false and is not made by the question; a directory fails
  // with EISDIR.
  int fd = OpenWith(path, O_RDWR, err);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool CanOpenForReading(std::string_view path) {
  int err = 0;
  // Non-blocking, so that a FIFO of that name cannot hold the run.
  int fd = OpenWith(path, O_RDONLY | O_NONBLOCK, err);
  if (fd < 0) return false;
  struct stat st;
  bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  return regular;
}

std::vector<std::string> ListFiles(std::string_view dir) {
  std::vector<std::string> names;
  if (HoldsNul(dir)) Fatal(Failure::kOpen, ENOENT, "searching", dir);
  // opendir fails on an empty path, so the current directory has to be spelled out.
  std::string base = dir.empty() ? std::string("./") : std::string(dir);
  if (base.back() != '/') base += '/';
  DIR* d = opendir(base.c_str());
  if (d == nullptr) return names;
  std::string full;
  while (struct dirent* entry = readdir(d)) {
    // This drops "." and ".." along with the hidden files.
    if (entry->d_name[0] == '.') continue;
    full = base;
    full += entry->d_name;
    struct stat st;
    // The full path is needed because entry names are relative to `dir`, not to the current
    // directory. stat follows links, so a link to a regular file is listed and a dangling one is
    // not.
    if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.emplace_back(entry->d_name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

int ExamineFile(std::string_view path, bool& regular) {
  struct stat st;
  regular = false;
  if (stat(Terminated(path).c_str(), &st) != 0) return errno;
  regular = S_ISREG(st.st_mode);
  return 0;
}

int OpenLockFile(std::string_view path, int& err) {
  int fd = OpenWith(path, O_RDWR | O_CREAT, err);
  // A lock needs no write access; someone else's lock file may be read-only.
  if (fd < 0 && err == EACCES) fd = OpenWith(path, O_RDONLY, err);
  return fd;
}

int TryLockExclusive(int fd) {
  // The lock belongs to the open file, not to the process: a second OpenLockFile of the same path
  // in this process is refused too.
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
  return errno == EWOULDBLOCK ? EWOULDBLOCK : errno;
}

int LockExclusive(int fd) {
  while (flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int LockExclusiveWithin(int fd, long wait_ms) {
  constexpr long kStepMs = 50;
  timespec start = {};
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (true) {
    int result = TryLockExclusive(fd);
    if (result != EWOULDBLOCK) return result;
    timespec now = {};
    // The time is measured anew each round on a clock that setting the date does not move, so a
    // sleep cut short by a signal only brings the next try forward.
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative: from 10.9 s to 12.1 s gives 2000 - 800 = 1200 ms.
    long waited = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (waited >= wait_ms) return EWOULDBLOCK;
    // The last sleep is shortened to fit the limit: with `wait_ms` 120 the tries come at about 0,
    // 50, 100 and 120 ms.
    long step = std::min(kStepMs, wait_ms - waited);
    timespec pause = {step / 1000, (step % 1000) * 1000000};
    nanosleep(&pause, nullptr);
  }
}

// With the signal ignored, such a write fails with EFBIG, which WriteAll returns. Programs started
// by exec inherit the setting.
void ReportFileSizeLimitAsFailure() { signal(SIGXFSZ, SIG_IGN); }

namespace {
const char* g_argv0 = "";
}

// Only the pointer is kept, so the text must outlive later calls to ProgramPath.
void RememberArgv0(const char* argv0) { g_argv0 = argv0 != nullptr ? argv0 : ""; }

std::string ProgramPath() {
  char buffer[PATH_MAX + 1];
  ssize_t n = readlink("/proc/self/exe", buffer, PATH_MAX);
  // readlink adds no terminating NUL, so the length has to come from its result.
  if (n > 0) return std::string(buffer, static_cast<size_t>(n));
  return AbsolutePath(g_argv0);
}

std::string AbsolutePath(std::string_view path) {
  if (!path.empty() && path.front() == '/') return std::string(path);
  char buffer[PATH_MAX + 1];
  // If the current directory cannot be found, the result is only relative: "./" and the path.
  std::string result = getcwd(buffer, sizeof buffer) != nullptr ? buffer : ".";
  if (result.back() != '/') result += '/';
  result += path;
  return result;
}

std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return {};
  std::string path = home;
  while (!path.empty() && path.back() == '/') path.pop_back();
  // "/home/u//" becomes "/home/u/", and "/" is stripped to nothing and comes back as "/".
  return path + "/";
}

bool StampOf(std::string_view path, FileStamp& stamp, int& err) {
  struct stat st;
  if (HoldsNul(path)) {
    err = ENOENT;
    return false;
  }
  if (stat(Terminated(path).c_str(), &st) != 0) {
    err = errno;
    return false;
  }
  err = 0;
  // Device and inode together identify a file, so one put in place by ReplaceFile is noticed even
  // when size and modification time agree.
  stamp.device = static_cast<uint64_t>(st.st_dev);
  stamp.inode = static_cast<uint64_t>(st.st_ino);
  stamp.size = static_cast<int64_t>(st.st_size);
#if defined(__APPLE__)
  const struct timespec& modified = st.st_mtimespec;
  const struct timespec& changed = st.st_ctimespec;
#else
  const struct timespec& modified = st.st_mtim;
  const struct timespec& changed = st.st_ctim;
#endif
  stamp.modified_seconds = static_cast<int64_t>(modified.tv_sec);
  stamp.modified_nanoseconds = static_cast<int64_t>(modified.tv_nsec);
  stamp.changed_seconds = static_cast<int64_t>(changed.tv_sec);
  stamp.changed_nanoseconds = static_cast<int64_t>(changed.tv_nsec);
  return true;
}

}  // namespace platform
