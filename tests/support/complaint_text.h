// Texts that complaint files and reports are compared with in many tests.
#pragma once

#include <string>

namespace testsupport {

inline const std::string kBegin = "============Begin Forwarded Message==============";
inline const std::string kEnd = "============End Forwarded Message==============";

// LF line ends made CR LF; a CR LF stays as it is.
inline std::string Crlf(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

}  // namespace testsupport
