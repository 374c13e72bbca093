// The program as the command-line tests run it: the same code as tolva, with
// the clock fixed by TOLVA_TEST_CLOCK ("YYYY-MM-DD HH:MM:SS.hh") so that
// whole-program tests never depend on the real date, and killed by SIGKILL
// just before its Nth change to the file system when TOLVA_TEST_KILL_AT is N,
// so that tests can end a run at any such point. The shipped program never
// reads these variables.
#include <signal.h>

#include <cstdio>
#include <cstdlib>

#include "app/explain_mode.h"
#include "app/relays_mode.h"
#include "app/run.h"
#include "app/urls_mode.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace {

platform::ClockReading g_fixed;

platform::ClockReading FixedClock() { return g_fixed; }

long g_changes_left = 0;

void CountChange() {
  if (--g_changes_left == 0) raise(SIGKILL);
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* text = std::getenv("TOLVA_TEST_CLOCK")) {
    platform::ClockReading& r = g_fixed;
    if (std::sscanf(text, "%d-%d-%d %d:%d:%d.%d", &r.year, &r.month, &r.day, &r.hour, &r.minute,
                    &r.second, &r.hundredths) == 7) {
      platform::SetClockForTests(FixedClock);
    }
  }
  app::TakeConfigOption(argc, argv);
  app::RunRelaysModeIfAsked(argc, argv);
  if (app::WantsUrlsMode(argc, argv)) app::RunUrlsMode(argc, argv);
  if (app::WantsExplainMode(argc, argv)) app::RunExplainMode(argc, argv);
  if (const char* text = std::getenv("TOLVA_TEST_KILL_AT")) {
    g_changes_left = std::strtol(text, nullptr, 10);
    if (g_changes_left > 0) platform::SetChangeHookForTests(CountChange);
  }
  app::Run(argc, argv);
}
