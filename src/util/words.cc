/*
 * Trims, splits and completes text; trimmed text and words are views into the caller's characters,
 * which must outlive them.
 */
#include "util/words.h"

namespace util {

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> SplitAtBlanks(std::string_view text) {
  std::vector<std::string_view> words;
  size_t pos = 0;
  while (pos < text.size()) {
    if (IsBlank(text[pos])) {
      ++pos;
      continue;
    }
    size_t end = pos;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    words.push_back(text.substr(pos, end - pos));
    // end has moved at least one character past pos, so the loop always advances.
    pos = end;
  }
  return words;
}

std::string WithTrailingSlash(std::string_view dir) {
  std::string path(dir);
  // A slash added to an empty name would make it the root directory.
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

}  // namespace util
