/*
 * Ends a run early, either with a one-line report on standard error or with a bare exit code or
 * signal. Output files register hooks in a small fixed table, and the ways out here first run
 * those hooks, then flush the console, then put the terminal back. Fatal only turns an errno value
 * into the run's own error number and a reason, and FatalNumber does the reporting. Both the table
 * and the exiting flag are plain globals without a lock.
 */
#include "platform/error.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console.h"

namespace platform {
namespace {

struct FlushEntry {
  FlushHook hook;
  void* context;
};
constexpr int kMaxFlushes = 16;
FlushEntry g_flushes[kMaxFlushes];
int g_flush_count = 0;
void (*g_terminal_restore)() = nullptr;
// Set once and never cleared. A flush that fails during shutdown comes back here through Fatal,
// and the flag makes that nested call skip the flushing instead of recursing.
bool g_exiting = false;

// ENOENT means 3 when the directory part of the path is missing.
bool DirectoryPartMissing(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return false;
  // For "a/b" this tests "a"; for "/b" it keeps the slash and tests "/", since an empty name would
  // fail stat.
  std::string dir(path.substr(0, slash == 0 ? 1 : slash));
  struct stat st;
  return stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
}

std::string CaretForm(std::string_view text) {
  std::string shown;
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) {
      shown += '^';
      // Flipping bit 0x40 gives the caret letter: 27 becomes 91, "[", and 127 becomes 63, "?".
      shown += static_cast<char>(byte ^ 0x40);
    } else {
      shown += c;
    }
  }
  return shown;
}

void FlushEverything() {
  if (g_exiting) return;
  g_exiting = true;
  for (int i = 0; i < g_flush_count; ++i) g_flushes[i].hook(g_flushes[i].context);
  ConsoleFlush();
  if (g_terminal_restore) g_terminal_restore();
}

}  // namespace

int ErrorNumberFor(Failure failure, int err, std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return 3;
  switch (err) {
    case kNotRegularFile:
      return 5;
    case ENOENT:
      return DirectoryPartMissing(path) ? 3 : 2;
    case ENOTDIR:
      return 3;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ENOTEMPTY:
    case EBUSY:
    case ETXTBSY:
      return 5;
    case ENOMEM:
      return 203;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return 101;
    default:
      break;
  }
  // Reached only by errno values the switch left alone, so a read failing with EISDIR gives 5, not
  // 100.
  if (failure == Failure::kRead) return 100;
  if (failure == Failure::kWrite) return 101;
  // Passed through unchanged, a 3 would look like the missing directory reported above.
  if (err == 1 || err == 3 || err == 6) return 5;
  return err > 0 ? err : 5;
}

const char* ErrorText(int err) {
  if (err == kNotRegularFile) return "Not a regular file";
  return err != 0 ? std::strerror(err) : "short write";
}

void Fatal(Failure failure, int err, std::string_view operation, std::string_view path) {
  FatalNumber(ErrorNumberFor(failure, err, path), operation, path, ErrorText(err));
}

void FatalNumber(int number, std::string_view operation, std::string_view path,
                 std::string_view reason) {
  FlushEverything();
  // On a terminal the report shares the screen with the progress texts: it
  // starts a line of its own instead of following a counter.
  if (isatty(1) && isatty(2) && !ConsoleAtLineStart()) {
    ssize_t ignored = write(1, "\n", 1);
    (void)ignored;
  }
  std::string line = "Runtime error " + std::to_string(number) + " " + std::string(operation);
  // A file name may come from anyone: it must not drive the terminal.
  if (!path.empty()) line += " " + CaretForm(path);
  if (!reason.empty()) line += ": " + std::string(reason);
  line += "\n";
  ssize_t ignored = write(2, line.data(), line.size());
  (void)ignored;
  // _exit runs no destructors or atexit handlers, so whatever was not flushed by now is lost.
  _exit(number);
}

void Exit(int code) {
  FlushEverything();
  _exit(code);
}

void ExitBySignal(int signal_number) {
  FlushEverything();
  signal(signal_number, SIG_DFL);
  sigset_t unblock;
  sigemptyset(&unblock);
  // While blocked, the raised signal would stay pending and the run would not end by it.
  sigaddset(&unblock, signal_number);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);  // a signal that does not end a program
}

void RegisterFlush(FlushHook hook, void* context) {
  // Dropping a registration would lose that file's buffer on a fatal failure.
  if (g_flush_count == kMaxFlushes) {
    FatalNumber(203, "registering", "an output file", "too many open output files");
  }
  g_flushes[g_flush_count++] = {hook, context};
}

void UnregisterFlush(void* context) {
  for (int i = 0; i < g_flush_count; ++i) {
    if (g_flushes[i].context == context) {
      // The last entry fills the gap, so hooks need not run in the order they were registered.
      g_flushes[i] = g_flushes[--g_flush_count];
      return;
    }
  }
}

void SetTerminalRestore(void (*restore)()) { g_terminal_restore = restore; }

}  // namespace platform
