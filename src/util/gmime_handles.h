// GMime objects held by owners that free them, and the library's start-up,
// done once and only by the code that needs it (runs without mail pay
// nothing).
#pragma once

#include <gmime/gmime.h>

#include <memory>
#include <string>

namespace util {

void EnsureGMime();

struct GObjectUnref {
  void operator()(void* object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
  void operator()(void* memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<char, GFree>;

struct FormatOptionsFree {
  void operator()(GMimeFormatOptions* options) const { g_mime_format_options_free(options); }
};
using FormatOptionsPtr = std::unique_ptr<GMimeFormatOptions, FormatOptionsFree>;

// A string GMime returned, taken over and freed; "" for none.
inline std::string TakeGString(char* text) {
  GCharPtr owned(text);
  return owned ? std::string(owned.get()) : std::string();
}

}  // namespace util
