/*
 * Builds one message at a time in a single heap buffer, where Length is both the bytes used and
 * the next write position. The caller reserves it once and zeroes Length before each message.
 * Header lines go in first, then one body function.
 */
#include "packet/message_buffer.h"

#include <cstring>
#include <new>

#include "platform/error.h"

namespace packet {

void ReserveMessageBuffer(MessageBuffer& buffer) {
  // With nothrow a failed allocation gives null, which the test below turns into a reported error.
  buffer.Bytes = new (std::nothrow) char[kMessageBufferSize];
  if (buffer.Bytes == nullptr) {
    platform::FatalNumber(203, "reserving", "the message buffer", "out of memory");
  }
  buffer.Length = 0;
}

void ReleaseMessageBuffer(MessageBuffer& buffer) {
  delete[] buffer.Bytes;
  buffer.Bytes = nullptr;
  buffer.Length = 0;
}

void AppendLine(MessageBuffer& buffer, const util::ShortText& text) {
  // No capacity test: header lines are bounded and AppendBody stops in time.
  if (!text.empty())
    std::memcpy(buffer.Bytes + buffer.Length, text.bytes, static_cast<size_t>(text.size()));
  buffer.Length += text.size();
  buffer.Bytes[buffer.Length++] = '\n';
}

void AppendBody(MessageBuffer& buffer, util::TextReader& file) {
  util::ShortText line;
  while (!util::AtEnd(file)) {
    util::ReadTextLine(file, line);
    AppendLine(buffer, line);
    // Exactly 65,000 bytes still admits another line.
    if (buffer.Length > kMessageLimit) {
      AppendLine(buffer, util::ShortText(kTruncationNote));
      return;
    }
  }
}

void AppendWholeBody(MessageBuffer& buffer, util::TextReader& file, std::string& line) {
  while (util::ReadWholeLine(file, line)) {
    // Room for the line, its LF and the note stays within the buffer: the
    // longest line a classic complaint has is kMaxTextLength.
    size_t room = static_cast<size_t>(kMessageLimit + util::kMaxTextLength - buffer.Length);
    // At Length 64,900 room is 355, so a 1,000-byte line ends at 65,256 with its LF. A cut line
    // thus always passes the limit and brings the note.
    size_t kept = line.size() < room ? line.size() : room;
    if (kept > 0) std::memcpy(buffer.Bytes + buffer.Length, line.data(), kept);
    buffer.Length += static_cast<int32_t>(kept);
    buffer.Bytes[buffer.Length++] = '\n';
    if (buffer.Length > kMessageLimit) {
      AppendLine(buffer, util::ShortText(kTruncationNote));
      return;
    }
  }
}

// 65,000 becomes 00 00 FD E8.
void ToBigEndian(uint32_t value, char bytes[4]) {
  bytes[0] = static_cast<char>((value >> 24) & 0xff);
  bytes[1] = static_cast<char>((value >> 16) & 0xff);
  bytes[2] = static_cast<char>((value >> 8) & 0xff);
  bytes[3] = static_cast<char>(value & 0xff);
}

}  // namespace packet
