// The captured registry answers some lookup tests serve. They live beside
// the project (TOLVA_PEER_DATA_DIR, set by CMake), never in it; without them
// those tests are skipped and say where the answers were looked for.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

namespace testsupport {

inline bool PeerDataPresent() {
  struct stat info;
  return stat(TOLVA_PEER_DATA_DIR "/rdap", &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace testsupport

// In a test or a fixture's SetUp: the rest is skipped without the answers.
#define TOLVA_SKIP_WITHOUT_PEER_DATA()                                   \
  if (!testsupport::PeerDataPresent())                                   \
  GTEST_SKIP() << "no captured registry answers in " TOLVA_PEER_DATA_DIR \
                  "/rdap "                                               \
                  "(configure with -DTOLVA_PEER_DATA_DIR=DIR)"
