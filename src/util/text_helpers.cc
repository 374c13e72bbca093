/*
 * Cuts, searches, recases and builds short texts; KeepFirst changes its argument in place, the
 * others return a result.
 */
#include "util/text_helpers.h"

#include <cstdio>

namespace util {

void KeepFirst(ShortText& text, int count) {
  if (count <= 0) {
    text.Clear();
  } else if (count < text.size()) {
    // Only the length drops; the bytes past it stay as they were.
    text.length = static_cast<uint8_t>(count);
  }
}

// i is a 1-based position, which leaves 0 free for "not found". For "a.b.c", '.' and nth 2 it
// meets position 4, then returns 2.
int NthLastPos(const ShortText& text, char c, int nth) {
  int found = 0;
  for (int i = text.size(); i >= 1; --i) {
    if (text[i - 1] == c && ++found == nth) return i;
  }
  return 0;
}

ShortText UpperText(const ShortText& text) {
  ShortText result = text;
  for (int i = 0; i < result.size(); ++i) {
    char c = result.bytes[i];
    if (c >= 'a' && c <= 'z') result.bytes[i] = static_cast<char>(c - 32);
  }
  return result;
}

ShortText LowerText(const ShortText& text) {
  ShortText result = text;
  for (int i = 0; i < result.size(); ++i) {
    char c = result.bytes[i];
    if (c >= 'A' && c <= 'Z') result.bytes[i] = static_cast<char>(c + 32);
  }
  return result;
}

ShortText DecimalText(long long value) {
  char digits[24];
  int n = std::snprintf(digits, sizeof digits, "%lld", value);
  return ShortText(std::string_view(digits, static_cast<size_t>(n)));
}

}  // namespace util
