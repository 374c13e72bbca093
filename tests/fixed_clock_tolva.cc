// The program as the command-line tests run it: the same code as tolva, with
// the clock fixed by TOLVA_TEST_CLOCK ("YYYY-MM-DD HH:MM:SS.hh") so that
// whole-program tests never depend on the real date. The shipped program
// never reads that variable.
#include <cstdio>
#include <cstdlib>

#include "app/relays_mode.h"
#include "app/run.h"
#include "app/urls_mode.h"
#include "platform/clock.h"

namespace {

platform::ClockReading g_fixed;

platform::ClockReading FixedClock() { return g_fixed; }

}  // namespace

int main(int argc, char** argv) {
  if (const char* text = std::getenv("TOLVA_TEST_CLOCK")) {
    platform::ClockReading& r = g_fixed;
    if (std::sscanf(text, "%d-%d-%d %d:%d:%d.%d", &r.year, &r.month, &r.day, &r.hour, &r.minute,
                    &r.second, &r.hundredths) == 7) {
      platform::SetClockForTests(FixedClock);
    }
  }
  app::RunRelaysModeIfAsked(argc, argv);
  if (app::WantsUrlsMode(argc, argv)) app::RunUrlsMode(argc, argv);
  app::Run(argc, argv);
}
