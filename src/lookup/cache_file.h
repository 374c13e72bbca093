// The cache file: read at the start of a run, written back at its end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/ip_address.h"
#include "lookup/cache.h"

namespace lookup {

// How long a save waits for another run's lock before it gives up.
inline constexpr long kCacheLockWaitMs = 10000;

// Reads the entries of `path` still valid at `now` into `cache`. A damaged
// line is passed over. Returns 0 (a missing file gives no entry) or the
// errno value (or platform::kNotRegularFile) of a file that exists but
// cannot be read: such a cache must then not be saved over.
int LoadCache(std::string_view path, Cache& cache, int64_t now);
// The same for a run that asks about `addresses` alone: of the networks only
// those holding one of them are read in, so a large file costs no memory.
// Saving keeps the others, as it keeps what another run wrote.
int LoadCacheFor(std::string_view path, const std::vector<analysis::IpAddress>& addresses,
                 Cache& cache, int64_t now);

// Writes `cache` back under the lock on `path` + ".lock": the file as it is
// then (another run may have saved meanwhile) is merged in line by line, of
// a key in both the answer that expires later kept, and the whole goes to a
// new file that is renamed over the old one, so no reader sees half a cache.
// Returns 0 or an errno value; a failure loses only this run's new answers:
// EWOULDBLOCK when another run held the lock longer than `lock_wait_ms`,
// EEXIST when something other than a regular file stands at the new file's
// name, and the file's own error when it exists but cannot be read (it is
// then left as it is). A cache with nothing Remembered since it was loaded
// is not written when the file exists.
int SaveCache(std::string_view path, Cache& cache, int64_t now,
              long lock_wait_ms = kCacheLockWaitMs);

}  // namespace lookup
