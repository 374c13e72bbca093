/*
 * Starts GMime once per process, however many threads ask at once.
 */
#include "util/gmime_handles.h"

namespace util {

void EnsureGMime() {
  static const bool started = [] {
    g_mime_init();
    return true;
  }();
  (void)started;
}

}  // namespace util
