// Runs one command and prints its wall-clock seconds, its peak resident
// memory and its processor seconds:
//
//   measure [--cwd DIR] -- COMMAND [ARG...]
//
// prints "SECONDS RSS_KIB CPU_SECONDS". Standard input is /dev/null and
// standard output goes to /dev/null. This helper stays small, because the
// peak memory a child reports includes what it held before its exec.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

double Seconds(const timespec& t) { return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9; }
double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

int Usage() {
  std::fputs("usage: measure [--cwd DIR] -- COMMAND [ARG...]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* dir = nullptr;
  int i = 1;
  while (i < argc && std::strcmp(argv[i], "--") != 0) {
    if (std::strcmp(argv[i], "--cwd") == 0 && i + 1 < argc) {
      dir = argv[i + 1];
      i += 2;
    } else {
      return Usage();
    }
  }
  if (i + 1 >= argc) return Usage();
  char** command = argv + i + 1;

  timespec start, stop;
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("measure: fork");
    return 1;
  }
  if (pid == 0) {
    int null_in = open("/dev/null", O_RDONLY);
    int null_out = open("/dev/null", O_WRONLY);
    if (null_in < 0 || null_out < 0 || dup2(null_in, 0) < 0 || dup2(null_out, 1) < 0 ||
        (dir != nullptr && chdir(dir) != 0)) {
      std::perror("measure: setting up the child");
      _exit(127);
    }
    execvp(command[0], command);
    std::perror(command[0]);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) < 0) {
    std::perror("measure: wait4");
    return 1;
  }
  clock_gettime(CLOCK_MONOTONIC, &stop);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "measure: %s ended with status %d\n", command[0],
                 WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 1;
  }
  // ru_maxrss is in KiB on Linux.
  std::printf("%.6f %ld %.6f\n", Seconds(stop) - Seconds(start), usage.ru_maxrss,
              Seconds(usage.ru_utime) + Seconds(usage.ru_stime));
  return 0;
}
