// Libraries loaded when a run first needs them: a library with many
// dependencies of its own costs every run their memory when it is linked.
#pragma once

#include <string>

namespace platform {

// The loaded library `name` (a soname), or nullptr with `reason` set. A
// library stays loaded for the rest of the process.
void* LoadSharedLibrary(const char* name, std::string& reason);

// A symbol of a loaded library, or nullptr.
void* SharedLibrarySymbol(void* library, const char* symbol);

}  // namespace platform
