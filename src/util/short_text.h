// ShortText: a text of at most 255 bytes that lives without the heap, so the
// 255-character rule holds everywhere by construction and no line costs an
// allocation.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace util {

inline constexpr int kMaxTextLength = 255;

struct ShortText {
  uint8_t length = 0;
  char bytes[kMaxTextLength];

  ShortText() = default;
  // Cut at 255.
  ShortText(std::string_view text) { Set(text); }  // NOLINT: implicit by design
  ShortText(const char* text) : ShortText(std::string_view(text)) {}

  int size() const { return length; }
  bool empty() const { return length == 0; }
  std::string_view view() const { return std::string_view(bytes, length); }
  char operator[](int index) const { return bytes[index]; }
  char last() const { return length > 0 ? bytes[length - 1] : '\0'; }

  // Replaces the value, cut to `max` characters.
  void Set(std::string_view text, int max = kMaxTextLength) {
    size_t n = text.size() < static_cast<size_t>(max) ? text.size() : static_cast<size_t>(max);
    if (n > 0) std::memmove(bytes, text.data(), n);
    length = static_cast<uint8_t>(n);
  }
  void Clear() { length = 0; }
  // Appends, cut at 255 characters.
  ShortText& operator+=(std::string_view text) {
    size_t room = kMaxTextLength - length;
    size_t n = text.size() < room ? text.size() : room;
    if (n > 0) std::memmove(bytes + length, text.data(), n);
    length = static_cast<uint8_t>(length + n);
    return *this;
  }
  ShortText& operator+=(const ShortText& text) { return *this += text.view(); }
  ShortText& operator+=(const char* text) { return *this += std::string_view(text); }
  ShortText& operator+=(char c) { return *this += std::string_view(&c, 1); }
};

inline bool operator==(const ShortText& a, const ShortText& b) { return a.view() == b.view(); }
inline bool operator==(const ShortText& a, std::string_view b) { return a.view() == b; }

inline ShortText operator+(ShortText a, std::string_view b) { return a += b; }
inline ShortText operator+(ShortText a, const ShortText& b) { return a += b.view(); }
inline ShortText operator+(ShortText a, const char* b) { return a += std::string_view(b); }

// 1-based position of the first occurrence of `needle`; 0 when absent or
// when `needle` is empty.
inline int Pos(std::string_view needle, std::string_view haystack) {
  if (needle.empty()) return 0;
  size_t at = haystack.find(needle);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}
inline int Pos(std::string_view needle, const ShortText& haystack) {
  return Pos(needle, haystack.view());
}

// `count` characters from the 1-based `start`; never fails.
inline ShortText Copy(const ShortText& text, int start, int count) {
  if (start < 1) start = 1;
  if (start > text.size() || count <= 0) return ShortText();
  int available = text.size() - start + 1;
  return ShortText(std::string_view(text.bytes + start - 1, count < available ? count : available));
}

inline bool StartsWith(const ShortText& text, std::string_view prefix) {
  return text.view().substr(0, prefix.size()) == prefix;
}

}  // namespace util
