/*
 * Runs a table of addresses through IsUsableContact and compares each verdict with the expected
 * one: the shape of the address, control bytes, placeholders and the length limit.
 */
#include "lookup/contact_address.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ContactAddress, UsableAndUnusableAddresses) {
  struct Case {
    // A std::string and not a char pointer, so the case with a zero byte keeps its 18 bytes (9 + 1
    // + 8). Read as a C string it would end at "abuse@exa" and be refused for its missing dot
    // instead.
    std::string address;
    bool usable;
  } cases[] = {
      {"abuse@example.net", true},
      {"Abuse+Desk@mail.example.co.uk", true},
      {"abuse@localhost", false},             // no "." in the domain
      {"abuse.example.net", false},           // no "@"
      {"a@b@example.net", false},             // two
      {"@example.net", false},                // nothing before it
      {"abuse@.net", false},
      {"abuse@example.", false},
      {"ab use@example.net", false},          // a blank
      {"abuse@exa\tmple.net", false},         // a control byte
      {std::string("abuse@exa\0mple.net", 18), false},
      {"REDACTED@example.net", false},        // placeholders, any letter case
      {"abuse@redacted-for-privacy.example", false},
      {"please query@example.net", false},
      {"not disclosed@example.net", false},
      {"removed@lacnic.net", false},
      {"Removed@LACNIC.net", false},
      {"no-email@apnic.net", false},
      {"no-email@apnic.net.example", true},   // only the exact stand-in
      {std::string(64, 'a') + "@" + std::string(185, 'b') + ".net", true},   // 254 bytes
      {std::string(64, 'a') + "@" + std::string(186, 'b') + ".net", false},  // 255
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lookup::IsUsableContact(c.address), c.usable) << c.address;
  }
}

}  // namespace
