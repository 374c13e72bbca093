// Day numbers, date and time texts and the time-zone suffix.
#pragma once

#include <cstdint>

#include "util/short_text.h"

namespace util {

struct CalendarDate {
  int Year = 0;
  int Month = 0;
  int Day = 0;
  int Weekday = 0;  // 0 Sunday .. 6 Saturday
};

// Days with every fourth year a leap year; agrees with the Gregorian calendar
// from 1 March 1900 to 28 February 2100.
int32_t DayNumber(int year, int month, int day);
CalendarDate DateOfDayNumber(int32_t n);

// Day number of the clock's current date.
int32_t TodayNumber();

// "Tue, 10 Dec 1996": 16 characters, the day padded with a blank.
ShortText DateText(int32_t n);
// "hh:mm:ss" from the clock.
ShortText TimeText();
// By date alone: false from the day after the first Saturday of April (so
// 8 April when 1 April is a Sunday) to the day before the last Sunday of
// October.
bool IsStandardTime();
// Characters 1-3 (standard time) or 5-7 (daylight time) of TZ; empty without TZ.
ShortText ZoneSuffix();
// DateText(n), a blank, TimeText, a blank, ZoneSuffix.
ShortText DateStamp(int32_t n);

}  // namespace util
