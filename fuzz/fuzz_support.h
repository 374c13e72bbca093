// Shared by the fuzz targets: a scratch directory to work in and a way to
// hand the input over as a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzsupport {

// Makes a scratch directory under $TMPDIR (or /tmp), removed with everything
// in it when the process exits. Standard output goes to /dev/null, so console
// text of the program does not drown the fuzzer's own report (which goes to
// standard error). The current directory stays: the fuzzer reads and writes
// its corpus by the names it was given.
void MakeScratchDir();

// The absolute name of `name` in the scratch directory.
std::string ScratchPath(const char* name);

// While one of these lives, the scratch directory is the current directory
// (for files the program looks for there, such as BADNAME).
struct InScratchDir {
  InScratchDir();
  ~InScratchDir();
  int previous;
};

// Replaces the file `path` with these bytes.
void WriteFile(const std::string& path, const uint8_t* data, size_t size);

// A file kept in memory and reached as ScratchPath(name) through a symbolic
// link, so that handing over an input costs no disk work (on a file system
// that discards freed blocks, truncating a disk file per input is slow).
struct MemoryFile {
  int fd = -1;
  std::string path;
};
MemoryFile MakeMemoryFile(const char* name);
// Replaces the content of the file.
void Fill(const MemoryFile& file, const uint8_t* data, size_t size);

// Stops the process at once with a message on standard error: an invariant
// the program must keep was broken. The fuzzer reports it as a crash.
[[noreturn]] void Broken(const std::string& what);

}  // namespace fuzzsupport

#define FUZZ_CHECK(condition, what)                                              \
  do {                                                                           \
    if (!(condition)) ::fuzzsupport::Broken(std::string(#condition) + ": " + (what)); \
  } while (0)
