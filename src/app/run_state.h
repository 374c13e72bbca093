// Run-wide values of the run sequence.
#pragma once

#include <cstdint>

namespace app {

struct RunCounters {
  int32_t ArticlesReported = 0;
  int32_t MessagesCreated = 0;
};

struct ProgressAnchor {
  int Column = 1;
  int UpperRow = 0;
  int LowerRow = 1;
  bool Known = false;  // false: the terminal gave no position, move relatively
};

extern RunCounters g_counters;
extern bool g_interactive_mode;  // InteractiveMode
extern ProgressAnchor g_anchor;
extern int32_t g_start_day;  // StartDay

}  // namespace app
