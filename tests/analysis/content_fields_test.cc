// Which header blocks are cut down to their Content- fields, and what is
// kept of them: the parser must see the same parts as in the whole block.
#include "analysis/content_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ContentFields, KeepsContentFieldsOfAPlainBlock) {
  const struct {
    const char* what;
    std::string head;
    std::string fields;  // as kept, the empty line last
    size_t block_size;
  } cases[] = {
      {"CRLF lines; the body is not part of the block",
       "From: a@example.com\r\nContent-Type: text/plain\r\nSubject: x\r\n\r\nbody\r\n",
       "Content-Type: text/plain\r\n\r\n", 61},
      {"LF lines, any letter case, folded fields kept or dropped whole",
       "subject: one\n two\nCONTENT-type: multipart/mixed;\n\tboundary=XX\nX-A: b\n c\n\n",
       "CONTENT-type: multipart/mixed;\n\tboundary=XX\n\n", 73},
      {"no Content- field", "Subject: x\r\n\r\n", "\r\n", 14},
      {"no field at all", "\r\nbody", "\r\n", 2},
      {"8-bit bytes and tabs in a value", "Subject: caf\xE9\tx\nContent-Id: <1>\n\n",
       "Content-Id: <1>\n\n", 33},
  };
  for (const auto& c : cases) {
    // Filled beforehand to show that the call replaces the contents and does not append to them.
    std::string fields = "left over";
    size_t block_size = 0;
    ASSERT_TRUE(analysis::ContentFields(c.head, fields, block_size)) << c.what;
    EXPECT_EQ(fields, c.fields) << c.what;
    EXPECT_EQ(block_size, c.block_size) << c.what;
  }
}

// A refusal means the caller must hand the whole block to the parser. Only the return value is
// checked, so nothing here fixes what the two outputs hold after a refusal.
TEST(ContentFields, LeavesAnythingElseToTheParser) {
  const struct {
    const char* what;
    // A std::string rather than a C string because of the NUL case, which gives its length of 16
    // so that the bytes after the NUL are kept.
    std::string head;
  } cases[] = {
      {"the block goes on past what was read", "Subject: x\r\nContent-Type: text/pl"},
      {"no empty line before the end", "Subject: x\r\n"},
      {"nothing", ""},
      {"a line that is no field", "Subject: x\r\nbuy now\r\n\r\n"},
      {"text without a header", "Buy at www.shop.example.com now\n"},
      {"a blank before the colon", "Subject : x\r\n\r\n"},
      {"a control byte in a name", "Sub\x01ject: x\r\n\r\n"},
      {"an empty name", ": x\r\n\r\n"},
      {"a continuation first", " folded: x\r\n\r\n"},
      {"a CR inside a line", "Subject: x\ry\r\n\r\n"},
      {"a NUL in a value", std::string("Subject: x\0y\r\n\r\n", 16)},
      {"a mailbox's From line", "From a@example.com Fri Dec  9 13:02:35 1996\r\n\r\n"},
  };
  // Both outputs are new for each head, so no case depends on the one before it.
  for (const auto& c : cases) {
    std::string fields;
    size_t block_size = 0;
    EXPECT_FALSE(analysis::ContentFields(c.head, fields, block_size)) << c.what;
  }
}

}  // namespace
