// The sites read ahead of the walk are the ones reading each copy in its
// turn gives, whatever the walk asks for and takes.
#include "app/sites_ahead.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/site_choice.h"
#include "support/scratch.h"

namespace {

using testsupport::CrLf;

constexpr int kLimit = 3;

// Every site of a copy, as the walk would screen them with nothing skipped.
std::vector<std::string> Urls(analysis::SiteFinder&& sites) {
  std::vector<std::string> urls;
  for (const analysis::AdvertisedSite& site :
       analysis::KeepAdvertisedSites(sites, nullptr, kLimit)) {
    urls.push_back(site.name + " " + site.url);
  }
  return urls;
}

input::SpamCopyRef Copy(const std::string& path, int64_t begin = 0, int64_t end = -1) {
  input::SpamCopyRef source;
  source.path = path;
  source.begin = begin;
  source.end = end;
  return source;
}

class SitesAheadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::WriteFile(dir_ / "a",
                           CrLf({"Subject: a", "", "Visit http://www.one.example.com/"}));
    testsupport::WriteFile(
        dir_ / "b", CrLf({"Subject: b", "", "See www.two.example.net or http://66.94.230.35/x"}));
    // Two messages of one mailbox file, read by their ranges.
    mailbox_first_ = CrLf({"From x", "Subject: c", "", "http://three.example.org/"});
    testsupport::WriteFile(dir_ / "mbox", mailbox_first_ + CrLf({"From y", "Subject: d", "",
                                                                 "www.four.example.info"}));
  }

  std::vector<std::string> InTurn(const input::SpamCopyRef& source) {
    return Urls(app::ReadAdvertisedSites(source, kLimit));
  }

  testsupport::ScratchDir dir_;
  std::string mailbox_first_;
};

TEST_F(SitesAheadTest, GivesEachCopyTheSitesReadingItInTurnGives) {
  const int64_t split = static_cast<int64_t>(mailbox_first_.size());
  const std::vector<input::SpamCopyRef> copies = {Copy(dir_ / "a"), Copy(dir_ / "b"),
                                                  Copy(dir_ / "mbox", 0, split),
                                                  Copy(dir_ / "mbox", split)};
  app::SitesAhead ahead(kLimit);
  for (const input::SpamCopyRef& copy : copies) ahead.Ask(copy);
  for (const input::SpamCopyRef& copy : copies) {
    EXPECT_EQ(Urls(ahead.Take(copy)), InTurn(copy)) << copy.path << " from " << copy.begin;
  }
  EXPECT_EQ(InTurn(copies[1]), (std::vector<std::string>{"example.net http://www.two.example.net",
                                                         "66.94.230.35 http://66.94.230.35/x"}));
}

TEST_F(SitesAheadTest, DropsCopiesNeverTakenAndReadsOnesNeverAsked) {
  app::SitesAhead ahead(kLimit);
  ahead.Ask(Copy(dir_ / "a"));
  ahead.Ask(Copy(dir_ / "b"));
  // "a" was asked for and never taken: dropped, not given for "b".
  EXPECT_EQ(Urls(ahead.Take(Copy(dir_ / "b"))), InTurn(Copy(dir_ / "b")));
  // Neither asked nor left: read in its turn.
  EXPECT_EQ(Urls(ahead.Take(Copy(dir_ / "a"))), InTurn(Copy(dir_ / "a")));
  // A copy that cannot be read advertises nothing.
  ahead.Ask(Copy(dir_ / "gone"));
  EXPECT_TRUE(Urls(ahead.Take(Copy(dir_ / "gone"))).empty());
}

TEST_F(SitesAheadTest, EndsWithCopiesStillAskedFor) {
  app::SitesAhead ahead(kLimit);
  for (int i = 0; i < 50; ++i) ahead.Ask(Copy(dir_ / (i % 2 ? "a" : "b")));
}

}  // namespace
