// Small operations on ShortText values.
#pragma once

#include "util/short_text.h"

namespace util {

// Keeps the first `count` characters; 0 or less empties the text.
void KeepFirst(ShortText& text, int count);

// 1-based position of the `nth` occurrence of `c` counted from the end, 0 when
// there are fewer.
int NthLastPos(const ShortText& text, char c, int nth);

// "a" to "z" become "A" to "Z"; every other byte stays.
ShortText UpperText(const ShortText& text);
// "A" to "Z" become "a" to "z"; every other byte stays.
ShortText LowerText(const ShortText& text);

// Decimal text of a number, "-" first when negative.
ShortText DecimalText(long long value);

}  // namespace util
