// The excluded-names list BADNAME in the current directory and the length and
// dot rules of the screening.
#include "analysis/excluded_names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/current_dir.h"
#include "support/scratch.h"
#include "support/unprivileged.h"

namespace {

using testsupport::CurrentDir;
using testsupport::ScratchDir;
using testsupport::WriteFile;

struct SiteCase {
  const char* site;
  bool accepted;
};

// The list as the run holds it; Open reports whether BADNAME is there.
struct Excluded {
  analysis::ExcludedNames list;
  // May be called again on the same object, as Screening does after each change of BADNAME;
  // `present` then tells of the latest call.
  bool Open() {
    analysis::OpenExcludedNames(list);
    return list.present;
  }
  // Answers from the list as Open left it, so a test calls Open first. The file is looked up in
  // the current directory, which is why the tests hold a CurrentDir for as long as they ask.
  bool Accepts(const char* site) { return analysis::IsAcceptableSite(list, util::ShortText(site)); }
};

// Takes a pair of pointers so that tables of different lengths can share it. `list` serves only to
// label a failure with the state of BADNAME.
void ExpectScreening(Excluded& excluded, const SiteCase* begin, const SiteCase* end,
                     const char* list) {
  for (const SiteCase* c = begin; c != end; ++c) {
    EXPECT_EQ(excluded.Accepts(c->site), c->accepted) << c->site << " with " << list;
  }
}

TEST(ExcludedNames, Screening) {
  ScratchDir dir;
  CurrentDir here(dir.path());
  Excluded excluded;
  // The length border lies between a.co with 4 characters, refused, and a.com with 5, accepted.
  // localhost is long enough but has no dot. The table is used twice, since an empty BADNAME must
  // change none of these answers.
  const SiteCase without_list[] = {
      {"a.com", true},      {"example.com", true}, {"a.co", false},
      {"localhost", false}, {"", false},           {"spam.example.com", true},
  };
  ASSERT_FALSE(excluded.Open());
  ExpectScreening(excluded, std::begin(without_list), std::end(without_list), "no BADNAME");

  WriteFile(dir / "BADNAME", "");
  ASSERT_TRUE(excluded.Open());
  ExpectScreening(excluded, std::begin(without_list), std::end(without_list), "an empty BADNAME");

  // Has an empty line in the middle, a trailing blank, capitals and a last line without a line
  // end. last.example.edu must still be refused, so the empty line does not end the list.
  WriteFile(dir / "BADNAME",
            "spam.example.com\r\nexample.org\r\nCaps.Example.Net\r\ntrail.example.com \r\n\r\n"
            "a.co\r\nlast.example.edu");
  ASSERT_TRUE(excluded.Open());
  // A listed name counts only if the whole line equals the site, byte for byte. Neither subdomains
  // nor longer names that contain it are caught, and an entry with capitals does not match the
  // lower-case site.
  const SiteCase with_list[] = {
      {"spam.example.com", false},  // listed
      {"example.org", false},       // listed
      {"sub.example.org", true},    // only the parent is listed
      {"example.org.uk", true},     // the listed name is a part
      {"caps.example.net", true},   // listed with capitals
      {"trail.example.com", true},  // listed with a trailing blank
      {"last.example.edu", false},  // last line without a line end
      {"a.co", false},
      {"other.example.com", true},
  };
  ExpectScreening(excluded, std::begin(with_list), std::end(with_list), "a BADNAME");
}

// The reason a refusal records, as the log and --explain tell it: a
// listed site is said to be listed, whatever else it breaks.
TEST(ExcludedNames, ScreeningGivesItsReason) {
  ScratchDir dir;
  CurrentDir here(dir.path());
  WriteFile(dir / "BADNAME", "spam.example.com\r\nbad;name.example\r\nab.c\r\n");
  Excluded excluded;
  ASSERT_TRUE(excluded.Open());
  using Refusal = analysis::SiteRefusal;
  const struct {
    const char* site;
    // Switches the host name check on. With it evil;name.example is refused as no host name;
    // without it the same text passes, since it is long enough and has a dot.
    bool host_rule;
    // The list is asked before the other rules, so ab.c gives kExcluded although its 4 characters
    // would also be too few. kTooShort covers a missing dot too, as localhost shows.
    Refusal refusal;
  } cases[] = {
      {"other.example.com", true, Refusal::kNone},
      {"spam.example.com", true, Refusal::kExcluded},
      {"bad;name.example", true, Refusal::kExcluded},  // listed and no host name
      {"evil;name.example", true, Refusal::kNotHostName},
      {"evil;name.example", false, Refusal::kNone},  // a typed text needs no host name
      {"ab.c", false, Refusal::kExcluded},           // listed and too short
      {"a.co", true, Refusal::kTooShort},
      {"localhost", true, Refusal::kTooShort},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(analysis::ScreenSite(excluded.list, util::ShortText(c.site), c.host_rule), c.refusal)
        << c.site << " " << c.host_rule;
  }
}

TEST(ExcludedNames, ListChangedDuringTheRunIsReadAgain) {
  ScratchDir dir;
  CurrentDir here(dir.path());
  Excluded excluded;
  WriteFile(dir / "BADNAME", "one.example.com\r\n");
  ASSERT_TRUE(excluded.Open());
  EXPECT_FALSE(excluded.Accepts("one.example.com"));
  // Open is not called again, so Accepts itself has to notice the new contents. Both directions
  // are checked: the name that left the list passes and the one that came in is refused.
  WriteFile(dir / "BADNAME", "two.example.com\r\nthree.example.com\r\n");
  EXPECT_TRUE(excluded.Accepts("one.example.com"));
  EXPECT_FALSE(excluded.Accepts("two.example.com"));
}

TEST(ExcludedNames, ListCreatedDuringTheRunIsNotConsulted) {
  ScratchDir dir;
  CurrentDir here(dir.path());
  Excluded excluded;
  ASSERT_FALSE(excluded.Open());
  // Open found no list, and that answer holds until the next Open, so the file created here has no
  // effect.
  WriteFile(dir / "BADNAME", "one.example.com\r\n");
  EXPECT_TRUE(excluded.Accepts("one.example.com"));
}

TEST(ExcludedNames, ReadOnlyListStillCounts) {
  ScratchDir dir;
  CurrentDir here(dir.path());
  Excluded excluded;
  WriteFile(dir / "BADNAME", "one.example.com\r\n");
  // Replaces all permission bits, leaving the file without write access. Opening the list must
  // therefore not ask for more than reading.
  std::filesystem::permissions(dir / "BADNAME", std::filesystem::perms::owner_read);
  ASSERT_TRUE(excluded.Open());
  EXPECT_FALSE(excluded.Accepts("one.example.com"));
}

TEST(ExcludedNames, DirectoryNamedBadnameIsNoList) {
  ScratchDir dir;
  CurrentDir here(dir.path());
  Excluded excluded;
  // The name exists but is no regular file, so it has to count as no list instead of ending the
  // run with an error.
  testsupport::MakeDir(dir / "BADNAME");
  EXPECT_FALSE(excluded.Open());
  EXPECT_TRUE(excluded.Accepts("one.example.com"));
}

TEST(ExcludedNamesDeathTest, ListRemovedDuringTheRunEndsIt) {
  ScratchDir dir;
  CurrentDir here(dir.path());
  Excluded excluded;
  WriteFile(dir / "BADNAME", "one.example.com\r\n");
  ASSERT_TRUE(excluded.Open());
  // Shows that the list could be read before it was removed, so the exit below comes from the
  // removal. The exit code 2 is also the number in the message.
  EXPECT_FALSE(excluded.Accepts("one.example.com"));
  std::filesystem::remove(dir / "BADNAME");
  EXPECT_EXIT(excluded.Accepts("two.example.com"), testing::ExitedWithCode(2),
              "^Runtime error 2 .*BADNAME");
}

TEST(ExcludedNamesDeathTest, ListMadeUnreadableDuringTheRunEndsIt) {
  ScratchDir dir;
  CurrentDir here(dir.path());
  Excluded excluded;
  WriteFile(dir / "BADNAME", "one.example.com\r\n");
  ASSERT_TRUE(excluded.Open());
  EXPECT_FALSE(excluded.Accepts("one.example.com"));
  std::filesystem::permissions(dir / "BADNAME", std::filesystem::perms::none);
  // Has to happen in the parent, while it still has the rights to give the directory away.
  testsupport::HandOverToUnprivileged(dir.path());  // root reads any file
  // EXPECT_EXIT runs the block in a child process, so only the child loses its privileges and the
  // parent can still remove the directory. Code 5 tells an unreadable list from a missing one,
  // which gives 2.
  EXPECT_EXIT(
      {
        testsupport::DropPrivileges();
        excluded.Accepts("two.example.com");
      },
      testing::ExitedWithCode(5), "^Runtime error 5 .*BADNAME");
}

TEST(ExcludedNames, HostNames) {
  struct Case {
    const char* site;
    bool host_name;
  } cases[] = {
      {"relay.example.net", true},   {"x_1-2.Example.COM", true}, {"192.0.2.7", true},
      {"victim@example.com", false}, {"a.example.com;rm", false}, {"a example.com", false},
      {"a.example.com\t", false},    {"a.example.com>", false},   {"h\xc3\xa4.example", false},
      {"a/b.example.com", false},    {"a|b.example.com", false},  {"$(x).example.com", false},
  };
  // Letters of either case, digits, dots, hyphens and underscores pass. A single other byte is
  // enough to refuse, be it a trailing tab or a UTF-8 letter.
  for (const Case& c : cases) EXPECT_EQ(analysis::IsHostName(c.site), c.host_name) << c.site;
}

}  // namespace
