// The sites the lookups' pass hands to the walk: each copy gets its own,
// whatever copies came or went between the passes, and sites handed over
// without their links are never fewer than reading the copy gives.
#include "app/copy_walk.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/site_choice.h"
#include "app/site_standing.h"
#include "support/scratch.h"

namespace {

using testsupport::CrLf;

input::SpamCopyRef Copy(const std::string& path, int64_t begin = 0, int64_t end = -1) {
  input::SpamCopyRef source;
  source.path = path;
  source.begin = begin;
  source.end = end;
  return source;
}

std::vector<std::string> Names(const std::vector<app::WalkSite>& sites) {
  std::vector<std::string> names;
  for (const app::WalkSite& walk : sites) names.push_back(walk.site.name);
  return names;
}

class CopyWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::WriteFile(
        dir_ / "a", CrLf({"Subject: a", "", "http://www.one.example.com/ http://two.example.net/",
                          "http://three.example.org/ http://four.example.info/"}));
    run_.settings.Mail.SiteLimit = 2;
    run_.sites_handed = true;
  }

  // The sites of `source` as the lookups' pass hands them over.
  void Hand(const input::SpamCopyRef& source, int limit) {
    app::HandSites(run_, source, app::ReadAdvertisedSites(source, limit));
  }

  testsupport::ScratchDir dir_;
  std::unique_ptr<app::RunContext> held_ =
      std::make_unique<app::RunContext>();  // too large for the stack
  app::RunContext& run_ = *held_;
};

TEST_F(CopyWalkTest, EachCopyTakesItsOwnSites) {
  const std::string mbox = dir_ / "mbox";
  Hand(Copy(dir_ / "a"), 1);
  // While the pass hands sites over it takes none: a mailbox named twice
  // would take its first visit's sites and drop every copy's before it.
  run_.sites_handed = false;
  EXPECT_FALSE(app::TakeHandedSites(run_, Copy(dir_ / "a")));
  run_.sites_handed = true;
  Hand(Copy(mbox, 0, 40), 1);  // two messages of one mailbox, told apart by their ranges
  Hand(Copy(mbox, 40), 1);
  Hand(Copy(dir_ / "b"), 1);
  // A copy the pass never saw (it came meanwhile) gets none, and takes none.
  EXPECT_FALSE(app::TakeHandedSites(run_, Copy(dir_ / "new")));
  EXPECT_EQ(run_.handed_sites.size(), 4u);
  ASSERT_TRUE(app::TakeHandedSites(run_, Copy(dir_ / "a")));
  // The first message went meanwhile: the second still gets its own.
  std::optional<analysis::SiteFinder> second = app::TakeHandedSites(run_, Copy(mbox, 40));
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->found.empty());  // no such file: nothing advertised
  EXPECT_FALSE(app::TakeHandedSites(run_, Copy(mbox, 0, 40)));
  EXPECT_EQ(run_.handed_sites.size(), 1u);
}

TEST_F(CopyWalkTest, HandedSitesKeepOnlyTheSitesAndTellWhetherLinksWereLeft) {
  analysis::SiteFinder some = app::ReadAdvertisedSites(Copy(dir_ / "a"), 1);
  analysis::DropLinks(some);
  EXPECT_TRUE(some.links.empty());
  EXPECT_TRUE(some.links_dropped);
  ASSERT_EQ(some.found.size(), 1u);
  analysis::SiteFinder all = app::ReadAdvertisedSites(Copy(dir_ / "a"), 10);
  analysis::DropLinks(all);
  EXPECT_FALSE(all.links_dropped);
  EXPECT_EQ(all.found.size(), 4u);
}

TEST_F(CopyWalkTest, TheWalkChoosesAsReadingTheCopyWouldWhenHandedSitesRunShort) {
  const std::vector<std::string> in_turn = Names(app::ChooseWalkSites(run_, Copy(dir_ / "a")));
  EXPECT_EQ(in_turn, (std::vector<std::string>{"example.com", "example.net"}));
  // Enough sites handed over: taken as they are.
  Hand(Copy(dir_ / "a"), 3);
  EXPECT_EQ(Names(app::ChooseWalkSites(run_, Copy(dir_ / "a"))), in_turn);
  EXPECT_TRUE(run_.handed_sites.empty());
  // Fewer than the walk wants, links left unread: the copy is read again.
  Hand(Copy(dir_ / "a"), 1);
  EXPECT_EQ(Names(app::ChooseWalkSites(run_, Copy(dir_ / "a"))), in_turn);
}

}  // namespace
