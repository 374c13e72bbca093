/*
 * Loads libcurl at run time and binds its functions into one table of pointers. The first use runs
 * Load once, and its outcome, good or bad, is kept in a static for the rest of the process. Curl()
 * checks that outcome and has to come first; LoadedCurl() hands out the table unchecked, and after
 * a failed load it can hold null pointers.
 */
#include "lookup/curl_library.h"

#include "platform/shared_library.h"

namespace lookup {
namespace {

struct Loaded {
  CurlLibrary functions{};
  bool ok = false;
  std::string reason;
};

// The cast takes its type from the table's member, so a wrong signature there would still bind and
// go wrong when called.
template <typename Function>
bool Bind(void* library, const char* name, Function& function, std::string& reason) {
  function = reinterpret_cast<Function>(platform::SharedLibrarySymbol(library, name));
  if (function == nullptr) reason = std::string("libcurl has no ") + name;
  return function != nullptr;
}

Loaded Load() {
  Loaded loaded;
  void* library = platform::LoadSharedLibrary("libcurl.so.4", loaded.reason);
  if (library == nullptr) return loaded;
  CurlLibrary& f = loaded.functions;
  std::string& why = loaded.reason;
  // The chain stops at the first function not found, so `why` names that one and the later members
  // stay null.
  loaded.ok = Bind(library, "curl_multi_init", f.multi_init, why) &&
              Bind(library, "curl_multi_cleanup", f.multi_cleanup, why) &&
              Bind(library, "curl_multi_add_handle", f.multi_add_handle, why) &&
              Bind(library, "curl_multi_remove_handle", f.multi_remove_handle, why) &&
              Bind(library, "curl_multi_perform", f.multi_perform, why) &&
              Bind(library, "curl_multi_timeout", f.multi_timeout, why) &&
              Bind(library, "curl_multi_wait", f.multi_wait, why) &&
              Bind(library, "curl_multi_info_read", f.multi_info_read, why) &&
              Bind(library, "curl_easy_init", f.easy_init, why) &&
              Bind(library, "curl_easy_cleanup", f.easy_cleanup, why) &&
              Bind(library, "curl_easy_setopt", f.easy_setopt, why) &&
              Bind(library, "curl_easy_getinfo", f.easy_getinfo, why) &&
              Bind(library, "curl_slist_append", f.slist_append, why) &&
              Bind(library, "curl_slist_free_all", f.slist_free_all, why) &&
              Bind(library, "curl_url", f.url, why) &&
              Bind(library, "curl_url_cleanup", f.url_cleanup, why) &&
              Bind(library, "curl_url_get", f.url_get, why) &&
              Bind(library, "curl_url_set", f.url_set, why) &&
              Bind(library, "curl_free", f.free, why);
  return loaded;
}

// A failed load is not tried again: later calls report the same reason.
const Loaded& Library() {
  static const Loaded loaded = Load();
  return loaded;
}

}  // namespace

const CurlLibrary* Curl(std::string& reason) {
  const Loaded& loaded = Library();
  if (!loaded.ok) {
    reason = loaded.reason;
    return nullptr;
  }
  return &loaded.functions;
}

const CurlLibrary& LoadedCurl() { return Library().functions; }

}  // namespace lookup
