// Settling the candidate sites: the "news." prefix, duplicates, screening and
// the postmaster address.
#include "analysis/address_selection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "analysis/complaint_kinds.h"
#include "analysis/excluded_names.h"
#include "analysis/header_set.h"
#include "support/current_dir.h"
#include "support/scratch.h"

namespace {

using analysis::ComplaintKind;

// One prefix goes per call, in lower case and with its dot, and only from the very start:
// "news.news.example.com" keeps its second "news.", while "newsroom" and a bare "news" stay whole.
// "news." alone leaves an empty site, which later screening has to refuse.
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
    // Fresh targets for each row, so no row sees what an earlier one left.
    analysis::ComplaintTargets targets;
    analysis::SetSite(targets.PathTarget, c.before);
    analysis::StripNewsPrefix(targets);
    EXPECT_EQ(analysis::Reads(targets.PathTarget).view(), c.after) << c.before;
  }
}

// The rows fix which of two equal targets survives. The path target has no switch and always wins;
// a sender gives way to an equal message-id, and a posting host gives way to any of the other
// three. With path, sender and message-id all "p.example", only the host stays on, hence "010".
// The last row has a sender that is off and empty, and it still switches off the equally empty
// host.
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
    // One digit for each switch, "1" for on. The path target has none and so does not appear.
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
    analysis::ComplaintTargets targets;
    analysis::SetSite(targets.PathTarget, c.path);
    analysis::SetSite(targets.SenderTarget, c.sender);
    targets.SenderTargetEnabled = c.sender_on;
    analysis::SetSite(targets.PostingHostTarget, c.host);
    targets.PostingHostTargetEnabled = c.host_on;
    analysis::SetSite(targets.MessageIdTarget, c.mid);
    targets.MessageIdTargetEnabled = c.mid_on;
    analysis::DropDuplicateTargets(targets);
    // Joined into one text so that a failing row shows all three switches at once.
    std::string flags;
    for (bool on : {targets.SenderTargetEnabled, targets.PostingHostTargetEnabled,
                    targets.MessageIdTargetEnabled}) {
      flags += on ? '1' : '0';
    }
    EXPECT_EQ(flags, c.flags_after) << c.name;
  }
}

TEST(AddressSelection, CompleteAddress) {
  // 78 characters, so the full address has 11 + 78 = 89. A `max` of 72 then keeps "postmaster@"
  // and the first 61 characters of the site, while 255 keeps everything.
  const std::string long_site = std::string(70, 's') + ".example";
  struct Case {
    // Owning strings, unlike the other tables, because some rows are computed and a pointer into a
    // temporary would dangle.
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
    // Changes the text in place; one that already holds an "@" is expected back unchanged.
    analysis::CompleteAddress(text, c.max);
    EXPECT_EQ(text.view(), c.completed);
  }
}

// Screening through AcceptPathTarget and AcceptExtraTarget, without BADNAME.
class Settle : public testing::Test {
 protected:
  void SetUp() override {
    // The directory has to be changed before the excluded names are opened, so that a list lying
    // where the tests were started cannot affect the results. The assertion stops the test if one
    // was found all the same.
    here_ = std::make_unique<testsupport::CurrentDir>(dir_.path());
    analysis::OpenExcludedNames(excluded_);
    ASSERT_FALSE(excluded_.present);
  }
  bool AcceptPath() { return analysis::AcceptPathTarget(targets_, excluded_); }
  // `derived` is true for a site taken from headers and false for an address the user typed; the
  // two are screened differently.
  bool AcceptExtra(ComplaintKind kind, bool derived) {
    return analysis::AcceptExtraTarget(targets_, switches_, kind, derived, excluded_);
  }
  // The switch for the whole run, as opposed to `PostingHostTargetEnabled`, which belongs to the
  // current targets.
  bool PostingHostOn() const { return switches_.On[analysis::kPostingHostKind]; }
  // Declared before `here_` because members are destroyed in reverse order: the change of
  // directory is undone while the scratch directory still exists.
  testsupport::ScratchDir dir_;
  std::unique_ptr<testsupport::CurrentDir> here_;
  analysis::ExcludedNames excluded_;
  analysis::ComplaintTargets targets_;
  analysis::KindSwitches switches_;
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
    analysis::SetSite(targets_.PathTarget, c.site);
    EXPECT_EQ(AcceptPath(), c.accepted) << c.site;
    // Checked for refused sites too: their text must not have become an address.
    EXPECT_EQ(analysis::Reads(targets_.PathTarget).view(), c.after) << c.site;
  }
}

// The three extra kinds share one set of targets here, so each refusal can be seen to leave the
// others usable.
TEST_F(Settle, RefusalsClearTheirKindOnly) {
  analysis::SetSite(targets_.SenderTarget, "bad;site.example.com");
  targets_.SenderTargetEnabled = true;
  analysis::SetSite(targets_.PostingHostTarget, "dial.example.com");
  targets_.PostingHostTargetEnabled = true;
  analysis::SetSite(targets_.MessageIdTarget, "ids.example.com");
  targets_.MessageIdTargetEnabled = true;
  // The ";" makes this one fail. The posting host and message-id are accepted afterwards, which
  // shows that the refusal stayed with the sender.
  EXPECT_FALSE(AcceptExtra(analysis::kSenderKind, true));
  EXPECT_FALSE(targets_.SenderTargetEnabled);
  EXPECT_TRUE(AcceptExtra(analysis::kPostingHostKind, true));
  EXPECT_EQ(analysis::Reads(targets_.PostingHostTarget).view(), "postmaster@dial.example.com");
  EXPECT_TRUE(AcceptExtra(analysis::kMessageIdKind, true));
  EXPECT_EQ(analysis::Reads(targets_.MessageIdTarget).view(), "postmaster@ids.example.com");
  EXPECT_TRUE(PostingHostOn());

  // A refused posting host ends posting-host complaints for the run.
  analysis::SetSite(targets_.PostingHostTarget, "dial");
  EXPECT_FALSE(AcceptExtra(analysis::kPostingHostKind, true));
  EXPECT_FALSE(PostingHostOn());
  // The target's own flag is left alone; for this kind the refusal shows in the run's switch
  // instead.
  EXPECT_TRUE(targets_.PostingHostTargetEnabled);

  // Has a dot but only three characters, so length alone refuses it. Unlike the posting host, a
  // message-id loses its own flag.
  analysis::SetSite(targets_.MessageIdTarget, "a.b");
  EXPECT_FALSE(AcceptExtra(analysis::kMessageIdKind, true));
  EXPECT_FALSE(targets_.MessageIdTargetEnabled);
}

// Cut to the kind's length, a postmaster@ address would name another host.
TEST_F(Settle, SitesTooLongForTheirAddressAreRefused) {
  const std::string fits = std::string(236, 'p') + ".example";  // 11 + 244 = 255
  // 245 characters, which would make an address of 256, one more than a ShortText can hold.
  const std::string too_long = "p" + fits;
  const std::string id_fits = std::string(53, 'm') + ".example";  // 11 + 61 = 72
  analysis::SetSite(targets_.PathTarget, std::string_view(fits));
  EXPECT_TRUE(AcceptPath());
  EXPECT_EQ(analysis::Reads(targets_.PathTarget).view(), "postmaster@" + fits);
  analysis::SetSite(targets_.PathTarget, std::string_view(too_long));
  EXPECT_FALSE(AcceptPath());
  // A refusal leaves the site as it was, neither completed nor cut.
  EXPECT_EQ(analysis::Reads(targets_.PathTarget).view(), too_long);

  // A valid path replaces the refused one, so the checks on the extra kinds start from an accepted
  // path target.
  analysis::SetSite(targets_.PathTarget, "relay.example.net");
  analysis::SetSite(targets_.SenderTarget, std::string_view(too_long));
  targets_.SenderTargetEnabled = true;
  analysis::SetSite(targets_.PostingHostTarget, std::string_view(too_long));
  targets_.PostingHostTargetEnabled = true;
  analysis::SetSite(targets_.MessageIdTarget, std::string_view(id_fits));
  targets_.MessageIdTargetEnabled = true;
  ASSERT_TRUE(AcceptPath());
  EXPECT_FALSE(AcceptExtra(analysis::kSenderKind, true));
  EXPECT_FALSE(targets_.SenderTargetEnabled);
  EXPECT_FALSE(AcceptExtra(analysis::kPostingHostKind, true));
  EXPECT_FALSE(PostingHostOn());
  EXPECT_TRUE(AcceptExtra(analysis::kMessageIdKind, true));
  // Exactly at the limit for a message-id address, which is 72 where the path is allowed 255.
  EXPECT_EQ(analysis::Reads(targets_.MessageIdTarget).size(), 72);

  // One character more makes 11 + 62 = 73, and the site is refused rather than shortened to
  // another host's name.
  analysis::SetSite(targets_.MessageIdTarget, std::string_view("m" + id_fits));
  EXPECT_FALSE(AcceptExtra(analysis::kMessageIdKind, true));
  EXPECT_FALSE(targets_.MessageIdTargetEnabled);
}

TEST_F(Settle, TypedAddressesAreTheUsersOwn) {
  // The host-name rule is for sites taken from headers; a typed mailbox passes.
  analysis::SetSite(targets_.SenderTarget, "abuse@mailer.example.org");
  targets_.SenderTargetEnabled = true;
  EXPECT_TRUE(AcceptExtra(analysis::kSenderKind, false));
  // No second "postmaster@" is put before a text that already has its "@".
  EXPECT_EQ(analysis::Reads(targets_.SenderTarget).view(), "abuse@mailer.example.org");
  // The same text is still in place from the call above, so only `derived` differs: taken from a
  // header, a name with "@" is refused.
  EXPECT_FALSE(AcceptExtra(analysis::kSenderKind, true));
}

}  // namespace
