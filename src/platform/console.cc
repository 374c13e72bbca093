#include "platform/console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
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

void ConsoleWriteVisible(std::string_view text) {
  char shown[512];
  size_t n = 0;
  for (char c : text) {
    if (n + 2 > sizeof shown) {
      ConsoleWrite(std::string_view(shown, n));
      n = 0;
    }
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) {
      shown[n++] = '^';
      shown[n++] = static_cast<char>(byte ^ 0x40);
    } else {
      shown[n++] = c;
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
  ConsoleFlush();
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct termios saved;
  if (tcgetattr(fd, &saved) != 0) {
    close(fd);
    return false;
  }
  struct termios raw = saved;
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
