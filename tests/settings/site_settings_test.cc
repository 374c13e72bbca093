/*
 * Checks the number limits and the switches for sites through the settings line reader, without
 * running the program. In both number tables 0 marks a refusal, which is possible because 0 itself
 * is refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "settings/mail_settings.h"

namespace {

// Both bounds, 1 and 10, are accepted, and a leading zero does no harm. 4294967299 is 2^32 + 3:
// cut to 32 bits it would pass as 3, which is also the default, so only the check of the problem's
// key would notice.
TEST(SiteSettings, LimitFromOneToTheMostAndNothingElse) {
  struct Case {
    const char* line;
    int32_t limit;  // 0: refused
  } cases[] = {
      {"Site limit: 1", 1},          {"Site limit: 10", 10}, {"Site limit: 07", 7},
      {"Site limit: 0", 0},          {"Site limit: 11", 0},  {"Site limit: ", 0},
      {"Site limit: 3 ", 0},         {"Site limit: -1", 0},  {"Site limit: 100", 0},
      {"Site limit: 4294967299", 0},
  };
  for (const Case& c : cases) {
    settings::MailSettings mail;
    settings::SettingProblem problem;
    EXPECT_TRUE(settings::ReadMailSettingLine(c.line, mail, problem)) << c.line;
    if (c.limit == 0) {
      EXPECT_EQ(problem.key, "Site limit: ") << c.line;
      // The settings are new for each line, so this is the default, which a refused value must
      // leave alone.
      EXPECT_EQ(mail.SiteLimit, 3) << c.line;
    } else {
      EXPECT_TRUE(problem.key.empty()) << c.line;
      EXPECT_EQ(mail.SiteLimit, c.limit) << c.line;
    }
  }
}

// The upper bound is 100 times 365, without leap days. 0030 is read as decimal 30, not octal, and
// 4294967661 is 2^32 + 365, again the default if cut to 32 bits.
TEST(SiteSettings, AgeLimitInDaysFromOneToAHundredYears) {
  struct Case {
    const char* line;
    int32_t days;  // 0: refused
  } cases[] = {
      {"Site age limit: 1", 1},          {"Site age limit: 365", 365},
      {"Site age limit: 36500", 36500},  {"Site age limit: 0030", 30},
      {"Site age limit: 0", 0},          {"Site age limit: 36501", 0},
      {"Site age limit: ", 0},           {"Site age limit: 30 ", 0},
      {"Site age limit: -5", 0},         {"Site age limit: 1y", 0},
      {"Site age limit: 4294967661", 0},
  };
  for (const Case& c : cases) {
    settings::MailSettings mail;
    settings::SettingProblem problem;
    EXPECT_TRUE(settings::ReadMailSettingLine(c.line, mail, problem)) << c.line;
    if (c.days == 0) {
      EXPECT_EQ(problem.key, "Site age limit: ") << c.line;
      EXPECT_EQ(mail.SiteAgeLimit, 365) << c.line;
    } else {
      EXPECT_TRUE(problem.key.empty()) << c.line;
      EXPECT_EQ(mail.SiteAgeLimit, c.days) << c.line;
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
