/*
 * Converts between dates and running day numbers, and builds date, time and zone texts. DayNumber
 * and DateOfDayNumber undo each other and must change together, since the weekday, DateText and
 * the searches in IsStandardTime rest on them. No state is kept: the clock and TZ are read afresh
 * when needed.
 */
#include "util/calendar.h"

#include <cstdio>
#include <string>

#include "platform/clock.h"

namespace util {
namespace {

// Truncation towards zero, as the formulas require.
int32_t Trunc(double value) { return static_cast<int32_t>(value); }

constexpr const char* kWeekdayNames[7] = {"Sun, ", "Mon, ", "Tue, ", "Wed, ",
                                          "Thu, ", "Fri, ", "Sat, "};
constexpr const char* kMonthNames[13] = {"",     "Jan ", "Feb ", "Mar ", "Apr ", "May ", "Jun ",
                                         "Jul ", "Aug ", "Sep ", "Oct ", "Nov ", "Dec "};

}  // namespace

// January and February count as the last months of the year before, which puts the leap day at the
// end of a year. 10 Dec 1996 gives 729039 + 397 + 10 = 729446.
int32_t DayNumber(int year, int month, int day) {
  int y = month > 2 ? year : year - 1;
  int m = month > 2 ? month + 1 : month + 13;
  return Trunc(365.25 * y) + Trunc(30.6001 * m) + day;
}

CalendarDate DateOfDayNumber(int32_t n) {
  CalendarDate date;
  int32_t y = Trunc((n - 122.1) / 365.25);
  int32_t r = n - Trunc(365.25 * y);
  // For n = 729446, y is 1996, r is 407 and m is 13: day 10 of month 12.
  int32_t m = Trunc(r / 30.6001);
  date.Day = r - Trunc(30.6001 * m);
  date.Month = m < 14 ? m - 1 : m - 13;
  date.Year = date.Month < 3 ? y + 1 : y;
  // Adding 7 after the first remainder keeps a negative n within 0..6, the range DateText needs
  // for its table.
  date.Weekday = ((n + 5) % 7 + 7) % 7;
  return date;
}

int32_t TodayNumber() {
  platform::ClockReading now = platform::ReadClock();
  return DayNumber(now.year, now.month, now.day);
}

ShortText DateText(int32_t n) {
  CalendarDate date = DateOfDayNumber(n);
  int weekday = date.Weekday;
  int month = date.Month >= 1 && date.Month <= 12 ? date.Month : 1;
  char text[64];
  int length = std::snprintf(text, sizeof text, "%s%2d %s%4d", kWeekdayNames[weekday], date.Day,
                             kMonthNames[month], date.Year);
  return ShortText(std::string_view(text, static_cast<size_t>(length)));
}

ShortText TimeText() {
  platform::ClockReading now = platform::ReadClock();
  char text[32];
  int length = std::snprintf(text, sizeof text, "%02d:%02d:%02d", now.hour, now.minute, now.second);
  return ShortText(std::string_view(text, static_cast<size_t>(length)));
}

bool IsStandardTime() {
  int32_t today = TodayNumber();
  CalendarDate date = DateOfDayNumber(today);
  switch (date.Month) {
    case 4: {
      int32_t s = DayNumber(date.Year, 4, 1);
      while (DateOfDayNumber(s).Weekday != 6) ++s;
      return today <= s;
    }
    case 10: {
      // Starts at 31 October and walks back to the last Sunday.
      int32_t s = DayNumber(date.Year, 11, 1) - 1;
      while (DateOfDayNumber(s).Weekday != 0) --s;
      return today >= s;
    }
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
      return false;
    default:
      return true;
  }
}

ShortText ZoneSuffix() {
  std::string tz = platform::EnvironmentValue("TZ");
  if (tz.empty()) return ShortText();
  // With TZ set to EST5EDT, offset 0 yields EST and offset 4 yields EDT.
  size_t start = IsStandardTime() ? 0 : 4;
  if (start >= tz.size()) return ShortText();
  return ShortText(std::string_view(tz).substr(start, 3));
}

// Only the date comes from `n`; the time and the zone follow the clock's current reading.
ShortText DateStamp(int32_t n) {
  ShortText stamp = DateText(n);
  stamp += ' ';
  stamp += TimeText();
  stamp += ' ';
  stamp += ZoneSuffix();
  return stamp;
}

}  // namespace util
