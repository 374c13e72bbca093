#include "lookup/brand_registrars.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace {

// The list built in is the one the shipped file documents, entry for
// entry, each entry with a comment saying where its number was seen.
TEST(BrandRegistrars, TheBuiltInListIsTheShippedOne) {
  std::istringstream file(
      testsupport::ReadFile(std::string(TOLVA_SOURCE_DIR) + "/examples/BRAND_REGISTRARS"));
  std::vector<std::string> listed;
  std::string line;
  bool commented = true;
  while (std::getline(file, line)) {
    if (!line.empty() && line[0] >= '0' && line[0] <= '9') {
      EXPECT_TRUE(commented) << "no comment after the entry before " << line;
      listed.push_back(line.substr(0, line.find(' ')));
      commented = false;
    } else if (line.starts_with("# ")) {
      commented = true;
    }
  }
  EXPECT_TRUE(commented) << "no comment after the last entry";
  std::span<const std::string_view> built_in = lookup::BrandRegistrarIds();
  ASSERT_EQ(listed.size(), built_in.size());
  for (size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(listed[i], built_in[i]);
  for (const char* id : {"292", "299"}) EXPECT_TRUE(lookup::IsBrandRegistrar(id)) << id;
  for (const char* id : {"", "1910", "0292", "2920", "29"})
    EXPECT_FALSE(lookup::IsBrandRegistrar(id)) << id;
}

}  // namespace
