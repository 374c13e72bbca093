// SMTP carries lines of at most 998 bytes before their CR LF (RFC 5321).
#pragma once

#include <cstddef>

namespace output {

inline constexpr size_t kLongestMailLine = 998;

}  // namespace output
