/*
 * Gives a fuzz target a private directory and files to hand its input over in, and ends the
 * process with abort() when a step it depends on fails. MakeScratchDir has to run first, since it
 * sets g_scratch, from which ScratchPath, InScratchDir and MakeMemoryFile build their paths. A
 * target then makes a memory file once and calls Fill for each input.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzsupport {
namespace {

std::string g_scratch;

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

void RemoveScratch() {
  if (g_scratch.empty()) return;
  // Leaves the directory before deleting it. FTW_DEPTH visits entries before their directory, so
  // remove() finds each directory empty; FTW_PHYS removes symbolic links themselves instead of
  // following them.
  if (chdir("/") == 0) nftw(g_scratch.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace

void MakeScratchDir() {
  if (!g_scratch.empty()) return;
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tolva-fuzz-XXXXXX";
  // mkdtemp writes the chosen name over the X's in place, so pattern holds the real path
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("tolva fuzz: scratch directory");
    std::abort();
  }
  g_scratch = pattern;
  std::atexit(RemoveScratch);
  int null_out = open("/dev/null", O_WRONLY);
  if (null_out >= 0) {
    dup2(null_out, 1);
    close(null_out);
  }
}

std::string ScratchPath(const char* name) { return g_scratch + "/" + name; }

// Keeps the old directory as a descriptor, so the destructor can return to it without knowing its
// name.
InScratchDir::InScratchDir() : previous(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (previous < 0 || chdir(g_scratch.c_str()) != 0) {
    std::perror("tolva fuzz: entering the scratch directory");
    std::abort();
  }
}

InScratchDir::~InScratchDir() {
  if (fchdir(previous) != 0) {
    std::perror("tolva fuzz: leaving the scratch directory");
    std::abort();
  }
  close(previous);
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  const char* name = path.c_str();
  int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::perror(name);
    std::abort();
  }
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n <= 0) {
      std::perror(name);
      std::abort();
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  close(fd);
}

MemoryFile MakeMemoryFile(const char* name) {
  MemoryFile file;
  file.fd = memfd_create(name, 0);
  file.path = ScratchPath(name);
  // Opening the link leads to the memory file through this process's descriptor, so file.fd has to
  // stay open as long as the path is used.
  std::string target = "/proc/self/fd/" + std::to_string(file.fd);
  if (file.fd < 0 || symlink(target.c_str(), file.path.c_str()) != 0) {
    std::perror("tolva fuzz: memory file");
    std::abort();
  }
  return file;
}

void Fill(const MemoryFile& file, const uint8_t* data, size_t size) {
  // Emptied first, so that a shorter input leaves no tail of the one before it.
  if (ftruncate(file.fd, 0) != 0) {
    std::perror("tolva fuzz: ftruncate");
    std::abort();
  }
  size_t done = 0;
  while (done < size) {
    ssize_t n = pwrite(file.fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) {
      std::perror("tolva fuzz: pwrite");
      std::abort();
    }
    done += static_cast<size_t>(n);
  }
}

void Broken(const std::string& what) {
  std::fprintf(stderr, "broken invariant: %s\n", what.c_str());
  std::abort();
}

}  // namespace fuzzsupport
