#include "lookup/cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "lookup/cache_file.h"
#include "support/scratch.h"
#include "support/unprivileged.h"

namespace {

// The fixed present of these tests. The file texts spell out times around it, 1800000100 as still
// valid and 1799999999 as expired, so a change here means changing those too.
constexpr int64_t kNow = 1800000000;

// EXPECT_TRUE and not ASSERT_TRUE, because the latter cannot be used in a function that returns a
// value. A mistyped address fails the test but still returns.
analysis::IpAddress Ip(const char* text) {
  analysis::IpAddress address;
  EXPECT_TRUE(analysis::ParseIpAddress(text, address)) << text;
  return address;
}

lookup::CacheEntry Range(const char* first, const char* last, const char* contact,
                         const char* source, int64_t expires) {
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
       {Range("193.0.0.0", "193.0.7.255", "abuse@ripe.net",
              "https://rdap.db.ripe.net/ip/193.0.6.139", kNow),
        Range("2001:db8::", "2001:db8::ffff", "", "abuse.example", 1), name, off}) {
    std::string line = lookup::CacheLine(entry);
    lookup::CacheEntry read;
    ASSERT_TRUE(lookup::ReadCacheLine(line, read)) << line;
    EXPECT_EQ(read, entry) << line;
  }
  EXPECT_EQ(lookup::CacheLine(name),
            "name example.com none https://rdap.example/domain/example.com 1800000000");
}

// A domain's registration rides on its name line; a line of a version that
// did not keep it reads as not saying, and is not taken for a domain's
// registration.
TEST(LookupCache, DomainRegistrationsReadBackAsWritten) {
  lookup::CacheEntry name;
  name.kind = lookup::CacheEntry::Kind::kName;
  name.name = "brand.example";
  name.contact = "abuse@registrar.example";
  name.source = "https://rdap.example/domain/brand.example";
  name.expires = kNow;
  name.has_facts = true;
  name.facts = {"1997-09-15", "292", "Mark 100% Inc."};
  std::string line = lookup::CacheLine(name);
  EXPECT_EQ(line,
            "name brand.example abuse@registrar.example https://rdap.example/domain/brand.example "
            "1800000000 1997-09-15 292 Mark%20100%25%20Inc.");
  lookup::CacheEntry read;
  ASSERT_TRUE(lookup::ReadCacheLine(line, read));
  EXPECT_EQ(read, name);
  name.facts = {};
  ASSERT_TRUE(lookup::ReadCacheLine(lookup::CacheLine(name), read));
  EXPECT_EQ(read, name);
  EXPECT_EQ(lookup::CacheLine(name),
            "name brand.example abuse@registrar.example "
            "https://rdap.example/domain/brand.example 1800000000 none none none");

  lookup::Cache cache;
  ASSERT_TRUE(lookup::ReadCacheLine("name old.example none src 1900000000", read));
  EXPECT_FALSE(read.has_facts);
  cache.entries.push_back(read);
  EXPECT_NE(lookup::FindName(cache, "old.example", kNow), nullptr);
  EXPECT_EQ(lookup::FindName(cache, "old.example", kNow, true), nullptr);

  // The cache is outside input: a damaged registration refuses the line,
  // and a name is kept printable.
  for (const char* bad : {"name x.example none src 12 1997-9-15 292 none",
                          "name x.example none src 12 1997-09-15 29x none",
                          "name x.example none src 12 0000-01-01 none none",
                          "name x.example none src 12 1997-13-01 none none",
                          "name x.example none src 12 1997-01-00 none none",
                          "name x.example none src 12 1997-09-15 292",
                          "name x.example none src 12 1997-09-15 292 a b",
                          "name x.example none src 12 none 123456789 none",
                          "range 1.2.3.4-1.2.3.5 none src 12 none none none"}) {
    EXPECT_FALSE(lookup::ReadCacheLine(bad, read)) << bad;
  }
  ASSERT_TRUE(
      lookup::ReadCacheLine("name x.example none src 12 none none A%20%1b[2J%20%20B", read));
  EXPECT_EQ(read.facts.registrar_name, "A %1b[2J B");
  // A name that cleans to the word for none reads as none, as it writes.
  ASSERT_TRUE(lookup::ReadCacheLine("name x.example none src 12 none none none\x83", read));
  EXPECT_EQ(read.facts.registrar_name, "");
}

TEST(LookupCache, DamagedLinesAreRefused) {
  for (const char* line :
       {"", "range", "range 1.2.3.4-1.2.3.5 a@b.example src",
        "range 1.2.3.4-1.2.3.5 a@b.example src 12 extra",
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
  lookup::Remember(cache,
                   Range("193.0.4.0", "193.0.4.255", "gone@x.example", "u", kNow));  // expired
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
  testsupport::WriteFile(
      dir / "tolva.cache",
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
  lookup::Remember(second,
                   Range("104.16.0.0", "104.31.255.255", "abuse@cloudflare.com", "u2", kNow + 100));
  lookup::Remember(second, Range("193.0.0.0", "193.0.7.255", "abuse@ripe.net", "u1", kNow + 50));
  ASSERT_EQ(lookup::SaveCache(path, first, kNow), 0);
  ASSERT_EQ(lookup::SaveCache(path, second, kNow), 0);
  lookup::Cache read;
  lookup::LoadCache(path, read, kNow);
  ASSERT_EQ(read.entries.size(), 2u);
  EXPECT_EQ(lookup::FindAddress(read, Ip("104.18.12.126"), kNow)->contact, "abuse@cloudflare.com");
  EXPECT_EQ(lookup::FindAddress(read, Ip("193.0.6.139"), kNow)->expires,
            kNow + 100);  // the later one
  EXPECT_FALSE(testsupport::Exists(path + ".new"));
  EXPECT_TRUE(testsupport::Exists(path + ".lock"));
}

// A hand-edited file may name a key twice: the last line's answer counts,
// as if each line had been remembered in turn.
TEST(LookupCache, ARepeatedKeyKeepsItsLastLine) {
  testsupport::ScratchDir dir;
  testsupport::WriteFile(dir / "tolva.cache",
                         "range 193.0.0.0-193.0.7.255 first@ripe.example u 1800000100\n"
                         "range 104.16.0.0-104.31.255.255 abuse@cloudflare.com u 1800000100\n"
                         "range 193.0.0.0-193.0.7.255 last@ripe.example u 1800000200\n"
                         "range 193.0.0.0-193.0.7.255 other-source@ripe.example v 1800000100\n");
  lookup::Cache cache;
  lookup::LoadCache(dir / "tolva.cache", cache, kNow);
  // Four lines but three entries: the third line replaces the first, and the fourth has the same
  // range from source v, so it stands by itself.
  ASSERT_EQ(cache.entries.size(), 3u);
  // The replacing entry keeps the place of the one it replaced, which is why it is found at index
  // 0.
  EXPECT_EQ(cache.entries[0].contact, "last@ripe.example");
  EXPECT_EQ(cache.entries[0].expires, kNow + 200);
  EXPECT_EQ(cache.entries[1].contact, "abuse@cloudflare.com");
  EXPECT_EQ(cache.entries[2].contact, "other-source@ripe.example");
  // Replacing an entry during a load is not learning something, so it must not cause the file to
  // be rewritten.
  EXPECT_FALSE(cache.changed);
}

// A cache of 50,000 networks, and another run that saved meanwhile: every
// entry of both is kept, the later expiry of a key shared.
TEST(LookupCache, ALargeCacheMergesWhole) {
  testsupport::ScratchDir dir;
  std::string path = dir / "tolva.cache";
  constexpr int kCount = 50000;
  auto line = [](int i, int64_t expires) {
    return "range 10." + std::to_string(i / 250) + ".0." + std::to_string(i % 250) + "-10." +
           std::to_string(i / 250) + ".0." + std::to_string(i % 250) + " a" + std::to_string(i) +
           "@x.example https://r/ip/" + std::to_string(i) + " " + std::to_string(expires) + "\n";
  };
  std::string text;
  for (int i = 0; i < kCount; ++i) text += line(i, kNow + 100);
  testsupport::WriteFile(path, text);
  lookup::Cache mine;
  lookup::LoadCache(path, mine, kNow);
  ASSERT_EQ(mine.entries.size(), static_cast<size_t>(kCount));
  lookup::Remember(mine, Range("193.0.0.0", "193.0.7.255", "abuse@ripe.net", "u1", kNow + 100));

  // The other run learned one network and renewed the first one.
  testsupport::WriteFile(
      path, line(0, kNow + 900) + text.substr(text.find('\n') + 1) + line(kCount, kNow + 100));
  ASSERT_EQ(lookup::SaveCache(path, mine, kNow), 0);
  lookup::Cache read;
  lookup::LoadCache(path, read, kNow);
  ASSERT_EQ(read.entries.size(), static_cast<size_t>(kCount + 2));
  EXPECT_EQ(lookup::FindAddress(read, Ip("10.0.0.0"), kNow)->expires, kNow + 900);
  EXPECT_EQ(lookup::FindAddress(read, Ip("10.199.0.249"), kNow)->contact, "a49999@x.example");
  EXPECT_EQ(lookup::FindAddress(read, Ip("10.200.0.0"), kNow)->contact, "a50000@x.example");
  EXPECT_EQ(lookup::FindAddress(read, Ip("193.0.6.139"), kNow)->contact, "abuse@ripe.net");
}

// A run answered from the file alone leaves it as it was (an expired line
// too); a run that learned something writes it anew, without that line.
TEST(LookupCache, OnlyARunThatLearnedSomethingRewritesTheFile) {
  testsupport::ScratchDir dir;
  std::string path = dir / "tolva.cache";
  const std::string text =
      "range 193.0.0.0-193.0.7.255 abuse@ripe.net https://r/ip/193.0.6.139 1800000100\n"
      "name old.example none https://r/domain/old.example 1799999999\n";
  testsupport::WriteFile(path, text);
  lookup::Cache cache;
  lookup::LoadCache(path, cache, kNow);
  ASSERT_NE(lookup::FindAddress(cache, Ip("193.0.6.139"), kNow), nullptr);
  EXPECT_EQ(lookup::SaveCache(path, cache, kNow), 0);
  EXPECT_EQ(testsupport::ReadFile(path), text);
  EXPECT_FALSE(testsupport::Exists(path + ".lock"));

  lookup::Remember(cache,
                   Range("104.16.0.0", "104.31.255.255", "abuse@cloudflare.com", "u2", kNow + 100));
  ASSERT_EQ(lookup::SaveCache(path, cache, kNow), 0);
  lookup::Cache read;
  lookup::LoadCache(path, read, kNow);
  EXPECT_EQ(read.entries.size(), 2u);
  EXPECT_EQ(testsupport::ReadFile(path).find("old.example"), std::string::npos);

  // A missing file is written even with nothing learned: the next run finds it.
  lookup::Cache empty;
  ASSERT_EQ(lookup::SaveCache(dir / "new.cache", empty, kNow), 0);
  EXPECT_TRUE(testsupport::Exists(dir / "new.cache"));
}

// A run reads in the networks holding its own addresses (and every name and
// server entry); saving what it learned keeps the networks it did not read.
TEST(LookupCache, ARunReadsOnlyTheNetworksOfItsAddresses) {
  testsupport::ScratchDir dir;
  std::string path = dir / "tolva.cache";
  testsupport::WriteFile(path,
                         "range 104.16.0.0-104.31.255.255 abuse@cloudflare.com u2 1800000100\n"
                         "range 193.0.0.0-193.0.7.255 abuse@ripe.net u1 1800000100\n"
                         "range 193.0.6.139-193.0.6.139 zone@ripe.example abuse.test 1800000100\n"
                         "range 193.0.6.140-193.0.6.140 next@ripe.example abuse.test 1800000100\n"
                         "name example.com a@b.example https://r/domain/example.com 1800000100\n"
                         "off rdap.example:443 none https://rdap.example/ip/1.2.3.4 1800000100\n");
  lookup::Cache cache;
  lookup::LoadCacheFor(path, {Ip("193.0.6.139"), Ip("10.0.0.1")}, cache, kNow);
  ASSERT_EQ(cache.entries.size(), 4u);
  EXPECT_EQ(lookup::FindAddress(cache, Ip("193.0.6.139"), kNow)->contact, "zone@ripe.example");
  EXPECT_EQ(lookup::FindAddress(cache, Ip("104.18.12.126"), kNow), nullptr);
  EXPECT_NE(lookup::FindName(cache, "example.com", kNow), nullptr);
  EXPECT_GT(lookup::ServerOffUntil(cache, "rdap.example:443", kNow), kNow);

  // An empty contact is an answer too, and is stored like the others.
  lookup::Remember(cache, Range("200.160.0.0", "200.160.15.255", "", "u3", kNow + 100));
  ASSERT_EQ(lookup::SaveCache(path, cache, kNow), 0);
  lookup::Cache read;
  lookup::LoadCache(path, read, kNow);
  // The six lines of the file and the new one. Had the save written just what was in memory, there
  // would be five.
  EXPECT_EQ(read.entries.size(), 7u);
  EXPECT_EQ(lookup::FindAddress(read, Ip("104.18.12.126"), kNow)->contact, "abuse@cloudflare.com");
  EXPECT_EQ(lookup::FindAddress(read, Ip("193.0.6.140"), kNow)->contact, "next@ripe.example");
}

// The failure comes back as a nonzero result, not as an exception, so a run can go on without its
// cache file.
TEST(LookupCache, SaveIntoAMissingDirectoryFailsAsAValue) {
  testsupport::ScratchDir dir;
  lookup::Cache cache;
  lookup::Remember(cache, Range("193.0.0.0", "193.0.7.255", "abuse@ripe.net", "u1", kNow + 100));
  EXPECT_NE(lookup::SaveCache(dir / "no/such/tolva.cache", cache, kNow), 0);
}

// A cache file of `n` entries, valid past kNow.
std::string CacheOf(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    std::string address = "193.0." + std::to_string(i) + ".1";
    text += "range " + address + "-" + address + " abuse@ripe.net https://r/ip/" + address +
            " 1800000100\n";
  }
  return text;
}

lookup::Cache OneNewAnswer() {
  lookup::Cache cache;
  lookup::Remember(cache, Range("203.0.113.0", "203.0.113.255", "new@x.example", "u", kNow + 100));
  return cache;
}

// A cache that exists but cannot be read (a directory, a FIFO, no
// permission) is reported, and a save leaves it as it is: written over, the
// answers it holds would be lost for good.
TEST(LookupCache, UnreadableCacheIsLeftAsItIs) {
  testsupport::ScratchDir dir;
  testsupport::MakeDir(dir / "dir.cache");
  ASSERT_EQ(mkfifo((dir / "fifo.cache").c_str(), 0600), 0);
  for (const std::string& path : {dir / "dir.cache", dir / "fifo.cache"}) {
    lookup::Cache cache;
    EXPECT_NE(lookup::LoadCache(path, cache, kNow), 0) << path;
    lookup::Cache mine = OneNewAnswer();
    EXPECT_NE(lookup::SaveCache(path, mine, kNow), 0) << path;
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir / "dir.cache"));
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo.cache"));
  EXPECT_FALSE(testsupport::Exists(dir / "dir.cache.new"));

  // No permission: the check runs as an unprivileged user, who owns the
  // directory but may not read the file.
  testsupport::WriteFile(dir / "tolva.cache", CacheOf(20));
  std::filesystem::permissions(dir / "tolva.cache", std::filesystem::perms::owner_write);
  testsupport::HandOverToUnprivileged(dir.path());
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    testsupport::DropPrivileges();
    lookup::Cache cache;
    int loaded = lookup::LoadCache(dir / "tolva.cache", cache, kNow);
    lookup::Cache mine = OneNewAnswer();
    int saved = lookup::SaveCache(dir / "tolva.cache", mine, kNow);
    _exit(loaded == EACCES && saved == EACCES && cache.entries.empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(testsupport::ReadFile(dir / "tolva.cache"), CacheOf(20));
  EXPECT_FALSE(testsupport::Exists(dir / "tolva.cache.new"));
}

// The new file is made exclusively: a FIFO or a link at its name is neither
// opened (a FIFO would hold the run, and every run waiting for the lock)
// nor followed; a regular file there, left by a run that ended while
// writing, is replaced.
TEST(LookupCache, NewFileIsCreatedExclusively) {
  testsupport::ScratchDir dir;
  std::string path = dir / "tolva.cache";
  testsupport::WriteFile(path, CacheOf(3));
  testsupport::WriteFile(dir / "victim", "keep");
  ASSERT_EQ(mkfifo((path + ".new").c_str(), 0600), 0);
  lookup::Cache mine = OneNewAnswer();
  EXPECT_EQ(lookup::SaveCache(path, mine, kNow), EEXIST);
  EXPECT_TRUE(std::filesystem::is_fifo(path + ".new"));
  std::filesystem::remove(path + ".new");
  std::filesystem::create_symlink(dir / "victim", path + ".new");
  EXPECT_EQ(lookup::SaveCache(path, mine, kNow), EEXIST);
  EXPECT_EQ(testsupport::ReadFile(dir / "victim"), "keep");
  EXPECT_EQ(testsupport::ReadFile(path), CacheOf(3));

  std::filesystem::remove(path + ".new");
  testsupport::WriteFile(path + ".new", "half a cache");
  ASSERT_EQ(lookup::SaveCache(path, mine, kNow), 0);
  lookup::Cache read;
  ASSERT_EQ(lookup::LoadCache(path, read, kNow), 0);
  EXPECT_EQ(read.entries.size(), 4u);
  EXPECT_FALSE(testsupport::Exists(path + ".new"));
}

// While another run holds the lock past the wait, this one writes nothing
// and says so by its result; once the lock is free it saves.
TEST(LookupCache, HeldLockMeansNoSave) {
  testsupport::ScratchDir dir;
  std::string path = dir / "tolva.cache";
  testsupport::WriteFile(path, CacheOf(2));
  int held = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  lookup::Cache mine = OneNewAnswer();
  EXPECT_EQ(lookup::SaveCache(path, mine, kNow, 0), EWOULDBLOCK);
  EXPECT_EQ(testsupport::ReadFile(path), CacheOf(2));
  EXPECT_FALSE(testsupport::Exists(path + ".new"));
  close(held);
  ASSERT_EQ(lookup::SaveCache(path, mine, kNow, 0), 0);
  lookup::Cache read;
  lookup::LoadCache(path, read, kNow);
  EXPECT_EQ(read.entries.size(), 3u);
}

}  // namespace
