// Day numbers, date and time texts, the daylight-saving rule and the zone
// suffix.
#include "util/calendar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/clock.h"

namespace {

using util::CalendarDate;
using util::DateOfDayNumber;
using util::DayNumber;

// The clock the calendar sees, set by each test.
platform::ClockReading g_now;
// Reads g_now at each call, so a test moves the time by assigning g_now, without installing the
// clock again.
platform::ClockReading FixedClock() { return g_now; }

// Installs FixedClock before a test and takes it out afterwards. TZ belongs to the whole process,
// so its earlier state is put back too, or one test's zone would leak into the next.
class FixedClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied, because a later setenv may change what the pointer refers to. An empty optional
    // means TZ was unset, which differs from a set but empty value.
    if (const char* tz = std::getenv("TZ")) saved_tz_ = std::string(tz);
    platform::SetClockForTests(FixedClock);
  }
  void TearDown() override {
    platform::SetClockForTests(nullptr);
    if (saved_tz_) {
      setenv("TZ", saved_tz_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
  }
  static void SetDate(int year, int month, int day) {
    g_now = platform::ClockReading{year, month, day, 14, 3, 7, 0};
  }

 private:
  std::optional<std::string> saved_tz_;
};

// Checks both directions and the text on chosen days. Numbers rise by one a day, also over 29
// February 1996 (729161, then 729162) and the turn to 2000 (730562, then 730563). Weekday 0 is
// Sunday, and a one-digit day is padded with a blank.
TEST(Calendar, EdgeCases) {
  struct Case {
    int year, month, day;
    int32_t number;
    int weekday;
    const char* text;
  };
  const Case cases[] = {
      {1996, 12, 10, 729446, 2, "Tue, 10 Dec 1996"}, {1996, 12, 5, 729441, 4, "Thu,  5 Dec 1996"},
      {1996, 12, 9, 729445, 1, "Mon,  9 Dec 1996"},  {1996, 12, 11, 729447, 3, "Wed, 11 Dec 1996"},
      {1996, 2, 29, 729161, 4, "Thu, 29 Feb 1996"},  {1996, 3, 1, 729162, 5, "Fri,  1 Mar 1996"},
      {2000, 1, 1, 730563, 6, "Sat,  1 Jan 2000"},   {2000, 2, 29, 730622, 2, "Tue, 29 Feb 2000"},
      {1999, 12, 31, 730562, 5, "Fri, 31 Dec 1999"}, {1900, 3, 1, 694098, 4, "Thu,  1 Mar 1900"},
      {2100, 2, 28, 767146, 0, "Sun, 28 Feb 2100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DayNumber(c.year, c.month, c.day), c.number);
    CalendarDate date = DateOfDayNumber(c.number);
    EXPECT_EQ(date.Year, c.year);
    EXPECT_EQ(date.Month, c.month);
    EXPECT_EQ(date.Day, c.day);
    EXPECT_EQ(date.Weekday, c.weekday);
    EXPECT_EQ(util::DateText(c.number).view(), c.text);
  }
}

// Every day of the span converts both ways, matches the C library's calendar
// (weekday included), follows the day before by exactly one day and gives a
// 16-character date text.
TEST(Calendar, RoundTripOverTheWholeSpan) {
  int failures = 0;
  time_t previous = 0;
  // From 1 March 1900 to 28 February 2100, 73,049 days; the loop stops at five failures so that a
  // general error does not flood the report.
  for (int32_t n = 694098; n <= 767146 && failures < 5; ++n) {
    CalendarDate date = DateOfDayNumber(n);
    struct tm wanted = {};
    wanted.tm_year = date.Year - 1900;
    wanted.tm_mon = date.Month - 1;
    wanted.tm_mday = date.Day;
    // timegm works in UTC, so TZ has no influence. It also normalises: an impossible 31 April
    // would come back as 1 May and fail the comparison below.
    time_t seconds = timegm(&wanted);
    struct tm real = {};
    gmtime_r(&seconds, &real);
    // The first day has no predecessor, so the 86,400-second step is checked from the second day
    // on.
    bool same = DayNumber(date.Year, date.Month, date.Day) == n &&
                real.tm_year == date.Year - 1900 && real.tm_mon == date.Month - 1 &&
                real.tm_mday == date.Day && real.tm_wday == date.Weekday &&
                (n == 694098 || seconds == previous + 86400) && util::DateText(n).size() == 16;
    previous = seconds;
    if (!same) {
      ++failures;
      ADD_FAILURE() << "day " << n << " reads " << date.Year << "-" << date.Month << "-" << date.Day
                    << " weekday " << date.Weekday << "; the C library says " << real.tm_year + 1900
                    << "-" << real.tm_mon + 1 << "-" << real.tm_mday << " weekday " << real.tm_wday;
    }
  }
}

TEST_F(FixedClockTest, TimeTextAndTodayReadTheClock) {
  // One-digit parts are padded with zeros, and the 99 hundredths are dropped without rounding up
  // to 09:04:03.
  g_now = platform::ClockReading{1996, 12, 10, 9, 4, 2, 99};
  EXPECT_EQ(util::TimeText().view(), "09:04:02");
  EXPECT_EQ(util::TodayNumber(), 729446);
  g_now = platform::ClockReading{1997, 1, 1, 0, 0, 0, 0};
  EXPECT_EQ(util::TimeText().view(), "00:00:00");
  EXPECT_EQ(util::TodayNumber(), DayNumber(1997, 1, 1));
}

// Pairs of neighbouring days pin the switches: daylight time starts on 7 April 1996 and 8 April
// 2001 and ends on 27 October 1996 and 28 October 2001.
TEST_F(FixedClockTest, StandardTimeSwitchDays) {
  struct Case {
    int year, month, day;
    bool standard;
  };
  const Case cases[] = {
      {1996, 3, 31, true},   {1996, 4, 6, true},   {1996, 4, 7, false},  {1996, 6, 15, false},
      {1996, 10, 26, false}, {1996, 10, 27, true}, {1996, 10, 31, true}, {1996, 1, 15, true},
      {2001, 4, 1, true},    {2001, 4, 7, true},   {2001, 4, 8, false},  {2001, 10, 27, false},
      {2001, 10, 28, true},  {2001, 12, 31, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" +
                 std::to_string(c.day));
    SetDate(c.year, c.month, c.day);
    EXPECT_EQ(util::IsStandardTime(), c.standard);
  }
}

// In winter the suffix is the first three characters of TZ, in summer up to three from the fifth
// on, whatever stands there. EST5EDT gives EDT, but CET-1CEST gives 1CE, PST8PD gives PD and GMT
// nothing.
TEST_F(FixedClockTest, ZoneSuffixTakesFixedPositionsOfTz) {
  struct Case {
    const char* tz;
    int month;
    const char* suffix;
  };
  const Case cases[] = {
      {"EST5EDT", 1, "EST"},   {"EST5EDT", 7, "EDT"}, {"CET-1CEST", 1, "CET"},
      {"CET-1CEST", 7, "1CE"}, {"GMT", 1, "GMT"},     {"GMT", 7, ""},
      {"UT", 1, "UT"},         {"PST8PD", 7, "PD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tz) + " month " + std::to_string(c.month));
    setenv("TZ", c.tz, 1);
    SetDate(1996, c.month, 15);
    EXPECT_EQ(util::ZoneSuffix().view(), c.suffix);
  }
}

TEST_F(FixedClockTest, DateStampWithAndWithoutTz) {
  g_now = platform::ClockReading{1996, 12, 10, 14, 3, 7, 0};
  setenv("TZ", "EST5EDT", 1);
  EXPECT_EQ(util::DateStamp(729446).view(), "Tue, 10 Dec 1996 14:03:07 EST");
  unsetenv("TZ");
  // Without TZ the suffix is empty, but the blank before it stays in the stamp.
  EXPECT_EQ(util::ZoneSuffix().view(), "");
  EXPECT_EQ(util::DateStamp(729446).view(), "Tue, 10 Dec 1996 14:03:07 ");
  // The stamp keeps the given day while the clock has moved past midnight.
  g_now = platform::ClockReading{1996, 12, 11, 0, 0, 5, 0};
  EXPECT_EQ(util::DateStamp(729446).view(), "Tue, 10 Dec 1996 00:00:05 ");
}

}  // namespace
