// The in-memory image of one reply-packet message: the record needs the
// message's length before its bytes, so the whole message is built first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/short_text.h"
#include "util/text_file_reader.h"

namespace packet {

inline constexpr int32_t kMessageBufferSize = 65521;
inline constexpr int32_t kMessageLimit = 65000;
inline constexpr std::string_view kTruncationNote = "        Message truncated @ 65000 bytes.";

struct MessageBuffer {
  char* Bytes = nullptr;
  int32_t Length = 0;  // bytes of the current message, from Bytes[0]
};

// Takes the 65,521 bytes once; no memory ends the run.
void ReserveMessageBuffer(MessageBuffer& buffer);
void ReleaseMessageBuffer(MessageBuffer& buffer);

// The text and one LF; a ShortText, so a line never takes more than 256 bytes.
void AppendLine(MessageBuffer& buffer, const util::ShortText& text);

// The remaining lines of `file`, each with LF, until the file ends or a line
// takes Length past 65,000; then the truncation note ends the message.
void AppendBody(MessageBuffer& buffer, util::TextReader& file);

// As AppendBody for a complaint that forwards a copy whole: lines are read
// uncut (through `line`), and a long one is cut where the message passes the
// limit by as much as a classic line could, before the truncation note.
void AppendWholeBody(MessageBuffer& buffer, util::TextReader& file, std::string& line);

// `value` most significant byte first, whatever the host's byte order.
void ToBigEndian(uint32_t value, char bytes[4]);

}  // namespace packet
