// Checks of permission refusals: root is refused almost nothing, so when the
// tests run as root (as in CI) such a check runs as an unprivileged user in a
// child process instead of being skipped. Run by an ordinary user, the helpers
// change nothing.
#pragma once

#include <string>

namespace testsupport {

// The user and group the checks drop to: "nobody" and its group.
inline constexpr unsigned kUnprivilegedId = 65534;

// Gives `path` and everything below it (links not followed) to the
// unprivileged user, so that it owns the scratch files as an ordinary user
// owns their own, with their permission bits unchanged. Only as root.
void HandOverToUnprivileged(const std::string& path);

// Drops the calling process to the unprivileged user and group, leaving no
// supplementary group; call it in a child (a death test's statement, or
// before an exec). Only as root. When the drop fails the process ends with
// exit code 125 and a report on standard error, so no check passes by
// running privileged.
void DropPrivileges();

}  // namespace testsupport
