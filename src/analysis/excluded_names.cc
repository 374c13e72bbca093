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

// The list is held in memory and read again whenever the file changed, so a
// lookup costs the same however many copies the run handles. The lines lie
// back to back in one text with an open-addressing table over them: a long
// list loads with a few allocations instead of one per line.
struct ExcludedNames {
  bool present = false;  // ExcludedNamesPresent
  bool loaded = false;
  platform::FileStamp stamp;
  std::string storage;
  std::vector<size_t> starts;   // line i is storage[starts[i], starts[i + 1])
  std::vector<uint32_t> slots;  // line index + 1, or 0 for an empty slot
};

ExcludedNames g_excluded;
util::TextReader g_reader;

size_t HashOf(std::string_view text) { return std::hash<std::string_view>()(text); }

std::string_view LineAt(size_t index) {
  const std::vector<size_t>& starts = g_excluded.starts;
  return std::string_view(g_excluded.storage)
      .substr(starts[index], starts[index + 1] - starts[index]);
}

void Load(const platform::FileStamp& stamp) {
  ExcludedNames& list = g_excluded;
  util::OpenTextFile(g_reader, kExcludedNamesFile);
  list.storage.clear();
  if (stamp.size > 0) list.storage.reserve(static_cast<size_t>(stamp.size));
  list.starts.assign(1, 0);
  util::ShortText line;
  while (!util::AtEnd(g_reader)) {
    util::ReadTextLine(g_reader, line);
    list.storage += line.view();
    list.starts.push_back(list.storage.size());
  }
  util::CloseTextFile(g_reader);
  size_t count = list.starts.size() - 1;
  size_t capacity = 16;
  while (capacity < 2 * count) capacity *= 2;
  list.slots.assign(capacity, 0);
  for (size_t i = 0; i < count; ++i) {
    size_t slot = HashOf(LineAt(i)) & (capacity - 1);
    while (list.slots[slot] != 0) slot = (slot + 1) & (capacity - 1);
    list.slots[slot] = static_cast<uint32_t>(i + 1);
  }
  list.stamp = stamp;
  list.loaded = true;
}

bool Contains(std::string_view site) {
  const std::vector<uint32_t>& slots = g_excluded.slots;
  size_t mask = slots.size() - 1;
  for (size_t slot = HashOf(site) & mask; slots[slot] != 0; slot = (slot + 1) & mask) {
    if (LineAt(slots[slot] - 1) == site) return true;
  }
  return false;
}

bool IsListed(std::string_view site, bool recheck) {
  if (recheck || !g_excluded.loaded) {
    platform::FileStamp stamp;
    int err = 0;
    if (!platform::StampOf(kExcludedNamesFile, stamp, err)) {
      platform::Fatal(platform::Failure::kOpen, err, "opening", kExcludedNamesFile);
    }
    if (!g_excluded.loaded || !(stamp == g_excluded.stamp)) Load(stamp);
  }
  return Contains(site);
}

}  // namespace

bool OpenExcludedNames() {
  g_excluded = ExcludedNames();
  // A read-only list is still the user's list: it only has to be readable,
  // not writable, or its exclusions would be dropped without a word.
  g_excluded.present = platform::CanOpenForReading(kExcludedNamesFile);
  return g_excluded.present;
}

bool IsAcceptableSite(const util::ShortText& site, bool recheck) {
  bool listed = g_excluded.present && IsListed(site.view(), recheck);
  return !listed && site.size() >= 5 && util::Pos(".", site) != 0;
}

bool IsHostName(std::string_view site) {
  for (char c : site) {
    bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '.' || c == '-' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

}  // namespace analysis
