// Interrupts (SIGINT, SIGTERM, SIGHUP) while the run hands files to another
// program: noted instead of ending the run at once, so that the program can
// be ended too and the run can stop in order, its records whole.
#pragma once

namespace platform {

// From now on an interrupt is noted, not acted upon; a signal the run was
// told to ignore stays ignored.
void WatchInterrupts();
// Puts back what the signals did before WatchInterrupts. A noted interrupt
// stays noted.
void StopWatchingInterrupts();

// The first interrupt noted since WatchInterrupts (its signal number), 0
// when none came.
int PendingInterrupt();
// How many interrupts came: a second one asks for a faster end.
int InterruptCount();
// Readable once an interrupt came while watching, for waiting with poll;
// -1 when not watching.
int InterruptWakeDescriptor();
// Empties what InterruptWakeDescriptor holds.
void DrainInterruptWake();

// "SIGINT", "SIGTERM" or "SIGHUP" ("another signal" for any other).
const char* InterruptName(int signal_number);

// Forgets a noted interrupt; for tests, which go on after one.
void ForgetInterruptForTests();

}  // namespace platform
