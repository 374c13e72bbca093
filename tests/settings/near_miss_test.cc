// The edits that make a settings line a near miss of a mail key.
#include "settings/near_miss.h"

#include <gtest/gtest.h>

namespace {

TEST(NearMiss, EditsBetweenAKeyPartAndAKey) {
  struct Case {
    const char* part;
    const char* key;
    int edits;  // 3: more than the limit of 2
  } cases[] = {
      {"Mail origin", "Mail origin", 0},
      {"MAIL ORIGIN", "mail origin", 0},
      {"Mail orgin", "Mail origin", 1},    // a letter left out
      {"Mail origiin", "Mail origin", 1},  // one added
      {"Mail oregin", "Mail origin", 1},   // one replaced
      {"Mail oirgin", "Mail origin", 1},   // two swapped
      {"Mali oirgin", "Mail origin", 2},   // two swaps
      {"Mial", "Mail", 1},
      {"ba", "ab", 1},
      {"Mail o", "Mail origin", 3},  // far shorter
      {"Xyzl origin", "Mail origin", 3},
      {"", "ab", 2},
      {"abc", "", 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(settings::KeyEdits(c.part, c.key, 2), c.edits) << c.part << " / " << c.key;
  }
}

}  // namespace
