// The message buffer: lines, the body under the size limit and the length's
// byte order.
#include "packet/message_buffer.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/scratch.h"

namespace {

using packet::AppendBody;
using packet::AppendLine;
using packet::MessageBuffer;

const std::string kNote(packet::kTruncationNote);

// Pairs the reserve with the release, so each case gets a buffer of its own and gives it back even
// when an assertion leaves the test early. bytes() goes by Length, which alone says where the
// message ends.
struct Buffer {
  MessageBuffer buffer;
  Buffer() { packet::ReserveMessageBuffer(buffer); }
  ~Buffer() { packet::ReleaseMessageBuffer(buffer); }
  std::string bytes() const {
    return std::string(buffer.Bytes, static_cast<size_t>(buffer.Length));
  }
};

std::string Lf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// `count` lines of 255 characters followed by `tail`.
std::vector<std::string> FullLines(int count, const std::vector<std::string>& tail) {
  std::vector<std::string> lines(static_cast<size_t>(count), std::string(255, 'b'));
  lines.insert(lines.end(), tail.begin(), tail.end());
  return lines;
}

TEST(MessageBuffer, AppendLineAddsTheTextAndOneLf) {
  Buffer b;
  AppendLine(b.buffer, "");
  EXPECT_EQ(b.bytes(), "\n");
  // Setting Length back to 0 is enough to start a new message: the next line lands at the first
  // byte.
  b.buffer.Length = 0;
  AppendLine(b.buffer, "abc");
  EXPECT_EQ(b.bytes(), "\x61\x62\x63\x0a");
  EXPECT_EQ(b.buffer.Length, 4);
  AppendLine(b.buffer, util::ShortText(std::string(255, 'x')));
  EXPECT_EQ(b.buffer.Length, 4 + 256);
}

TEST(MessageBuffer, AppendBodyCopiesUntilALinePassesTheLimit) {
  // 253 lines of 255 characters take 64,768 bytes with their LFs; a line of
  // 231 characters then brings the message to exactly 65,000.
  const std::string to_limit(231, 'e');
  struct Case {
    const char* name;
    std::string file;
    std::string expected;
  };
  // The limit is tested after a line has gone in. In the last case 254 lines of 256 bytes make
  // 65,024, so the 254th stays whole and the note follows it. Exactly 65,000 has not passed the
  // limit: "x" still goes in, makes 65,002 and brings the note, and "never" is left out.
  const Case cases[] = {
      {"empty file", "", ""},
      {"CR LF lines become LF lines", "one\r\n\r\nthree\r\n", "one\n\nthree\n"},
      {"last line without a line end", "one\r\ntwo", "one\ntwo\n"},
      {"a line of 300 characters keeps 255", std::string(300, 'l') + "\r\nnext\r\n",
       std::string(255, 'l') + "\nnext\n"},
      {"exactly 65,000 goes on with the next line",
       testsupport::CrLf(FullLines(253, {to_limit, "x", "never"})),
       Lf(FullLines(253, {to_limit, "x", kNote}))},
      {"passing 65,000 ends with the note", testsupport::CrLf(FullLines(300, {})),
       Lf(FullLines(254, {kNote}))},
  };
  testsupport::ScratchDir dir;
  auto reader = std::make_unique<util::TextReader>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::WriteFile(dir / "body", c.file);
    Buffer b;
    util::OpenTextFile(*reader, dir / "body");
    AppendBody(b.buffer, *reader);
    util::CloseTextFile(*reader);
    EXPECT_EQ(b.buffer.Length, static_cast<int32_t>(c.expected.size()));
    EXPECT_TRUE(b.bytes() == c.expected);  // too long to print on failure
    // The line that passes the limit and the note both lie beyond 65,000 bytes, so the buffer must
    // have room for them too.
    EXPECT_LE(b.buffer.Length, packet::kMessageBufferSize);
  }
}

TEST(MessageBuffer, AppendBodyAtTheEndAddsNothing) {
  testsupport::ScratchDir dir;
  testsupport::WriteFile(dir / "body", "only\r\n");
  auto reader = std::make_unique<util::TextReader>();
  util::OpenTextFile(*reader, dir / "body");
  // This consumes the only line, so AppendBody starts at the end of the file; it must add neither
  // an empty line nor the note.
  util::SkipTextLine(*reader);
  Buffer b;
  AppendLine(b.buffer, "H");
  AppendBody(b.buffer, *reader);
  util::CloseTextFile(*reader);
  EXPECT_EQ(b.bytes(), "H\n");
}

TEST(MessageBuffer, LengthIsWrittenMostSignificantByteFirst) {
  struct Case {
    uint32_t value;
    std::string bytes;
  };
  // The length of 4 is given because a zero byte would otherwise end the literal. 300 is 1 * 256 +
  // 44, hence 00 00 01 2c; 0x01020304 has four different bytes, so any swap shows.
  const Case cases[] = {
      {300, std::string("\x00\x00\x01\x2c", 4)},
      {0x01020304, std::string("\x01\x02\x03\x04", 4)},
      {65297, std::string("\x00\x00\xff\x11", 4)},
      {0xffffffffu, std::string("\xff\xff\xff\xff", 4)},
  };
  for (const Case& c : cases) {
    char bytes[4];
    packet::ToBigEndian(c.value, bytes);
    EXPECT_EQ(std::string(bytes, 4), c.bytes) << c.value;
  }
}

}  // namespace
