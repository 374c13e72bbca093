// Clock-based names, hexadecimal texts, directory purge and removal, the
// random names.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "util/short_text.h"

namespace util {

// hour*65543 + minute*10920 + second*182 + hundredths: material for names.
uint32_t ClockNumber();

ShortText HexByte(uint8_t value);   // 2 lower-case digits
ShortText HexWord(uint16_t value);  // 4
ShortText HexLong(uint32_t value);  // 8

// Makes base/HexLong(ClockNumber()) and returns it without a trailing "/", or
// the empty text when the directory could not be made.
ShortText UniqueDir(const ShortText& base);

// Deletes the regular, non-hidden files of `dir`; subdirectories stay. A file
// that cannot be deleted, or an empty path, ends the run.
void PurgeDir(std::string_view dir);

// Deletes the files `names` of `dir`. One that is gone already is passed
// over; one that cannot be deleted, or an empty path, ends the run.
void DeleteFilesOf(std::string_view dir, const std::vector<std::string>& names);

// True when `path` names a directory.
bool DirExists(std::string_view path);

// Removes the directory (one trailing "/" is ignored); a path naming no
// directory is passed over; a failed removal or an empty path ends the run.
void RemoveDir(std::string_view dir);

// PurgeDir, then RemoveDir: clears a work directory away.
void ClearDir(std::string_view dir);

struct RandomNames {
  std::mt19937_64 generator;
};

// Seeds the generator behind RandomName from the clock.
void SeedRandomNames(RandomNames& names);
// Ten letters from "A" to "Y" and "a" to "y".
ShortText RandomName(RandomNames& names);

}  // namespace util
