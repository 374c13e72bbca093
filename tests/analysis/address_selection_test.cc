// Settling the candidate sites: the "news." prefix, duplicates, screening and
// the postmaster address.
#include "analysis/address_selection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "analysis/excluded_names.h"
#include "analysis/header_set.h"
#include "settings/settings.h"
#include "support/current_dir.h"
#include "support/scratch.h"

namespace {

using analysis::g_targets;

TEST(AddressSelection, StripNewsPrefix) {
  struct Case {
    const char* before;
    const char* after;
  } cases[] = {
      {"news.example.com", "example.com"},
      {"news.news.example.com", "news.example.com"},
      {"News.example.com", "News.example.com"},
      {"relay.news.example.com", "relay.news.example.com"},
      {"newsroom.example.com", "newsroom.example.com"},
      {"news.", ""},
      {"news", "news"},
  };
  for (const Case& c : cases) {
    g_targets = analysis::ComplaintTargets();
    g_targets.PathTarget = c.before;
    analysis::StripNewsPrefix();
    EXPECT_EQ(g_targets.PathTarget.view(), c.after) << c.before;
  }
}

TEST(AddressSelection, DropDuplicateTargets) {
  struct Case {
    const char* name;
    const char* path;
    const char* sender;
    bool sender_on;
    const char* host;
    bool host_on;
    const char* mid;
    bool mid_on;
    const char* flags_after;  // sender, host, mid
  } cases[] = {
      {"all different", "p.example", "s.example", true, "h.example", true, "m.example", true,
       "111"},
      {"path equals sender", "p.example", "p.example", true, "h.example", true, "m.example", true,
       "011"},
      {"path equals message-id", "p.example", "s.example", true, "h.example", true, "p.example",
       true, "110"},
      {"three the same", "p.example", "p.example", true, "h.example", true, "p.example", true,
       "010"},
      {"sender equals message-id", "p.example", "m.example", true, "h.example", true, "m.example",
       true, "011"},
      {"host equals path", "p.example", "s.example", true, "p.example", true, "m.example", true,
       "101"},
      {"host equals sender", "p.example", "s.example", true, "s.example", true, "m.example", true,
       "101"},
      {"host equals message-id", "p.example", "s.example", true, "m.example", true, "m.example",
       true, "101"},
      {"a switched-off target still counts", "m.example", "m.example", true, "m.example", true,
       "m.example", false, "000"},
      {"letter case counts", "p.example", "P.example", true, "P.EXAMPLE", true, "p.Example", true,
       "111"},
      {"two empty texts are equal", "p.example", "", false, "", true, "m.example", true, "001"},
  };
  for (const Case& c : cases) {
    g_targets.PathTarget = c.path;
    g_targets.SenderTarget = c.sender;
    g_targets.SenderTargetEnabled = c.sender_on;
    g_targets.PostingHostTarget = c.host;
    g_targets.PostingHostTargetEnabled = c.host_on;
    g_targets.MessageIdTarget = c.mid;
    g_targets.MessageIdTargetEnabled = c.mid_on;
    analysis::DropDuplicateTargets();
    std::string flags;
    for (bool on : {g_targets.SenderTargetEnabled, g_targets.PostingHostTargetEnabled,
                    g_targets.MessageIdTargetEnabled}) {
      flags += on ? '1' : '0';
    }
    EXPECT_EQ(flags, c.flags_after) << c.name;
  }
}

TEST(AddressSelection, CompleteAddress) {
  const std::string long_site = std::string(70, 's') + ".example";
  struct Case {
    std::string text;
    int max;
    std::string completed;
  } cases[] = {
      {"example.com", 255, "postmaster@example.com"},
      {"abuse@example.com", 255, "abuse@example.com"},
      {long_site, 72, ("postmaster@" + long_site).substr(0, 72)},
      {long_site, 255, "postmaster@" + long_site},
  };
  for (const Case& c : cases) {
    util::ShortText text(c.text);
    analysis::CompleteAddress(text, c.max);
    EXPECT_EQ(text.view(), c.completed);
  }
}

// Screening through SettlePathTarget and SettleExtraTarget, without BADNAME.
class Settle : public testing::Test {
 protected:
  void SetUp() override {
    here_ = std::make_unique<testsupport::CurrentDir>(dir_.path());
    ASSERT_FALSE(analysis::OpenExcludedNames());
    g_targets = analysis::ComplaintTargets();
    settings::g_settings.UsePostingHost = true;
  }
  void TearDown() override { settings::g_settings.UsePostingHost = false; }
  testsupport::ScratchDir dir_;
  std::unique_ptr<testsupport::CurrentDir> here_;
};

TEST_F(Settle, PathTarget) {
  struct Case {
    const char* site;
    bool accepted;
    const char* after;
  } cases[] = {
      {"news.example.com", true, "postmaster@example.com"},
      {"news.", false, ""},
      {"a.com", true, "postmaster@a.com"},
      {"a.co", false, "a.co"},
      {"localhost", false, "localhost"},
      {"victim@example.com", false, "victim@example.com"},
      {"evil.example.com;rm", false, "evil.example.com;rm"},
      {"white space.example.com", false, "white space.example.com"},
      {"x_1-2.example.com", true, "postmaster@x_1-2.example.com"},
  };
  for (const Case& c : cases) {
    g_targets.PathTarget = c.site;
    EXPECT_EQ(analysis::SettlePathTarget(), c.accepted) << c.site;
    EXPECT_EQ(g_targets.PathTarget.view(), c.after) << c.site;
  }
}

TEST_F(Settle, RefusalsClearTheirKindOnly) {
  g_targets.SenderTarget = "bad;site.example.com";
  g_targets.SenderTargetEnabled = true;
  g_targets.PostingHostTarget = "dial.example.com";
  g_targets.PostingHostTargetEnabled = true;
  g_targets.MessageIdTarget = "ids.example.com";
  g_targets.MessageIdTargetEnabled = true;
  EXPECT_FALSE(analysis::SettleExtraTarget(analysis::kSenderKind, true));
  EXPECT_FALSE(g_targets.SenderTargetEnabled);
  EXPECT_TRUE(analysis::SettleExtraTarget(analysis::kPostingHostKind, true));
  EXPECT_EQ(g_targets.PostingHostTarget.view(), "postmaster@dial.example.com");
  EXPECT_TRUE(analysis::SettleExtraTarget(analysis::kMessageIdKind, true));
  EXPECT_EQ(g_targets.MessageIdTarget.view(), "postmaster@ids.example.com");
  EXPECT_TRUE(settings::g_settings.UsePostingHost);

  // A refused posting host ends posting-host complaints for the run.
  g_targets.PostingHostTarget = "dial";
  EXPECT_FALSE(analysis::SettleExtraTarget(analysis::kPostingHostKind, true));
  EXPECT_FALSE(settings::g_settings.UsePostingHost);
  EXPECT_TRUE(g_targets.PostingHostTargetEnabled);

  g_targets.MessageIdTarget = "a.b";
  EXPECT_FALSE(analysis::SettleExtraTarget(analysis::kMessageIdKind, true));
  EXPECT_FALSE(g_targets.MessageIdTargetEnabled);
}

TEST_F(Settle, TypedAddressesAreTheUsersOwn) {
  // The host-name rule is for sites taken from headers; a typed mailbox passes.
  g_targets.SenderTarget = "abuse@mailer.example.org";
  g_targets.SenderTargetEnabled = true;
  EXPECT_TRUE(analysis::SettleExtraTarget(analysis::kSenderKind, false));
  EXPECT_EQ(g_targets.SenderTarget.view(), "abuse@mailer.example.org");
  EXPECT_FALSE(analysis::SettleExtraTarget(analysis::kSenderKind, true));
}

}  // namespace
