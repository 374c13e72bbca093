#include "platform/process.h"

#include <fcntl.h>
#include <glob.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/console.h"
#include "platform/error.h"
#include "platform/file_system.h"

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

// Follows what a program writes on standard error, keeping only the last
// line that holds more than blanks: memory stays bounded whatever it writes.
struct LastLine {
  std::string current;
  std::string last;

  void EndLine() {
    size_t start = current.find_first_not_of(" \t\r");
    if (start != std::string::npos) {
      size_t end = current.find_last_not_of(" \t\r");
      last.assign(current, start, end - start + 1);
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
};

// Reads the program's standard error from `fd` into `error_line` until the
// pipe ends, or until the program has ended and what it left in the pipe is
// read: a child it left running (a mail system's background delivery) may
// hold the pipe open for long. Reading as it comes keeps a program that
// writes much from waiting on a full pipe. True with `status` set when the
// program's end was already taken.
bool ReadErrorLine(int fd, pid_t pid, std::string& error_line, int& status) {
  LastLine lines;
  char buffer[4096];
  bool ended = false;
  for (;;) {
    struct pollfd ready = {fd, POLLIN, 0};
    int events = poll(&ready, 1, ended ? 0 : 100);
    if (events < 0 && errno == EINTR) continue;
    if (events == 0) {
      if (ended) break;  // the program is gone and the pipe is empty
      pid_t done = waitpid(pid, &status, WNOHANG);
      ended = done == pid || (done < 0 && errno != EINTR);
      continue;
    }
    ssize_t got = events < 0 ? -1 : read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    lines.Take(buffer, static_cast<size_t>(got));
  }
  lines.EndLine();
  error_line = lines.last;
  return ended;
}

// Runs `path` with `argv`, standard input from `input_fd` when that is not
// -1, and waits for it. With `error_line`, its standard error goes to a pipe
// whose last line is kept there. Returns 0 with its wait status, or the
// errno value of a failed start.
int StartAndWait(const std::string& path, std::vector<char*>& argv, int input_fd, int& status,
                 std::string* error_line = nullptr) {
  int errors[2] = {-1, -1};
  if (error_line != nullptr) {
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
    // The input must stay open across the exec: dup2 clears close-on-exec,
    // except when the file already is descriptor 0.
    bool ready = true;
    if (input_fd == 0) {
      ready = fcntl(0, F_SETFD, 0) == 0;
    } else if (input_fd > 0) {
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
  bool ended = false;
  if (errors[1] >= 0) {
    // Our end of the writing side closed: the pipe ends when the program's does.
    close(errors[1]);
    errors[1] = -1;
    ended = ReadErrorLine(errors[0], pid, *error_line, status);
    close_errors();
  }
  while (!ended && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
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

CommandEnd RunCommandWithInput(std::string_view command, std::string_view input_path) {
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
  end.start_error = StartAndWait(path, argv, input_fd, status, &end.error_line);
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
