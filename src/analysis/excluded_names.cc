/*
 * Answers whether a site may get a complaint, from the lines of a file held in memory and from the
 * site's form. Whether there is a list at all is settled once by OpenExcludedNames; the first
 * lookup then loads it, and a later one loads it again only when the file's stamp has changed. The
 * lookups therefore change the list they are given.
 */
#include "analysis/excluded_names.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/file_system.h"
#include "util/text_file_reader.h"

namespace analysis {
namespace {

constexpr std::string_view kExcludedNamesFile = "BADNAME";

size_t HashOf(std::string_view text) { return std::hash<std::string_view>()(text); }

std::string_view LineAt(const ExcludedNames& list, size_t index) {
  const std::vector<size_t>& starts = list.starts;
  return std::string_view(list.storage).substr(starts[index], starts[index + 1] - starts[index]);
}

void Load(ExcludedNames& list, const platform::FileStamp& stamp) {
  util::TextReader reader;
  util::OpenTextFile(reader, kExcludedNamesFile);
  list.storage.clear();
  if (stamp.size > 0) list.storage.reserve(static_cast<size_t>(stamp.size));
  list.starts.assign(1, 0);
  util::ShortText line;
  while (!util::AtEnd(reader)) {
    util::ReadTextLine(reader, line);
    list.storage += line.view();
    list.starts.push_back(list.storage.size());
  }
  util::CloseTextFile(reader);
  size_t count = list.starts.size() - 1;
  // A power of two lets the mask stand in for a remainder, and at least half the slots stay empty,
  // so that every probe comes to an end: 20 lines give 64 slots, none give 16.
  size_t capacity = 16;
  while (capacity < 2 * count) capacity *= 2;
  list.slots.assign(capacity, 0);
  for (size_t i = 0; i < count; ++i) {
    size_t slot = HashOf(LineAt(list, i)) & (capacity - 1);
    while (list.slots[slot] != 0) slot = (slot + 1) & (capacity - 1);
    list.slots[slot] = static_cast<uint32_t>(i + 1);
  }
  // This stamp was taken before the file was opened, so a change made during the reading shows as
  // a new stamp at the next check.
  list.stamp = stamp;
  list.loaded = true;
}

bool Contains(const ExcludedNames& list, std::string_view site) {
  const std::vector<uint32_t>& slots = list.slots;
  size_t mask = slots.size() - 1;
  for (size_t slot = HashOf(site) & mask; slots[slot] != 0; slot = (slot + 1) & mask) {
    if (LineAt(list, slots[slot] - 1) == site) return true;
  }
  return false;
}

// The first lookup examines the file even with `recheck` false, since Contains needs a table that
// is not empty.
bool IsListed(ExcludedNames& list, std::string_view site, bool recheck) {
  if (recheck || !list.loaded) {
    platform::FileStamp stamp;
    int err = 0;
    if (!platform::StampOf(kExcludedNamesFile, stamp, err)) {
      platform::Fatal(platform::Failure::kOpen, err, "opening", kExcludedNamesFile);
    }
    if (!list.loaded || !(stamp == list.stamp)) Load(list, stamp);
  }
  return Contains(list, site);
}

}  // namespace

void OpenExcludedNames(ExcludedNames& list) {
  list = ExcludedNames();
  // A read-only list is still the user's list: it only has to be readable,
  // not writable, or its exclusions would be dropped without a word.
  list.present = platform::CanOpenForReading(kExcludedNamesFile);
}

bool IsExcludedName(ExcludedNames& list, std::string_view name, bool recheck) {
  return list.present && IsListed(list, name, recheck);
}

bool IsAcceptableSite(ExcludedNames& list, const util::ShortText& site, bool recheck) {
  return ScreenSite(list, site, false, recheck) == SiteRefusal::kNone;
}

SiteRefusal ScreenSite(ExcludedNames& list, const util::ShortText& site, bool host_rule,
                       bool recheck) {
  // The site is refused either way and the list only picks the reason, so the file is not examined
  // again.
  if (host_rule && !IsHostName(site)) {
    return IsExcludedName(list, site.view(), false) ? SiteRefusal::kExcluded
                                                    : SiteRefusal::kNotHostName;
  }
  if (IsExcludedName(list, site.view(), recheck)) return SiteRefusal::kExcluded;
  if (site.size() < 5 || util::Pos(".", site) == 0) return SiteRefusal::kTooShort;
  return SiteRefusal::kNone;
}

// An empty text passes; ScreenSite refuses it afterwards by its length.
bool IsHostName(std::string_view site) {
  for (char c : site) {
    bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '.' || c == '-' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

}  // namespace analysis
