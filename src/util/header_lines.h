// The rules of a mail header block, written once for every reader of one
// (the header scanner and the Received evidence, the Subject of reports,
// redaction, whole-copy forwarding, the mailbox reader): a line that begins
// with a blank continues the field before it, and an empty line (nothing,
// or a CR alone, before its LF) ends the block.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace util {

inline bool StartsContinuation(char first) { return first == ' ' || first == '\t'; }
inline bool IsContinuationLine(std::string_view line) {
  return !line.empty() && StartsContinuation(line.front());
}

// `line` without its LF.
inline bool IsEmptyHeaderLine(std::string_view line) { return line.empty() || line == "\r"; }

// The same rule for readers that see the block byte by byte.
struct HeaderBlockEnd {
  size_t line_length = 0;   // bytes of the current line so far
  bool line_is_cr = false;  // the current line is a CR alone so far
};

// Takes the next byte; true when it is the LF of an empty line, and then
// `line_length` still tells that line's length (0, or 1 for its CR).
inline bool EndsHeaderBlock(HeaderBlockEnd& state, char c) {
  if (c == '\n') {
    if (state.line_length == 0 || (state.line_length == 1 && state.line_is_cr)) return true;
    state.line_length = 0;
    state.line_is_cr = false;
    return false;
  }
  state.line_is_cr = state.line_length == 0 && c == '\r';
  ++state.line_length;
  return false;
}

}  // namespace util
