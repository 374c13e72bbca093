// Files and directories of the host. Failures are returned as errno values
// (0 for success); callers decide whether a failure ends the run.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Opening. Each returns a descriptor, or -1 with `err` set. A path holding a
// NUL byte names no file (ENOENT).
int OpenForReading(std::string_view path, int& err);
// Without waiting, and only a regular file: anything else (a FIFO, a device)
// gives kNotRegularFile, a directory EISDIR.
int OpenRegularForReading(std::string_view path, int& err);
// The same, with the file's size as it was opened (from the same check).
int OpenRegularForReading(std::string_view path, int& err, int64_t& size);
int CreateForWriting(std::string_view path, int& err);  // truncates
// As CreateForWriting, but a symbolic link at the name is replaced by the new
// file instead of being followed.
int CreateReplacing(std::string_view path, int& err);
// Creates a file that must not exist yet, never through a link and without
// waiting on a FIFO: a regular file at the name (left by a run that ended
// while writing it) is replaced; anything else there gives EEXIST.
int CreateExclusive(std::string_view path, int& err);
// Creates the file when missing; an existing one is kept and written at its end.
int CreateOrExtend(std::string_view path, int& err);
int OpenForUpdate(std::string_view path, int& err);  // read and write, no create
// Every later write of `fd` goes to the file's end as it is then, so that
// two processes writing the same file do not overwrite each other.
int AppendFromNowOn(int fd);

// Each returns 0 or an errno value.
int ReadSome(int fd, char* buffer, size_t size, size_t& got);
int ReadAt(int fd, char* buffer, size_t size, int64_t offset, size_t& got);
int WriteAll(int fd, const char* data, size_t size);
int CloseFile(int fd);
int FileSize(int fd, int64_t& size);
int SeekTo(int fd, int64_t offset);
int TruncateTo(int fd, int64_t size);
int DeleteFile(std::string_view path);
int MakeDirectory(std::string_view path);
int RemoveDirectory(std::string_view path);

// Moves the file `from` to `dir` + "/" + `name`, making `dir` when it is
// missing. An existing file of that name is never replaced: the result is
// then EEXIST and `from` stays. Returns 0 or an errno value (ENOENT when a
// part holds a NUL byte).
int MoveIntoDirectory(std::string_view from, std::string_view dir, std::string_view name);

// Renames `from` to `to` (a file's whole path) when both lie on one file
// system, never replacing a file at `to` (EEXIST then, `from` stays). EXDEV
// when they lie on two: the caller copies. Returns 0 or an errno value.
int RenameWithoutReplacing(std::string_view from, std::string_view to);
// A second name `to` for the file `from`; EEXIST when `to` exists.
int LinkFile(std::string_view from, std::string_view to);
// How many names the file `path` has (0 with `err` set when it cannot be
// examined).
uint64_t LinkCount(std::string_view path, int& err);
// Writes what the system holds of `fd`, or of the directory `path` (its
// names), to the disk. Each returns 0 or an errno value.
int SyncFile(int fd);
int SyncDirectory(std::string_view path);

// Tests install a hook that is called before every change to the file
// system (a write, a name made, moved or removed, a sync), so that they can
// end the process at any such point; nullptr removes it.
void SetChangeHookForTests(void (*hook)());
// Renames `from` to `to`, replacing a file of that name in one step: a
// reader sees the old file or the new one, never a part. 0 or an errno value.
int ReplaceFile(std::string_view from, std::string_view to);

// A stat of `path`: 0 with `regular` telling whether it is a regular file (a
// link to one counts), or an errno value.
int ExamineFile(std::string_view path, bool& regular);

// Opens `path` for an advisory lock, creating it when missing (read-only when
// it cannot be written). Returns a descriptor, or -1 with `err` set. Closing
// the descriptor releases the lock.
int OpenLockFile(std::string_view path, int& err);
// Takes the exclusive lock without waiting: 0, EWOULDBLOCK when another
// process holds it, or an errno value.
int TryLockExclusive(int fd);
// Waits for the exclusive lock: 0 or an errno value.
int LockExclusive(int fd);
// Waits at most `wait_ms` milliseconds (0: tries once): 0, EWOULDBLOCK when
// another process still holds it, or an errno value.
int LockExclusiveWithin(int fd, long wait_ms);

// True when `path` names a directory (a stat; the current directory is
// never changed).
bool IsDirectory(std::string_view path);

// What a path names, a symbolic link followed.
enum class PathKind : uint8_t { kMissing, kRegular, kDirectory, kOther };
// kMissing, with `err` set, when the path cannot be examined.
PathKind KindOfPath(std::string_view path, int& err);

// True when `path` can be opened for reading and writing.
bool CanOpenForUpdate(std::string_view path);

// True when `path` is a regular file (a link to one counts) that can be
// opened for reading.
bool CanOpenForReading(std::string_view path);

// The regular, non-hidden files of `dir` ("" is the current directory), by
// name in byte order. A directory that cannot be read gives no names; a path
// holding a NUL byte ends the run.
std::vector<std::string> ListFiles(std::string_view dir);

// A file grown past the process's file-size limit then fails its write (a
// full disk, runtime error 101) instead of the signal killing the run, so
// that the other open files still keep what was written to them.
void ReportFileSizeLimitAsFailure();

// The resolved path of the running program; `argv0` made absolute where the
// host cannot tell.
void RememberArgv0(const char* argv0);
std::string ProgramPath();

// `path` made absolute against the current directory.
std::string AbsolutePath(std::string_view path);

// The user's home directory ($HOME), ending with one "/"; empty when it is
// unset or not absolute.
std::string HomeDirectory();

// Identity of a file for noticing that it changed; false when it cannot be
// examined (err set).
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modified_seconds = 0;
  int64_t modified_nanoseconds = 0;
  // The change time notices a changed permission too.
  int64_t changed_seconds = 0;
  int64_t changed_nanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};
bool StampOf(std::string_view path, FileStamp& stamp, int& err);

}  // namespace platform
