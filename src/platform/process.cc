#include "platform/process.h"

#include <fcntl.h>
#include <glob.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "platform/console.h"
#include "platform/error.h"
#include "platform/file_system.h"
#include "platform/interrupt.h"

namespace platform {
namespace {

bool HasWildcard(std::string_view word) {
  return word.find_first_of("*?[") != std::string_view::npos;
}

void AddExpanded(const ProgramArgument& argument, std::vector<std::string>& into) {
  glob_t found;
  // The pattern is not handed back on no match: it holds the quoting.
  if (glob(argument.pattern.c_str(), 0, nullptr, &found) == 0) {
    for (size_t i = 0; i < found.gl_pathc; ++i) into.emplace_back(found.gl_pathv[i]);
  } else {
    into.push_back(argument.text);
  }
  globfree(&found);
}

// The file to execute for `program`, or an errno value.
int LocateProgram(std::string_view program, std::string& path) {
  // A NUL byte would cut the name short and start another program.
  if (program.empty() || program.find('\0') != std::string_view::npos) return ENOENT;
  if (program.find('/') != std::string_view::npos) {
    path.assign(program);
    return 0;
  }
  const char* search = std::getenv("PATH");
  std::string_view dirs = search != nullptr ? search : "/usr/bin:/bin";
  bool refused = false;
  for (;;) {
    size_t colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    std::string candidate(dir.empty() ? std::string_view(".") : dir);
    candidate += '/';
    candidate += program;
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      if (access(candidate.c_str(), X_OK) == 0) {
        path = candidate;
        return 0;
      }
      refused = true;
    }
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return refused ? EACCES : ENOENT;
}

int StartNumber(int err, std::string_view path) {
  return ErrorNumberFor(Failure::kOpen, err, path);
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `text` begins with the word `word` (given in lower case), any
// letter case.
bool BeginsWithWord(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (LowerAscii(text[i]) != word[i]) return false;
  }
  return text.size() == word.size() || !std::isalpha(static_cast<unsigned char>(text[word.size()]));
}

std::string_view TrimmedLine(std::string_view line) {
  size_t start = line.find_first_not_of(" \t\r");
  if (start == std::string_view::npos) return {};
  size_t end = line.find_last_not_of(" \t\r");
  return line.substr(start, end - start + 1);
}

// A line that says why a program failed: more than "NAME:" prefixes (mail
// programs start their lines with their name, "msmtp: "), and neither a
// warning nor usage text, which a program may write before the reason.
bool SaysWhy(std::string_view line) {
  for (;;) {
    if (BeginsWithWord(line, "warning") || BeginsWithWord(line, "usage")) return false;
    size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos) break;
    // A blank inside is a sentence, a non-blank after the colon an address
    // or a time: no prefix.
    if (line.substr(0, colon).find_first_of(" \t") != std::string_view::npos) break;
    if (colon + 1 < line.size() && line[colon + 1] != ' ' && line[colon + 1] != '\t') break;
    line = TrimmedLine(line.substr(colon + 1));
  }
  return !line.empty();
}

// Follows what a program writes on standard error, keeping its first line
// that says why and its last line: memory stays bounded whatever it writes.
struct ErrorLines {
  std::string current;
  std::string first;
  std::string last;
  bool found_first = false;
  bool last_is_first = false;

  void EndLine() {
    std::string_view line = TrimmedLine(current);
    if (!line.empty()) {
      last.assign(line);
      last_is_first = !found_first && SaysWhy(line);
      if (last_is_first) {
        first = last;
        found_first = true;
      }
    }
    current.clear();
  }
  void Take(const char* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      if (data[i] == '\n') {
        EndLine();
      } else if (current.size() < kErrorLineLength) {
        current += data[i];
      }
    }
  }
  std::string Text() const {
    if (!found_first) return last;
    if (last_is_first) return first;
    return first + " ... " + last;
  }
};

int64_t MonotonicMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A program followed while it runs: its limits and what is learnt of it.
struct Following {
  const CommandLimits& limits;
  CommandEnd& end;
};

// Ends the process group `group` of a program that is still running:
// SIGTERM first (SIGCONT too, or a stopped program would not see it), then
// SIGKILL when the grace time has passed or a second interrupt came.
struct Ending {
  pid_t group;
  int64_t kill_at = -1;  // -1: not being ended
  bool killed = false;

  void Begin(int64_t now, int64_t grace_ms) {
    if (kill_at >= 0) return;
    kill(-group, SIGTERM);
    kill(-group, SIGCONT);
    kill_at = now + grace_ms;
  }
  void Check(int64_t now) {
    if (kill_at < 0 || killed) return;
    if (now >= kill_at || InterruptCount() > 1) {
      kill(-group, SIGKILL);
      killed = true;
    }
  }
};

// Follows the program `pid` (leader of its own process group) until it has
// ended: reads its standard error from `fd` as it comes (a program that
// writes much never waits on a full pipe), and ends it past its time or on
// an interrupt. Once the program has ended, what it left in the pipe is read
// and no more: a child it left running (a mail system's background
// delivery) may hold the pipe open for long. Sets `status`.
void FollowCommand(int fd, pid_t pid, Following& follow, int& status) {
  ErrorLines lines;
  Ending ending{pid};
  const int64_t start = MonotonicMs();
  const int64_t timeout = follow.limits.timeout_ms;
  bool ended = false;
  bool pipe_open = true;
  // After the pipe has ended, the program is looked for at growing intervals:
  // its end follows the pipe's at once as a rule.
  int idle_wait_ms = 1;
  char buffer[4096];
  for (;;) {
    if (!ended) {
      pid_t done = waitpid(pid, &status, WNOHANG);
      ended = done == pid || (done < 0 && errno != EINTR);
    }
    if (ended && !pipe_open) break;
    int wait_ms = 0;
    if (!ended) {
      const int64_t now = MonotonicMs();
      if (PendingInterrupt() != 0 && follow.end.interrupt == 0 && !follow.end.timed_out) {
        follow.end.interrupt = PendingInterrupt();
        ending.Begin(now, follow.limits.grace_ms);
      }
      if (timeout > 0 && now - start >= timeout && ending.kill_at < 0) {
        follow.end.timed_out = true;
        ending.Begin(now, follow.limits.grace_ms);
      }
      ending.Check(now);
      int64_t next = pipe_open ? 100 : idle_wait_ms;
      if (!pipe_open) idle_wait_ms = idle_wait_ms < 64 ? idle_wait_ms * 2 : 100;
      if (timeout > 0 && ending.kill_at < 0) next = std::min(next, start + timeout - now);
      if (ending.kill_at >= 0 && !ending.killed) next = std::min(next, ending.kill_at - now);
      wait_ms = static_cast<int>(std::max<int64_t>(next, 0));
    }
    struct pollfd ready[2] = {{pipe_open ? fd : -1, POLLIN, 0},
                              {InterruptWakeDescriptor(), POLLIN, 0}};
    int events = poll(ready, 2, wait_ms);
    if (events < 0 && errno == EINTR) continue;
    if (events <= 0) {
      if (ended) break;  // the program is gone and the pipe is empty
      if (events < 0) pipe_open = false;
      continue;
    }
    if (ready[1].revents != 0) DrainInterruptWake();
    if (pipe_open && ready[0].revents != 0) {
      ssize_t got = read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        pipe_open = false;
      } else {
        lines.Take(buffer, static_cast<size_t>(got));
      }
    } else if (ended) {
      break;
    }
  }
  // A program being ended may go before the rest of its group has: what it
  // started must not outlive it, holding the run's output or its terminal.
  if (ending.kill_at >= 0 && !ending.killed) kill(-ending.group, SIGKILL);
  lines.EndLine();
  follow.end.error_line = lines.Text();
}

// Runs `path` with `argv`, standard input from `input_fd` when that is not
// -1, and waits for it. With `follow`, it runs in a process group of its
// own, and its standard error goes to a pipe that FollowCommand reads.
// Returns 0 with its wait status, or the errno value of a failed start.
int StartAndWait(const std::string& path, std::vector<char*>& argv, int input_fd, int& status,
                 Following* follow = nullptr) {
  int errors[2] = {-1, -1};
  if (follow != nullptr) {
    if (pipe(errors) != 0) return errno;
    fcntl(errors[0], F_SETFD, FD_CLOEXEC);
    fcntl(errors[1], F_SETFD, FD_CLOEXEC);
  }
  auto close_errors = [&errors] {
    for (int& fd : errors) {
      if (fd >= 0) close(fd);
      fd = -1;
    }
  };
  // The child reports a failed exec through this pipe; a successful exec
  // closes it.
  int report[2];
  if (pipe(report) != 0) {
    int err = errno;
    close_errors();
    return err;
  }
  fcntl(report[0], F_SETFD, FD_CLOEXEC);
  fcntl(report[1], F_SETFD, FD_CLOEXEC);
  ConsoleFlush();  // our lines come before the program's own output
  pid_t pid = fork();
  if (pid < 0) {
    int err = errno;
    close(report[0]);
    close(report[1]);
    close_errors();
    return err;
  }
  if (pid == 0) {
    close(report[0]);
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);  // ignored by the run itself only
    // A group of its own: ending it reaches every process it started, and
    // the run's own end never takes it along unasked.
    bool ready = follow == nullptr || setpgid(0, 0) == 0;
    // The input must stay open across the exec: dup2 clears close-on-exec,
    // except when the file already is descriptor 0.
    if (ready && input_fd == 0) {
      ready = fcntl(0, F_SETFD, 0) == 0;
    } else if (ready && input_fd > 0) {
      ready = dup2(input_fd, 0) == 0;
    }
    // dup2 leaves the new descriptor open across the exec, except when the
    // pipe already is descriptor 2.
    if (ready && errors[1] == 2) {
      ready = fcntl(2, F_SETFD, 0) == 0;
    } else if (ready && errors[1] >= 0) {
      ready = dup2(errors[1], 2) == 2;
    }
    if (ready) execv(path.c_str(), argv.data());
    int failure = errno;
    ssize_t ignored = write(report[1], &failure, sizeof failure);
    (void)ignored;
    _exit(127);
  }
  close(report[1]);
  int failure = 0;
  ssize_t got;
  do {
    got = read(report[0], &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  status = 0;
  if (follow != nullptr) {
    // Our end of the writing side closed: the pipe ends when the program's does.
    close(errors[1]);
    errors[1] = -1;
    FollowCommand(errors[0], pid, *follow, status);
    close_errors();
  } else {
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  return got == static_cast<ssize_t>(sizeof failure) ? failure : 0;
}

}  // namespace

std::vector<std::string> SplitArguments(std::string_view arguments) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < arguments.size()) {
    if (arguments[at] == ' ') {
      ++at;
      continue;
    }
    size_t end = arguments.find(' ', at);
    if (end == std::string_view::npos) end = arguments.size();
    words.emplace_back(arguments.substr(at, end - at));
    at = end;
  }
  return words;
}

std::string GlobLiteral(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size());
  for (char c : text) {
    if (c == '\\' || c == '*' || c == '?' || c == '[' || c == ']') quoted += '\\';
    quoted += c;
  }
  return quoted;
}

int RunProgram(std::string_view program, std::string_view arguments, int& exit_status) {
  std::vector<ProgramArgument> list;
  for (std::string& word : SplitArguments(arguments)) {
    // No quoting exists here, so a backslash is an ordinary character.
    std::string pattern;
    if (HasWildcard(word)) {
      for (char c : word) {
        if (c == '\\') pattern += '\\';
        pattern += c;
      }
    }
    list.push_back({std::move(word), std::move(pattern)});
  }
  return RunProgram(program, list, exit_status);
}

int RunProgram(std::string_view program, const std::vector<ProgramArgument>& arguments,
               int& exit_status) {
  exit_status = 0;
  std::string path;
  int err = LocateProgram(program, path);
  if (err != 0) return StartNumber(err, program);

  std::vector<std::string> words;
  words.emplace_back(program);
  for (const ProgramArgument& argument : arguments) {
    if (argument.pattern.empty()) {
      words.push_back(argument.text);
    } else {
      AddExpanded(argument, words);
    }
  }
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int status = 0;
  err = StartAndWait(path, argv, -1, status);
  if (err != 0) return StartNumber(err, path);
  if (WIFEXITED(status)) exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) exit_status = 128 + WTERMSIG(status);
  return 0;
}

CommandEnd RunCommandWithInput(std::string_view command, std::string_view input_path,
                               const CommandLimits& limits) {
  CommandEnd end;
  std::vector<std::string> words = SplitArguments(command);
  std::string path;
  end.start_error = LocateProgram(words.empty() ? std::string_view() : words[0], path);
  if (end.start_error != 0) return end;
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int input_fd = OpenForReading(input_path, end.start_error);
  if (input_fd < 0) {
    end.input_failed = true;
    return end;
  }
  int status = 0;
  Following follow{limits, end};
  end.start_error = StartAndWait(path, argv, input_fd, status, &follow);
  CloseFile(input_fd);
  if (end.start_error != 0) return end;
  if (WIFEXITED(status)) end.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) {
    end.signaled = true;
    end.status = WTERMSIG(status);
  }
  return end;
}

}  // namespace platform
