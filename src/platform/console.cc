#include "platform/console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/error.h"

namespace platform {
namespace {

constexpr size_t kBufferSize = 1 << 16;
char g_buffer[kBufferSize];
size_t g_used = 0;
bool g_at_line_start = true;
int g_rows_since_mark = 0;
int g_terminal = -1;  // unknown until asked

void WriteOut(const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(1, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      g_used = 0;  // drop it, or the fatal path would try again
      Fatal(Failure::kWrite, errno, "writing", "standard output");
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace

void ConsoleFlush() {
  if (g_used == 0) return;
  size_t used = g_used;
  g_used = 0;
  WriteOut(g_buffer, used);
}

void ConsoleWrite(std::string_view text) {
  if (text.empty()) return;
  for (char c : text) {
    if (c == '\n') ++g_rows_since_mark;
  }
  g_at_line_start = text.back() == '\n';
  // Buffered text goes out first to keep the order. Text of a full buffer's size or more is then
  // written directly instead of being copied.
  if (text.size() > kBufferSize - g_used) {
    ConsoleFlush();
    if (text.size() >= kBufferSize) {
      WriteOut(text.data(), text.size());
      return;
    }
  }
  std::memcpy(g_buffer + g_used, text.data(), text.size());
  g_used += text.size();
}

namespace {

// Code points a terminal may act on or that change how a line reads: the
// C1 controls (U+009B is CSI on many terminals) and the format characters
// that reorder or hide text (bidirectional controls, zero-width marks).
bool IsHiddenCodePoint(uint32_t code) {
  return (code >= 0x80 && code <= 0x9F) || code == 0x061C || code == 0x180E ||
         (code >= 0x200B && code <= 0x200F) || (code >= 0x2028 && code <= 0x202E) ||
         (code >= 0x2060 && code <= 0x206F) || code == 0xFEFF ||
         (code >= 0xFFF9 && code <= 0xFFFB) || (code >= 0xE0000 && code <= 0xE007F);
}

// The length of the UTF-8 sequence at text[at] and its code point; 0 when
// the bytes there are no well-formed sequence.
size_t Utf8Sequence(std::string_view text, size_t at, uint32_t& code) {
  unsigned char lead = static_cast<unsigned char>(text[at]);
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (lead < 0xC2 || lead > 0xF4 || at + length > text.size()) return 0;
  code = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    unsigned char next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  static constexpr uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kShortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

void ConsoleWriteVisible(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  char shown[512];
  size_t n = 0;
  for (size_t i = 0; i < text.size();) {
    if (n + 16 > sizeof shown) {
      ConsoleWrite(std::string_view(shown, n));
      n = 0;
    }
    unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte < 32 || byte == 127) {
      shown[n++] = '^';
      shown[n++] = static_cast<char>(byte ^ 0x40);
      ++i;
      continue;
    }
    if (byte < 0x80) {
      shown[n++] = text[i++];
      continue;
    }
    // Beyond ASCII: a well-formed character is written as it is unless it
    // is one of the hidden ones, which are shown as their bytes; a stray
    // byte that a terminal would read as a C1 control is shown as well.
    uint32_t code = 0;
    size_t length = Utf8Sequence(text, i, code);
    bool hide = length > 0 ? IsHiddenCodePoint(code) : byte <= 0x9F;
    if (length == 0) length = 1;
    for (size_t k = 0; k < length; ++k, ++i) {
      unsigned char part = static_cast<unsigned char>(text[i]);
      if (!hide) {
        shown[n++] = text[i];
        continue;
      }
      shown[n++] = '\\';
      shown[n++] = 'x';
      shown[n++] = kHex[part >> 4];
      shown[n++] = kHex[part & 0xF];
    }
  }
  ConsoleWrite(std::string_view(shown, n));
}

void ConsoleLineEnd() { ConsoleWrite("\n"); }

void ReportConsoleLossAsFailure() {
  // Children get the default back (the archiver runs reset it).
  signal(SIGPIPE, SIG_IGN);
  // A closed standard descriptor would be handed to the next file opened,
  // and console lines would land in a complaint file or the log. Held by
  // /dev/null opened for reading, writes to it fail and reads see the end.
  for (int fd = 0; fd <= 2; ++fd) {
    // open takes the lowest free number and the loop runs upwards, so held normally equals fd;
    // dup2 covers the other case.
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    int held = open("/dev/null", O_RDONLY);
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      close(held);
    }
  }
}

bool ConsoleIsTerminal() {
  if (g_terminal < 0) g_terminal = isatty(1) ? 1 : 0;
  return g_terminal == 1;
}

bool ConsoleAtLineStart() { return g_at_line_start; }

bool ConsoleCursor(int& column, int& row) {
  if (!ConsoleIsTerminal()) return false;
  // Text still in the buffer would move the cursor after the position was reported.
  ConsoleFlush();
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct termios saved;
  if (tcgetattr(fd, &saved) != 0) {
    close(fd);
    return false;
  }
  struct termios raw = saved;
  // Without ICANON the reply arrives without a line end, and without ECHO it does not show on the
  // screen. With VMIN and VTIME at 0 the waiting is left to poll.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &raw);
  bool ok = false;
  if (write(fd, "\x1b[6n", 4) == 4) {
    // Answer: ESC [ row ; column R, within 200 ms.
    char reply[32];
    size_t got = 0;
    while (got < sizeof reply - 1) {
      struct pollfd p = {fd, POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) break;
      // Read byte by byte, so that keys typed after the closing R stay in the input.
      ssize_t n = read(fd, reply + got, 1);
      if (n <= 0) break;
      if (reply[got++] == 'R') break;
    }
    reply[got] = 0;
    int r = 0, c = 0;
    if (got > 0 && std::sscanf(reply, "\x1b[%d;%dR", &r, &c) == 2 && r > 0 && c > 0) {
      row = r;
      column = c;
      ok = true;
    }
  }
  tcsetattr(fd, TCSANOW, &saved);
  close(fd);
  return ok;
}

void ConsoleMoveTo(int column, int row) {
  if (!ConsoleIsTerminal()) return;
  char seq[32];
  int n = std::snprintf(seq, sizeof seq, "\x1b[%d;%dH", row < 1 ? 1 : row, column < 1 ? 1 : column);
  ConsoleWrite(std::string_view(seq, static_cast<size_t>(n)));
  g_at_line_start = false;
}

// The carriage return makes the column count from the left edge: rows 2, column 5 sends CR,
// ESC[2A, ESC[4C. Zero moves are left out because terminals take a count of 0 as 1.
void ConsoleMoveRelative(int rows, int column) {
  if (!ConsoleIsTerminal()) return;
  char seq[48];
  int n = 0;
  if (rows > 0) {
    n = std::snprintf(seq, sizeof seq, "\r\x1b[%dA", rows);
  } else if (rows < 0) {
    n = std::snprintf(seq, sizeof seq, "\r\x1b[%dB", -rows);
  } else {
    n = std::snprintf(seq, sizeof seq, "\r");
  }
  if (column > 1)
    n += std::snprintf(seq + n, sizeof seq - static_cast<size_t>(n), "\x1b[%dC", column - 1);
  ConsoleWrite(std::string_view(seq, static_cast<size_t>(n)));
  // Moving up 2 rows takes 2 off and moving down adds, so the count stays the cursor's distance
  // from the mark.
  g_rows_since_mark -= rows;
  g_at_line_start = false;
}

void ConsoleClearToEndOfRow() {
  if (ConsoleIsTerminal()) ConsoleWrite("\x1b[K");
}

void ConsoleClearRow() {
  if (!ConsoleIsTerminal()) return;
  ConsoleWrite("\r\x1b[K");
  g_at_line_start = true;
}

void ConsoleNoteEchoedLineEnd() {
  ++g_rows_since_mark;
  g_at_line_start = true;
}

void ConsoleMarkRow() { g_rows_since_mark = 0; }
int ConsoleRowsSinceMark() { return g_rows_since_mark; }

}  // namespace platform
