#include "lookup/contact_address.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ContactAddress, UsableAndUnusableAddresses) {
  struct Case {
    std::string address;
    bool usable;
  } cases[] = {
      {"abuse@example.net", true},
      {"Abuse+Desk@mail.example.co.uk", true},
      {"abuse@localhost", false},    // no "." in the domain
      {"abuse.example.net", false},  // no "@"
      {"a@b@example.net", false},    // two
      {"@example.net", false},       // nothing before it
      {"abuse@.net", false},
      {"abuse@example.", false},
      {"ab use@example.net", false},   // a blank
      {"abuse@exa\tmple.net", false},  // a control byte
      {std::string("abuse@exa\0mple.net", 18), false},
      {"REDACTED@example.net", false},  // placeholders, any letter case
      {"abuse@redacted-for-privacy.example", false},
      {"please query@example.net", false},
      {"not disclosed@example.net", false},
      {"removed@lacnic.net", false},
      {"Removed@LACNIC.net", false},
      {"no-email@apnic.net", false},
      {"no-email@apnic.net.example", true},  // only the exact stand-in
      {std::string(64, 'a') + "@" + std::string(185, 'b') + ".net", true},   // 254 bytes
      {std::string(64, 'a') + "@" + std::string(186, 'b') + ".net", false},  // 255
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lookup::IsUsableContact(c.address), c.usable) << c.address;
  }
}

// Answers built to become something other than one recipient: a command on
// a mail program's line, a second recipient, a header of its own, a
// reordered or hidden text on the screen. Only a plain address passes, with
// "mailto:" dropped.
TEST(ContactAddress, HostileAnswersAreNoAddress) {
  struct Case {
    std::string text;
    std::string usable;  // "" for refused
  } cases[] = {
      {"x$(touch${IFS}PWNED)@shell-evil.example", ""},
      {"`touch PWNED`@shell-evil.example", ""},
      {"abuse@net-one.example,extra-recipient", ""},
      {"abuse@net-one.example;rm -rf ~", ""},
      {"abuse@net-one.example|sh", ""},
      {"a&b@net-one.example", ""},
      {"a!b@net-one.example", ""},
      {"<abuse@net-one.example>", ""},
      {"Abuse Desk <abuse@net-one.example>", ""},
      {"\"abuse\"@net-one.example", ""},
      {"abuse@[192.0.2.1]", ""},
      {"-oQ/tmp/x@net-one.example", ""},  // an option to the mail program
      {".abuse@net-one.example", ""},
      {"abuse.@net-one.example", ""},
      {"ab..use@net-one.example", ""},
      {"abuse@net-one..example", ""},
      {"abuse@net-one.example\nBcc: all@example.net", ""},
      {"abuse@net-one.example\r", ""},
      {"abus\xc3\xa9@net-one.example", ""},       // 8-bit, as UTF-8
      {"abuse@n\xe9t-one.example", ""},           // and raw
      {"abuse@net-one.example\xe2\x80\xae", ""},  // U+202E
      {"abuse\xe2\x80\x8b@net-one.example", ""},  // U+200B
      {"abuse\xc2\x9b@net-one.example", ""},      // U+009B
      {"abuse@b\xc3\xbc"
       "cher.example",
       ""},  // an IDN not in A-label form
      {"abuse@xn--bcher-kva.example", "abuse@xn--bcher-kva.example"},
      {"mailto:abuse@net-one.example", "abuse@net-one.example"},
      {"MAILTO:abuse@net-one.example", "abuse@net-one.example"},
      {"mailto:abuse@net-one.example?subject=x", ""},
      {"mailto:", ""},
      {"mailto:mailto:abuse@net-one.example", ""},
      {"abuse+spam=report@net-one.example", "abuse+spam=report@net-one.example"},
      {"Redacted For Privacy", ""},
      {"removed@LACNIC.NET", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lookup::UsableContact(c.text), c.usable) << c.text;
  }
}

}  // namespace
