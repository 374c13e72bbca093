/*
 * Feeds single lines to the settings reader and checks the two objects it fills, the mail settings
 * and the problem report. Limits from 1 to 10 are taken; a refused value puts its key in the
 * problem and leaves the limit at 3. Fresh objects for each case keep one outcome from leaking
 * into the next.
 */
#include <gtest/gtest.h>

#include <string>

#include "settings/mail_settings.h"

namespace {

TEST(SiteSettings, LimitFromOneToTheMostAndNothingElse) {
  struct Case {
    const char* line;
    int32_t limit;  // 0: refused
  } cases[] = {
      {"Site limit: 1", 1},   {"Site limit: 10", 10}, {"Site limit: 07", 7},
      {"Site limit: 0", 0},   {"Site limit: 11", 0},  {"Site limit: ", 0},
      {"Site limit: 3 ", 0},  {"Site limit: -1", 0},  {"Site limit: 100", 0},
      {"Site limit: 4294967299", 0},
  };
  for (const Case& c : cases) {
    settings::MailSettings mail;
    settings::SettingProblem problem;
    // True is expected for refused values too, so a refusal shows only in the problem and the
    // unchanged limit.
    EXPECT_TRUE(settings::ReadMailSettingLine(c.line, mail, problem)) << c.line;
    if (c.limit == 0) {
      // 4294967299 is 2^32 + 3: cut to 32 bits it would be 3, the same as the untouched limit, so
      // only this check tells such a wrap from a refusal.
      EXPECT_EQ(problem.key, "Site limit: ") << c.line;
      EXPECT_EQ(mail.SiteLimit, 3) << c.line;
    } else {
      EXPECT_TRUE(problem.key.empty()) << c.line;
      EXPECT_EQ(mail.SiteLimit, c.limit) << c.line;
    }
  }
}

TEST(SiteSettings, SwitchesAreOffUntilGiven) {
  settings::MailSettings mail;
  settings::SettingProblem problem;
  EXPECT_FALSE(mail.AdvertisedSites || mail.ReportRegistrars);
  settings::ReadMailSettingLine("Advertised sites", mail, problem);
  settings::ReadMailSettingLine("Report registrars", mail, problem);
  EXPECT_TRUE(mail.AdvertisedSites && mail.ReportRegistrars && problem.key.empty());
}

}  // namespace
