// The lookup cache on a cache file made of the input bytes, and each of its
// lines read alone. Besides crashes it checks that every entry kept is
// still valid, writes as a line that reads back as the same entry, and that
// an address inside a kept range finds an answer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "lookup/cache.h"
#include "lookup/cache_file.h"

namespace {

constexpr int64_t kNow = 1800000000;
fuzzsupport::MemoryFile g_file;

void CheckRoundTrip(const lookup::CacheEntry& entry) {
  std::string line = lookup::CacheLine(entry);
  lookup::CacheEntry read;
  FUZZ_CHECK(lookup::ReadCacheLine(line, read), line);
  FUZZ_CHECK(read == entry, line);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::MakeScratchDir();
  g_file = fuzzsupport::MakeMemoryFile("tolva.cache");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  while (!text.empty()) {
    size_t end = text.find('\n');
    lookup::CacheEntry entry;
    if (lookup::ReadCacheLine(text.substr(0, end), entry)) CheckRoundTrip(entry);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }

  fuzzsupport::Fill(g_file, data, size);
  lookup::Cache cache;
  lookup::LoadCache(g_file.path, cache, kNow);
  for (const lookup::CacheEntry& entry : cache.entries) {
    FUZZ_CHECK(entry.expires > kNow, lookup::CacheLine(entry));
    CheckRoundTrip(entry);
    if (entry.kind == lookup::CacheEntry::Kind::kRange) {
      FUZZ_CHECK(lookup::FindAddress(cache, entry.range.first, kNow) != nullptr, lookup::CacheLine(entry));
      FUZZ_CHECK(lookup::FindAddress(cache, entry.range.last, kNow) != nullptr, lookup::CacheLine(entry));
    }
  }
  // A loaded cache holds one entry per key: the merge of a later save
  // matches each of them to itself.
  lookup::Cache again = cache;
  lookup::KeepOnePerKey(again);
  FUZZ_CHECK(again.entries.size() == cache.entries.size(), "two entries of one key were loaded");
  const lookup::KeyIndex index = lookup::IndexKeys(cache);
  for (const lookup::CacheEntry& entry : cache.entries) {
    FUZZ_CHECK(lookup::FindKey(cache, index, entry) == &entry, lookup::CacheLine(entry));
  }
  return 0;
}
