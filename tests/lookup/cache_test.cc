#include "lookup/cache.h"

#include <gtest/gtest.h>

#include "lookup/cache_file.h"
#include "support/scratch.h"

namespace {

constexpr int64_t kNow = 1800000000;

analysis::IpAddress Ip(const char* text) {
  analysis::IpAddress address;
  EXPECT_TRUE(analysis::ParseIpAddress(text, address)) << text;
  return address;
}

lookup::CacheEntry Range(const char* first, const char* last, const char* contact, const char* source,
                         int64_t expires) {
  lookup::CacheEntry entry;
  entry.range = {Ip(first), Ip(last)};
  entry.contact = contact;
  entry.source = source;
  entry.expires = expires;
  return entry;
}

TEST(LookupCache, LinesReadBackAsWritten) {
  lookup::CacheEntry name;
  name.kind = lookup::CacheEntry::Kind::kName;
  name.name = "example.com";
  name.source = "https://rdap.example/domain/example.com";
  name.expires = kNow;
  lookup::CacheEntry off = name;
  off.kind = lookup::CacheEntry::Kind::kServerOff;
  off.name = "[2001:db8::1]:8443";
  for (const lookup::CacheEntry& entry :
       {Range("193.0.0.0", "193.0.7.255", "abuse@ripe.net", "https://rdap.db.ripe.net/ip/193.0.6.139", kNow),
        Range("2001:db8::", "2001:db8::ffff", "", "abuse.example", 1), name, off}) {
    std::string line = lookup::CacheLine(entry);
    lookup::CacheEntry read;
    ASSERT_TRUE(lookup::ReadCacheLine(line, read)) << line;
    EXPECT_EQ(read, entry) << line;
  }
  EXPECT_EQ(lookup::CacheLine(name), "name example.com none https://rdap.example/domain/example.com 1800000000");
}

TEST(LookupCache, DamagedLinesAreRefused) {
  for (const char* line :
       {"", "range", "range 1.2.3.4-1.2.3.5 a@b.example src", "range 1.2.3.4-1.2.3.5 a@b.example src 12 extra",
        "range 1.2.3.5-1.2.3.4 a@b.example src 12", "range 1.2.3.4-::1 a@b.example src 12",
        "range 1.2.3.4 a@b.example src 12", "list x.example a@b.example src 12",
        "name x.example a@b.example src -5", "name x.example a@b.example src 12x",
        "name x.example a@b.example src 99999999999999999999", "name  x.example a@b.example src 12",
        "name x.example a@b.example src\t 12"}) {
    lookup::CacheEntry entry;
    EXPECT_FALSE(lookup::ReadCacheLine(line, entry)) << line;
  }
}

TEST(LookupCache, NarrowestValidRangeAnswers) {
  lookup::Cache cache;
  lookup::Remember(cache, Range("193.0.0.0", "193.0.7.255", "net@x.example", "u", kNow + 10));
  lookup::Remember(cache, Range("193.0.6.139", "193.0.6.139", "zone@x.example", "zone", kNow + 10));
  lookup::Remember(cache, Range("193.0.4.0", "193.0.4.255", "gone@x.example", "u", kNow));  // expired
  EXPECT_EQ(lookup::FindAddress(cache, Ip("193.0.6.139"), kNow)->contact, "zone@x.example");
  EXPECT_EQ(lookup::FindAddress(cache, Ip("193.0.6.140"), kNow)->contact, "net@x.example");
  EXPECT_EQ(lookup::FindAddress(cache, Ip("193.0.4.1"), kNow)->contact, "net@x.example");
  EXPECT_EQ(lookup::FindAddress(cache, Ip("193.0.8.0"), kNow), nullptr);
  // The same key and source replaces, another source adds.
  lookup::Remember(cache, Range("193.0.0.0", "193.0.7.255", "new@x.example", "u", kNow + 10));
  EXPECT_EQ(cache.entries.size(), 3u);
  EXPECT_EQ(lookup::FindAddress(cache, Ip("193.0.6.140"), kNow)->contact, "new@x.example");
}

TEST(LookupCache, FileSkipsDamageAndExpiredEntries) {
  testsupport::ScratchDir dir;
  testsupport::WriteFile(dir / "tolva.cache",
                         "range 193.0.0.0-193.0.7.255 abuse@ripe.net https://r/ip/193.0.6.139 1800000100\r\n"
                         "garbage line\n" +
                             std::string(10000, 'x') +
                             "\n"
                             "name old.example none https://r/domain/old.example 1799999999\n"
                             "name example.com a@b.example https://r/domain/example.com 1800000100");
  lookup::Cache cache;
  lookup::LoadCache(dir / "tolva.cache", cache, kNow);
  ASSERT_EQ(cache.entries.size(), 2u);
  EXPECT_EQ(lookup::FindName(cache, "EXAMPLE.com", kNow)->contact, "a@b.example");
  EXPECT_EQ(lookup::FindName(cache, "old.example", kNow), nullptr);
  lookup::Cache none;
  lookup::LoadCache(dir / "missing", none, kNow);
  EXPECT_TRUE(none.entries.empty());
}

// Two runs that read the same cache, each learning something, then saving
// one after the other: the second keeps what the first wrote.
TEST(LookupCache, TwoRunsSavingLoseNoEntry) {
  testsupport::ScratchDir dir;
  std::string path = dir / "tolva.cache";
  lookup::Cache first, second;
  lookup::LoadCache(path, first, kNow);
  lookup::LoadCache(path, second, kNow);
  lookup::Remember(first, Range("193.0.0.0", "193.0.7.255", "abuse@ripe.net", "u1", kNow + 100));
  lookup::Remember(second, Range("104.16.0.0", "104.31.255.255", "abuse@cloudflare.com", "u2", kNow + 100));
  lookup::Remember(second, Range("193.0.0.0", "193.0.7.255", "abuse@ripe.net", "u1", kNow + 50));
  ASSERT_EQ(lookup::SaveCache(path, first, kNow), 0);
  ASSERT_EQ(lookup::SaveCache(path, second, kNow), 0);
  lookup::Cache read;
  lookup::LoadCache(path, read, kNow);
  ASSERT_EQ(read.entries.size(), 2u);
  EXPECT_EQ(lookup::FindAddress(read, Ip("104.18.12.126"), kNow)->contact, "abuse@cloudflare.com");
  EXPECT_EQ(lookup::FindAddress(read, Ip("193.0.6.139"), kNow)->expires, kNow + 100);  // the later one
  EXPECT_FALSE(testsupport::Exists(path + ".new"));
  EXPECT_TRUE(testsupport::Exists(path + ".lock"));
}

TEST(LookupCache, SaveIntoAMissingDirectoryFailsAsAValue) {
  testsupport::ScratchDir dir;
  lookup::Cache cache;
  lookup::Remember(cache, Range("193.0.0.0", "193.0.7.255", "abuse@ripe.net", "u1", kNow + 100));
  EXPECT_NE(lookup::SaveCache(dir / "no/such/tolva.cache", cache, kNow), 0);
}

}  // namespace
