// Blanks, words and directory names: the small text rules that mail keys,
// tables and header fields share, written once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace util {

// A blank separates words in settings values, tables and header fields.
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// `text` without blanks at either end.
std::string_view TrimBlanks(std::string_view text);

// The blank-separated words of `text`, none empty.
std::vector<std::string_view> SplitAtBlanks(std::string_view text);

// `dir` with one "/" at its end (an empty name stays empty).
std::string WithTrailingSlash(std::string_view dir);

}  // namespace util
