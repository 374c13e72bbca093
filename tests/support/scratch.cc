/*
 * Gives tests a private directory, small file helpers and a way to run the program to its end. A
 * run forks the child with pipes on its standard streams, then serves all three from one poll loop
 * until both outputs close, and only then collects the exit status. Variables that would make
 * results depend on the host's clock or zone are replaced or dropped. Setup failures in the parent
 * throw; in the child they become exit codes 126 and 127.
 */
#include "support/scratch.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "support/unprivileged.h"

namespace testsupport {
namespace {

// Deletes depth first, since rmdir takes only empty directories. lstat sees a symbolic link as
// itself, so the link is unlinked and its target left alone.
void RemoveTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    // A test may have taken away the rights needed to list or empty the directory.
    chmod(path.c_str(), 0700);
    if (DIR* d = opendir(path.c_str())) {
      while (struct dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        RemoveTree(path + "/" + name);
      }
      closedir(d);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

}  // namespace

ScratchDir::ScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/tolva-test-XXXXXX";
  // mkdtemp writes the chosen name over the X characters, so it needs a writable, terminated
  // buffer.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

ScratchDir::~ScratchDir() { RemoveTree(path_); }

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out << content;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file yields a text instead of an exception, so a failed comparison shows the path.
  if (!in) return "<missing " + path + ">";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  // lstat makes a dangling symbolic link count as existing.
  return lstat(path.c_str(), &st) == 0;
}

void MakeDir(const std::string& path) { mkdir(path.c_str(), 0777); }

// Gives an empty list for a directory that cannot be opened, the same as for an empty one.
std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (struct dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  // readdir promises no order, so sorting is what lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

// Ends every line, the last included: {"a", "b"} gives "a\r\nb\r\n", and an empty list gives "".
std::string CrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string CrLf(const std::vector<std::string>& lines, const std::vector<std::string>& more) {
  return CrLf(lines) + CrLf(more);
}

std::string TolvaBinary() { return TOLVA_BINARY; }

// Blocks until the child has closed both outputs and ended; there is no time limit. The exit code
// is the child's own, or 128 + the signal that ended it, so 139 for signal 11.
RunResult RunTolva(const std::string& dir, const RunOptions& options) {
  std::signal(SIGPIPE, SIG_IGN);
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::string program = options.program.empty() ? TolvaBinary() : options.program;
  // The build tree may lie below a directory only its owner can enter (a
  // checkout in root's home, a private temporary directory): an unprivileged
  // run gets its own copy of the program in a directory anyone can enter.
  std::unique_ptr<ScratchDir> program_dir;
  // The copy's directory lives until this function returns, thus longer than the child that runs
  // from it.
  if (options.unprivileged && geteuid() == 0) {
    program_dir = std::make_unique<ScratchDir>();
    // mkdtemp creates the directory with mode 0700, which would keep other users out.
    chmod(program_dir->path().c_str(), 0755);
    std::string copy = *program_dir / "tolva";
    std::filesystem::copy_file(program, copy);
    chmod(copy.c_str(), 0755);
    program = copy;
  }
  std::vector<std::string> env_strings;
  bool clock_given = false;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (entry.rfind("TZ=", 0) == 0 || entry.rfind("TOLVA_TEST_CLOCK=", 0) == 0) continue;
    env_strings.push_back(entry);
  }
  for (const std::string& entry : options.env) {
    // A clock from the caller replaces the default one. TZ likewise reaches the child only through
    // these options.
    if (entry.rfind("TOLVA_TEST_CLOCK=", 0) == 0) clock_given = true;
    env_strings.push_back(entry);
  }
  if (!clock_given) env_strings.push_back("TOLVA_TEST_CLOCK=1996-12-10 14:03:07.00");

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
      close(fd);
    // Comes before chdir, so that entering `dir` is already subject to the reduced rights.
    if (options.unprivileged) DropPrivileges();
    if (chdir(dir.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  // A blocking write of a large input could deadlock: the parent stuck on a full input pipe, the
  // child on a full output pipe that nobody reads.
  fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);

  RunResult result;
  size_t written = 0;
  int in_fd = in_pipe[1];
  if (options.input.empty()) {
    // The child sees the end of its input at once.
    close(in_fd);
    in_fd = -1;
  }
  bool out_open = true, err_open = true;
  char buffer[65536];
  while (out_open || err_open) {
    struct pollfd fds[3];
    int n = 0;
    // The array holds only open descriptors, so positions shift between rounds; -1 marks a stream
    // that is not polled.
    int out_index = -1, err_index = -1, in_index = -1;
    if (out_open) {
      fds[n] = {out_pipe[0], POLLIN, 0};
      out_index = n++;
    }
    if (err_open) {
      fds[n] = {err_pipe[0], POLLIN, 0};
      err_index = n++;
    }
    if (in_fd >= 0) {
      fds[n] = {in_fd, POLLOUT, 0};
      in_index = n++;
    }
    if (poll(fds, static_cast<nfds_t>(n), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (in_index >= 0 && (fds[in_index].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t w = write(in_fd, options.input.data() + written, options.input.size() - written);
      if (w > 0) written += static_cast<size_t>(w);
      // A write error means that the child no longer reads, which is no failure of the run; the
      // rest of the input is dropped.
      if (w < 0 || written == options.input.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
    auto drain = [&](int index, int fd, bool& open, std::string& into) {
      // A hang-up can arrive with data still in the pipe, so the stream counts as closed only when
      // read returns nothing more.
      if (index < 0 || !(fds[index].revents & (POLLIN | POLLHUP | POLLERR))) return;
      ssize_t r = read(fd, buffer, sizeof buffer);
      if (r > 0) {
        into.append(buffer, static_cast<size_t>(r));
      } else {
        open = false;
      }
    };
    size_t seen = result.out.size();
    drain(out_index, out_pipe[0], out_open, result.out);
    // The callback gets the whole output so far, not just the new piece, and runs only when there
    // is more of it. While it works the child may be waiting for input, so it can change files in
    // mid-run.
    if (options.on_output && result.out.size() > seen) options.on_output(result.out);
    drain(err_index, err_pipe[0], err_open, result.err);
  }
  // Still open if the child closed its outputs before taking all the input.
  if (in_fd >= 0) close(in_fd);
  close(out_pipe[0]);
  close(err_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.exit_code = 128 + WTERMSIG(status);
  return result;
}

}  // namespace testsupport
