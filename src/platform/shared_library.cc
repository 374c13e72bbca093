/*
 * Opens shared libraries and looks up their symbols through the dynamic loader.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace platform {

void* LoadSharedLibrary(const char* name, std::string& reason) {
  // RTLD_NOW makes an unresolved function fail here, not at its first call.
  void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* error = dlerror();
    reason = error != nullptr ? error : name;
  }
  return library;
}

void* SharedLibrarySymbol(void* library, const char* symbol) { return dlsym(library, symbol); }

}  // namespace platform
