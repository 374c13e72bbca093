// ShortText and the small text operations, as one table each.
#include "util/text_helpers.h"

#include <gtest/gtest.h>

#include <string>

#include "util/short_text.h"

namespace {

using util::ShortText;

// The limit is 255 characters: excess input is dropped without an error, and comparison is exact
// as to case and trailing spaces.
TEST(ShortText, CutsAtItsLimit) {
  EXPECT_EQ(ShortText(std::string(300, 'x')).size(), 255);
  // 250 characters leave room for five more, so only "01234" of the ten appended digits survives.
  ShortText text(std::string(250, 'x'));
  text += "0123456789";
  EXPECT_EQ(text.view(), std::string(250, 'x') + "01234");
  ShortText field;
  field.Set("0123456789", 4);
  EXPECT_EQ(field.view(), "0123");
  EXPECT_FALSE(ShortText("abc") == ShortText("ABC"));
  EXPECT_FALSE(ShortText("abc") == ShortText("abc "));
}

struct TextCase {
  const char* operation;
  std::string text;
  // Copy parses this with std::stoi, which throws on non-numeric text, so its rows need a number
  // here; NthLastPos reads just the first character.
  std::string argument;  // needle, character or count
  int number;            // start, count or nth
  std::string expected;
};

std::string Apply(const TextCase& c) {
  // Held as std::string so that == compares characters, not pointers.
  const std::string op = c.operation;
  ShortText text(c.text);
  if (op == "Pos") return std::to_string(util::Pos(c.argument, text));
  if (op == "Copy") return std::string(util::Copy(text, c.number, std::stoi(c.argument)).view());
  if (op == "KeepFirst") {
    // KeepFirst edits its argument in place, so the result is read back from text.
    util::KeepFirst(text, c.number);
    return std::string(text.view());
  }
  if (op == "NthLastPos") return std::to_string(util::NthLastPos(text, c.argument[0], c.number));
  if (op == "UpperText") return std::string(util::UpperText(text).view());
  if (op == "LowerText") return std::string(util::LowerText(text).view());
  // No row expects this string, so a misspelt operation name fails its row.
  return "unknown operation";
}

TEST(TextHelpers, Table) {
  // 254 + 1 characters fill a ShortText exactly, putting the "!" at 255, the highest position
  // possible.
  const std::string long_bang = std::string(254, 'x') + "!";
  // Positions count from 1, and 0 means not found. A Copy start below 1 acts as 1 without
  // shortening the count: -4 with count 2 still gives "ab". Case changes leave bytes outside the
  // ASCII letters alone.
  const TextCase cases[] = {
      {"Pos", "a!b!c", "!", 0, "2"},
      {"Pos", "a!b!c", "b!c", 0, "3"},
      {"Pos", "abc", "", 0, "0"},
      {"Pos", "abc", "B", 0, "0"},
      {"Pos", "", "a", 0, "0"},
      {"Copy", "abcdef", "3", 2, "bcd"},
      {"Copy", "abcdef", "2", -4, "ab"},
      {"Copy", "abcdef", "99", 5, "ef"},
      {"Copy", "abcdef", "1", 7, ""},
      {"Copy", "abcdef", "0", 2, ""},
      {"Copy", "abcdef", "-1", 2, ""},
      {"KeepFirst", "abcdef", "", 0, ""},
      {"KeepFirst", "abcdef", "", -1, ""},
      {"KeepFirst", "", "", 3, ""},
      {"KeepFirst", "abcdefghij", "", 255, "abcdefghij"},
      {"KeepFirst", "abcdef", "", 3, "abc"},
      {"NthLastPos", "a!b!c", "!", 1, "4"},
      {"NthLastPos", "a!b!c", "!", 2, "2"},
      {"NthLastPos", "a!b!c", "!", 3, "0"},
      {"NthLastPos", "", "!", 1, "0"},
      {"NthLastPos", long_bang, "!", 1, "255"},
      {"NthLastPos", "ABA", "a", 1, "0"},
      {"UpperText", "Abc-9xYz", "", 0, "ABC-9XYZ"},
      {"LowerText", "Abc-9xYz", "", 0, "abc-9xyz"},
      {"UpperText", "\xe4 {}`@[ ~\x7f\xff", "", 0, "\xe4 {}`@[ ~\x7f\xff"},
      {"LowerText", "\xc4 {}`@[ ~\x7f\xff", "", 0, "\xc4 {}`@[ ~\x7f\xff"},
  };
  for (const TextCase& c : cases) {
    // EXPECT_EQ doesn't stop the test, so one run reports every failing row.
    EXPECT_EQ(Apply(c), c.expected)
        << c.operation << "(\"" << c.text << "\", " << c.argument << ", " << c.number << ")";
  }
}

}  // namespace
