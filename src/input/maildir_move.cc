#include "input/maildir_move.h"

#include <cerrno>
#include <memory>

#include "platform/error.h"
#include "platform/file_system.h"

namespace input {
namespace {

// A copy on its way into cur/ is written into tmp/ under this prefix and
// the name it will have, so that a later run knows its own copies from the
// files of a mail program writing there too.
constexpr std::string_view kCopyPrefix = "tolva-move-";

constexpr size_t kBufferSize = 1 << 16;

std::string WithSlash(std::string_view dir) {
  std::string path(dir);
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

std::string_view BaseName(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The part of a name before its flags, without ",U=N": the same for a
// message in its mailbox and at the destination.
std::string_view UniquePart(std::string_view name) { return name.substr(0, name.find(':')); }

std::string UniqueKey(std::string_view name) {
  std::string key(UniquePart(ReportedName(name)));
  return key;
}

// Reads `fd` into `buffer` until it is full or the file ends.
int ReadFull(int fd, char* buffer, size_t size, size_t& got) {
  got = 0;
  while (got < size) {
    size_t n = 0;
    int err = platform::ReadSome(fd, buffer + got, size - got, n);
    if (err != 0) return err;
    if (n == 0) break;
    got += n;
  }
  return 0;
}

// Whether the files `a` and `b` hold the same bytes; false when either
// cannot be read.
bool SameContent(std::string_view a, std::string_view b) {
  int err = 0;
  int fa = platform::OpenForReading(a, err);
  if (fa < 0) return false;
  int fb = platform::OpenForReading(b, err);
  if (fb < 0) {
    platform::CloseFile(fa);
    return false;
  }
  std::unique_ptr<char[]> left(new char[kBufferSize]);
  std::unique_ptr<char[]> right(new char[kBufferSize]);
  bool same = true;
  for (;;) {
    size_t got_a = 0;
    size_t got_b = 0;
    if (ReadFull(fa, left.get(), kBufferSize, got_a) != 0 ||
        ReadFull(fb, right.get(), kBufferSize, got_b) != 0 || got_a != got_b ||
        std::string_view(left.get(), got_a) != std::string_view(right.get(), got_b)) {
      same = false;
      break;
    }
    if (got_a == 0) break;
  }
  platform::CloseFile(fa);
  platform::CloseFile(fb);
  return same;
}

MoveResult Failed(int err, std::string_view path) {
  MoveResult result;
  result.outcome = MoveOutcome::kFailed;
  result.err = err;
  result.path = path;
  return result;
}

MoveResult Outcome(MoveOutcome outcome) {
  MoveResult result;
  result.outcome = outcome;
  return result;
}

// A name at the destination is taken. The same bytes there mean this very
// message reached it before (a move cut short, or a second run): removing
// the original finishes the move. Anything else is another message.
MoveResult Settle(std::string_view message, const std::string& target) {
  if (!SameContent(message, target)) return Outcome(MoveOutcome::kNameTaken);
  int err = platform::DeleteFile(message);
  if (err != 0 && err != ENOENT) return Failed(err, message);
  return Outcome(MoveOutcome::kMoved);
}

bool Missing(std::string_view path) {
  int err = 0;
  return platform::KindOfPath(path, err) == platform::PathKind::kMissing && err == ENOENT;
}

// Writes the bytes of `from` into the new file `to` and syncs it.
int WriteSyncedCopy(std::string_view from, const std::string& to, std::string& failed) {
  int err = 0;
  failed.assign(from);
  int in = platform::OpenForReading(from, err);
  if (in < 0) return err;
  failed = to;
  // A copy left by a run that ended during it is replaced.
  err = platform::DeleteFile(to);
  int out = err == 0 || err == ENOENT ? platform::CreateForWriting(to, err) : -1;
  if (out < 0) {
    platform::CloseFile(in);
    return err;
  }
  std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  for (;;) {
    size_t got = 0;
    err = platform::ReadSome(in, buffer.get(), kBufferSize, got);
    if (err != 0) {
      failed.assign(from);
      break;
    }
    if (got == 0) break;
    err = platform::WriteAll(out, buffer.get(), got);
    if (err != 0) break;
  }
  if (err == 0) err = platform::SyncFile(out);
  platform::CloseFile(in);
  int closed = platform::CloseFile(out);
  return err != 0 ? err : closed;
}

}  // namespace

std::string ReportedName(std::string_view name) {
  size_t info = name.find(':');
  std::string_view unique = name.substr(0, info);
  std::string result;
  result.reserve(name.size() + 3);
  // ",U=" and its digits, up to the next "," or the end of the unique part.
  size_t at = 0;
  for (;;) {
    size_t mark = unique.find(",U=", at);
    size_t digits = mark == std::string_view::npos ? 0 : mark + 3;
    size_t end = digits;
    while (end < unique.size() && unique[end] >= '0' && unique[end] <= '9') ++end;
    if (mark == std::string_view::npos) {
      result.append(unique.substr(at));
      break;
    }
    if (end > digits && (end == unique.size() || unique[end] == ',')) {
      result.append(unique.substr(at, mark - at));
    } else {
      result.append(unique.substr(at, end - at));
    }
    at = end;
  }
  if (info == std::string_view::npos) {
    result += ":2,";
  } else {
    result.append(name.substr(info));
  }
  return result;
}

std::string MoveTargetProblem(std::string_view maildir, const std::vector<std::string>& mailboxes) {
  int err = 0;
  switch (platform::KindOfPath(maildir, err)) {
    case platform::PathKind::kMissing: {
      if (err != ENOENT) return platform::ErrorText(err);
      std::string_view trimmed = maildir;
      while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
      size_t slash = trimmed.rfind('/');
      if (slash == std::string_view::npos) return "";
      std::string parent(trimmed.substr(0, slash == 0 ? 1 : slash));
      if (!platform::IsDirectory(parent)) return "the directory it would be made in is missing";
      return "";
    }
    case platform::PathKind::kDirectory:
      break;
    default:
      return "not a directory";
  }
  if (!platform::IsDirectory(WithSlash(maildir) + "cur")) return "a directory without cur/";
  platform::FileStamp target;
  if (!platform::StampOf(maildir, target, err)) return platform::ErrorText(err);
  for (const std::string& mailbox : mailboxes) {
    platform::FileStamp source;
    if (platform::StampOf(mailbox, source, err) && source.device == target.device &&
        source.inode == target.inode) {
      return "the Maildir of a \"Mailbox: \" line";
    }
  }
  return "";
}

namespace {

int MakeDirectories(const std::string& base, std::string& failed) {
  for (const std::string& dir : {base, base + "cur", base + "new", base + "tmp"}) {
    if (platform::IsDirectory(dir)) continue;
    int err = platform::MakeDirectory(dir);
    if (err != 0 && !platform::IsDirectory(dir)) {
      failed = dir;
      return err;
    }
  }
  return 0;
}

}  // namespace

int MakeMaildir(std::string_view maildir, std::string& failed) {
  const std::string base = WithSlash(maildir);
  if (platform::IsDirectory(base)) return MakeDirectories(base, failed);
  int kind_err = 0;
  if (platform::KindOfPath(maildir, kind_err) != platform::PathKind::kMissing) {
    failed = base;
    return ENOTDIR;
  }
  // A new Maildir is made whole under another name and then renamed into
  // place: a run cut short in between never leaves a directory without
  // cur/, which the next run would refuse.
  std::string_view trimmed = maildir;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
  const std::string building = std::string(trimmed) + ".tolva-new";
  int err = MakeDirectories(building + "/", failed);
  if (err != 0) return err;
  err = platform::ReplaceFile(building, trimmed);
  if (err != 0 && !platform::IsDirectory(base + "cur")) {
    failed = base;
    return err;
  }
  return 0;
}

MoveResult MoveIntoMaildir(std::string_view message, std::string_view maildir) {
  const std::string target = WithSlash(maildir) + "cur/" + ReportedName(BaseName(message));
  int err = platform::RenameWithoutReplacing(message, target);
  if (err == 0) return Outcome(MoveOutcome::kMoved);
  if (err == EXDEV) return CopyIntoMaildir(message, maildir);
  if (Missing(message)) return Outcome(MoveOutcome::kGone);
  if (err == EEXIST) return Settle(message, target);
  return Failed(err, message);
}

MoveResult CopyIntoMaildir(std::string_view message, std::string_view maildir) {
  const std::string base = WithSlash(maildir);
  const std::string name = ReportedName(BaseName(message));
  const std::string target = base + "cur/" + name;
  std::string copy = base + "tmp/";
  copy += kCopyPrefix;
  copy += name;
  std::string failed;
  int err = WriteSyncedCopy(message, copy, failed);
  if (err != 0) {
    platform::DeleteFile(copy);
    if (failed == message && Missing(message)) return Outcome(MoveOutcome::kGone);
    return Failed(err, failed);
  }
  MoveResult result;
  err = platform::LinkFile(copy, target);
  if (err == EEXIST) {
    result = Settle(message, target);
    platform::DeleteFile(copy);
  } else if (err != 0) {
    platform::DeleteFile(copy);
    result = Failed(err, target);
  } else if ((err = platform::SyncDirectory(base + "cur")) != 0) {
    // The tmp/ link stays: the next run finds the copy in cur/ and removes
    // the original then.
    result = Failed(err, base + "cur");
  } else {
    err = platform::DeleteFile(message);
    result = err == 0 || err == ENOENT ? Outcome(MoveOutcome::kMoved) : Failed(err, message);
    // Only once the original is gone: until then the link tells.
    if (err == 0 || err == ENOENT) platform::DeleteFile(copy);
  }
  result.copied = true;
  return result;
}

RecoveryResult FinishInterruptedMoves(std::string_view maildir,
                                      const std::vector<std::string>& mailboxes) {
  RecoveryResult result;
  const std::string tmp = WithSlash(maildir) + "tmp/";
  for (const std::string& entry : platform::ListFiles(tmp)) {
    if (!entry.starts_with(kCopyPrefix)) continue;
    const std::string copy = tmp + entry;
    int err = 0;
    // Two links: the copy has its name in cur/ (perhaps renamed there by a
    // sync since), so its original is a duplicate.
    if (platform::LinkCount(copy, err) >= 2) {
      const std::string key = UniqueKey(std::string_view(entry).substr(kCopyPrefix.size()));
      for (const std::string& mailbox : mailboxes) {
        for (const char* sub : {"new/", "cur/"}) {
          const std::string dir = WithSlash(mailbox) + sub;
          for (const std::string& name : platform::ListFiles(dir)) {
            if (UniqueKey(name) != key || !SameContent(dir + name, copy)) continue;
            err = platform::DeleteFile(dir + name);
            if (err != 0 && err != ENOENT) {
              result.err = err;
              result.path = dir + name;
              return result;
            }
            ++result.finished;
          }
        }
      }
    }
    err = platform::DeleteFile(copy);
    if (err != 0 && err != ENOENT) {
      result.err = err;
      result.path = copy;
      return result;
    }
  }
  return result;
}

}  // namespace input
