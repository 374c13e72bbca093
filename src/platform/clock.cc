/*
 * Reads the local date and time, looks up environment variables and derives a seed; a clock
 * installed by a test replaces only the date and time, while the seed still comes from the real
 * clock.
 */
#include "platform/clock.h"

#include <time.h>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

ClockReading (*g_test_clock)() = nullptr;

}  // namespace

ClockReading ReadClock() {
  if (g_test_clock != nullptr) return g_test_clock();
  ClockReading reading;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local;
  localtime_r(&now.tv_sec, &local);
  reading.year = local.tm_year + 1900;
  reading.month = local.tm_mon + 1;
  reading.day = local.tm_mday;
  reading.hour = local.tm_hour;
  reading.minute = local.tm_min;
  // A leap second arrives as 60 and is reported as 59, which keeps the field within 0 to 59.
  reading.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  // Rounded down: 987654321 ns gives 98, so the result runs from 0 to 99.
  reading.hundredths = static_cast<int>(now.tv_nsec / 10000000);
  return reading;
}

void SetClockForTests(ClockReading (*clock)()) { g_test_clock = clock; }

std::string EnvironmentValue(std::string_view name) {
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view item(*entry);
    // The '=' must follow the name directly: for PATH, the entry "PATHEXT=x" is passed over
    // because item[4] is 'E'.
    if (item.size() <= name.size() || item[name.size()] != '=') continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i) {
      char a = item[i], b = name[i];
      if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
      if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 32);
      same = a == b;
    }
    if (same) return std::string(item.substr(name.size() + 1));
  }
  return std::string();
}

unsigned long long RandomSeed() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<unsigned long long>(now.tv_sec) * 1000000007ULL ^
         static_cast<unsigned long long>(now.tv_nsec) ^
         (static_cast<unsigned long long>(getpid()) << 32);
}

}  // namespace platform
