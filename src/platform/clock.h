// The local clock and the environment, replaceable in tests.
#pragma once

#include <string>
#include <string_view>

namespace platform {

struct ClockReading {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

// Local date and time, or the clock a test installed.
ClockReading ReadClock();

// Tests install their own clock; nullptr puts the real one back.
void SetClockForTests(ClockReading (*clock)());

// The value of an environment variable, its name matched without regard to
// letter case; empty when it is not set.
std::string EnvironmentValue(std::string_view name);

// A seed that differs from run to run.
unsigned long long RandomSeed();

}  // namespace platform
