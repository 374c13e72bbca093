// The cache file: read at the start of a run, written back at its end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lookup/cache.h"

namespace lookup {

// Reads the entries of `path` still valid at `now` into `cache`. A missing
// or unreadable file gives none; a damaged line is passed over.
void LoadCache(std::string_view path, Cache& cache, int64_t now);

// Writes `cache` back under the lock on `path` + ".lock": what another run
// wrote meanwhile is merged in first, and the whole goes to a new file that
// is renamed over the old one, so no reader sees half a cache. Returns 0 or
// an errno value; a failure loses only this run's new answers.
int SaveCache(std::string_view path, Cache& cache, int64_t now);

}  // namespace lookup
