/*
 * Makes names from the clock and from a random generator, and creates, empties and removes
 * directories. The hexadecimal texts build on HexByte, so their widths are fixed, leading zeros
 * included. UniqueDir reports a failure to its caller as an empty text, while the deleting
 * functions end the run.
 */
#include "util/file_helpers.h"

#include <cerrno>
#include <random>
#include <string>

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/file_system.h"
#include "util/words.h"

namespace util {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

}  // namespace

// 12:30:15.50 gives 786516 + 327600 + 2730 + 50 = 1116896, which HexLong turns into "00110ae0".
uint32_t ClockNumber() {
  platform::ClockReading now = platform::ReadClock();
  return static_cast<uint32_t>(now.hour) * 65543u + static_cast<uint32_t>(now.minute) * 10920u +
         static_cast<uint32_t>(now.second) * 182u + static_cast<uint32_t>(now.hundredths);
}

ShortText HexByte(uint8_t value) {
  char text[2] = {kHexDigits[value >> 4], kHexDigits[value & 15]};
  return ShortText(std::string_view(text, 2));
}

ShortText HexWord(uint16_t value) {
  return HexByte(static_cast<uint8_t>(value >> 8)) + HexByte(static_cast<uint8_t>(value & 0xff));
}

ShortText HexLong(uint32_t value) {
  return HexWord(static_cast<uint16_t>(value >> 16)) +
         HexWord(static_cast<uint16_t>(value & 0xffff));
}

ShortText UniqueDir(const ShortText& base) {
  ShortText path = base;
  if (!path.empty() && path.last() != '/') path += '/';
  path += HexLong(ClockNumber());
  if (platform::MakeDirectory(path.view()) != 0) return ShortText();
  return path;
}

void PurgeDir(std::string_view dir) {
  if (dir.empty()) platform::FatalNumber(3, "purging", "an empty directory path", "");
  std::string base = WithTrailingSlash(dir);
  std::string path;
  for (const std::string& name : platform::ListFiles(base)) {
    path = base + name;
    int err = platform::DeleteFile(path);
    // Every error is fatal here, even for a file that vanished after the listing; DeleteFilesOf
    // lets ENOENT pass instead.
    if (err != 0) platform::Fatal(platform::Failure::kOther, err, "deleting", path);
  }
}

void DeleteFilesOf(std::string_view dir, const std::vector<std::string>& names) {
  if (dir.empty()) platform::FatalNumber(3, "deleting in", "an empty directory path", "");
  std::string base = WithTrailingSlash(dir);
  std::string path;
  for (const std::string& name : names) {
    path = base + name;
    int err = platform::DeleteFile(path);
    if (err != 0 && err != ENOENT)
      platform::Fatal(platform::Failure::kOther, err, "deleting", path);
  }
}

bool DirExists(std::string_view path) { return platform::IsDirectory(path); }

void RemoveDir(std::string_view dir) {
  if (dir.empty()) platform::FatalNumber(3, "removing", "an empty directory path", "");
  std::string path(dir);
  // The size test keeps the root path "/" from becoming empty.
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  path = platform::AbsolutePath(path);
  if (!DirExists(path)) return;
  int err = platform::RemoveDirectory(path);
  if (err != 0) platform::Fatal(platform::Failure::kOther, err, "removing", path);
}

void ClearDir(std::string_view dir) {
  PurgeDir(dir);
  RemoveDir(dir);
}

// Call this before the first RandomName: an unseeded mt19937_64 starts from a fixed default and
// repeats the same names in each run.
void SeedRandomNames(RandomNames& names) { names.generator.seed(platform::RandomSeed()); }

ShortText RandomName(RandomNames& names) {
  char letters[10];
  for (char& letter : letters) {
    int c = std::uniform_int_distribution<int>(0, 1)(names.generator);
    int k = std::uniform_int_distribution<int>(0, 24)(names.generator);
    // `c` picks the case and `k` the letter: c = 0, k = 24 gives 89, "Y"; c = 1, k = 0 gives 97,
    // "a".
    letter = static_cast<char>(65 + 32 * c + k);
  }
  return ShortText(std::string_view(letters, 10));
}

}  // namespace util
