/*
 * Catches three ending signals and turns them into a number, a count and a byte in a pipe.
 * WatchInterrupts makes the pipe before it installs OnInterrupt; the run then polls the read end
 * or asks PendingInterrupt. StopWatchingInterrupts restores the saved actions before closing the
 * pipe, and leaves number and count standing.
 */
#include "platform/interrupt.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

namespace platform {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile sig_atomic_t g_signal = 0;
volatile sig_atomic_t g_count = 0;
// Both ends of a pipe that the handler writes to: a wait in poll wakes at
// once instead of at its next timeout.
int g_wake[2] = {-1, -1};
volatile sig_atomic_t g_wake_write = -1;

struct sigaction g_previous[std::size(kSignals)];
bool g_installed[std::size(kSignals)];

void OnInterrupt(int signal_number) {
  // The interrupted code may be about to read errno, which write can change.
  int saved_errno = errno;
  if (g_signal == 0) g_signal = signal_number;
  // The cap keeps the count within sig_atomic_t.
  if (g_count < 1000) g_count = g_count + 1;
  if (g_wake_write >= 0) {
    ssize_t ignored = write(g_wake_write, "!", 1);
    (void)ignored;
  }
  errno = saved_errno;
}

}  // namespace

void WatchInterrupts() {
  if (g_wake[0] < 0 && pipe(g_wake) == 0) {
    for (int fd : g_wake) {
      fcntl(fd, F_SETFD, FD_CLOEXEC);
      fcntl(fd, F_SETFL, O_NONBLOCK);  // a full pipe never blocks the handler
    }
    g_wake_write = g_wake[1];
  }
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    g_installed[i] = false;
    if (sigaction(kSignals[i], nullptr, &g_previous[i]) != 0) continue;
    // Skipped entries stay false in g_installed, so stopping does not touch them.
    if (g_previous[i].sa_handler == SIG_IGN) continue;
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // The signals hold each other off, so one handler cannot break into another's test and update.
    for (int other : kSignals) sigaddset(&action.sa_mask, other);
    action.sa_flags = SA_RESTART;
    g_installed[i] = sigaction(kSignals[i], &action, nullptr) == 0;
  }
}

void StopWatchingInterrupts() {
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    if (g_installed[i]) sigaction(kSignals[i], &g_previous[i], nullptr);
    g_installed[i] = false;
  }
  // Withdrawn before the close, so the handler cannot write to a closed or reused descriptor.
  g_wake_write = -1;
  for (int& fd : g_wake) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

int PendingInterrupt() { return g_signal; }

int InterruptCount() { return g_count; }

int InterruptWakeDescriptor() { return g_wake[0]; }

void DrainInterruptWake() {
  if (g_wake[0] < 0) return;
  char buffer[64];
  // Ends when the non-blocking pipe is empty.
  while (read(g_wake[0], buffer, sizeof buffer) > 0) {
  }
}

const char* InterruptName(int signal_number) {
  switch (signal_number) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "another signal";
  }
}

void ForgetInterruptForTests() {
  g_signal = 0;
  g_count = 0;
}

}  // namespace platform
