// The one way a run ends early: a report on standard error and an exit code.
#pragma once

#include <string_view>

namespace platform {

// What failed, which decides the error number reported for an errno value.
enum class Failure { kOpen, kRead, kWrite, kOther };

// Not an errno value: the file opened is no regular file (runtime error 5).
inline constexpr int kNotRegularFile = -1;

// The run's error number for a failed operation on `path` with `err` (errno).
// A path holding a NUL byte gives 3, whatever `err` is.
int ErrorNumberFor(Failure failure, int err, std::string_view path);

// The reason a failure with `err` (an errno value or kNotRegularFile) gives.
const char* ErrorText(int err);

// Writes "Runtime error N <operation> <path>: <reason>" to standard error,
// the path's control bytes in caret form, flushes every open output file,
// restores the terminal and exits with N.
[[noreturn]] void Fatal(Failure failure, int err, std::string_view operation,
                        std::string_view path);

// As above with the error number already decided.
[[noreturn]] void FatalNumber(int number, std::string_view operation, std::string_view path,
                              std::string_view reason);

// Ends the run with `code` after flushing output and restoring the terminal.
[[noreturn]] void Exit(int code);

// Ends the run as `signal_number` ends a program (the exit code a shell
// shows is 128 + its number: 130 for SIGINT), after flushing output and
// restoring the terminal.
[[noreturn]] void ExitBySignal(int signal_number);

// Output files register a flush so that a fatal failure keeps what they hold.
using FlushHook = void (*)(void* context);
void RegisterFlush(FlushHook hook, void* context);
void UnregisterFlush(void* context);

// The terminal layer registers how to put the terminal back.
void SetTerminalRestore(void (*restore)());

}  // namespace platform
