#include "analysis/excluded_names.h"

#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/file_system.h"
#include "util/text_file_reader.h"

namespace analysis {
namespace {

constexpr std::string_view kExcludedNamesFile = "BADNAME";

// The list is held in memory and read again whenever the file changed, so a
// lookup costs the same however many copies the run handles.
struct ExcludedNames {
  bool present = false;  // ExcludedNamesPresent
  bool loaded = false;
  platform::FileStamp stamp;
  std::string storage;
  std::unordered_set<std::string_view> lines;
};

ExcludedNames g_excluded;
util::TextReader g_reader;

void Load(const platform::FileStamp& stamp) {
  util::OpenTextFile(g_reader, kExcludedNamesFile);
  g_excluded.storage.clear();
  g_excluded.lines.clear();
  std::vector<std::pair<size_t, size_t>> spans;
  util::ShortText line;
  while (!util::AtEnd(g_reader)) {
    util::ReadTextLine(g_reader, line);
    spans.emplace_back(g_excluded.storage.size(), line.view().size());
    g_excluded.storage += line.view();
  }
  util::CloseTextFile(g_reader);
  g_excluded.lines.reserve(spans.size());
  for (auto [offset, length] : spans) {
    g_excluded.lines.insert(std::string_view(g_excluded.storage).substr(offset, length));
  }
  g_excluded.stamp = stamp;
  g_excluded.loaded = true;
}

bool IsListed(std::string_view site) {
  platform::FileStamp stamp;
  int err = 0;
  if (!platform::StampOf(kExcludedNamesFile, stamp, err)) {
    platform::Fatal(platform::Failure::kOpen, err, "opening", kExcludedNamesFile);
  }
  if (!g_excluded.loaded || !(stamp == g_excluded.stamp)) Load(stamp);
  return g_excluded.lines.count(site) != 0;
}

}  // namespace

bool OpenExcludedNames() {
  g_excluded = ExcludedNames();
  // A read-only list is still the user's list: it only has to be readable,
  // not writable, or its exclusions would be dropped without a word.
  g_excluded.present = platform::CanOpenForReading(kExcludedNamesFile);
  return g_excluded.present;
}

bool IsAcceptableSite(const util::ShortText& site) {
  bool listed = g_excluded.present && IsListed(site.view());
  return !listed && site.size() >= 5 && util::Pos(".", site) != 0;
}

bool IsHostName(const util::ShortText& site) {
  for (char c : site.view()) {
    bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '.' || c == '-' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

}  // namespace analysis
