#include "platform/keyboard.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

#include "platform/console.h"
#include "platform/error.h"

namespace platform {
namespace {

constexpr int kInput = 0;

// How long the rest of an escape sequence or of a multi-byte character may
// take after its first byte. A lone Escape key sends nothing more, and a
// terminal sends a whole sequence in one write, so this is only a safety net.
constexpr int kFollowerWaitMs = 100;
constexpr int kMaxSequenceLength = 32;

// Signals that end or stop the run while the terminal may be in a changed mode.
constexpr int kSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP};

int g_input_is_terminal = -1;  // unknown until the first read
bool g_restore_registered = false;

// While g_mode_changed is set the terminal holds g_changed_modes instead of
// g_saved_modes; the signal handler and the fatal path rely on these.
struct termios g_saved_modes;
struct termios g_changed_modes;
volatile sig_atomic_t g_mode_changed = 0;

struct sigaction g_previous[std::size(kSignals)];
bool g_installed[std::size(kSignals)];

bool InputIsTerminal() {
  if (g_input_is_terminal < 0) g_input_is_terminal = isatty(kInput) ? 1 : 0;
  return g_input_is_terminal == 1;
}

// True when standard output shows on the terminal that standard input reads.
bool OutputIsSameTerminal() {
  struct stat in, out;
  return ConsoleIsTerminal() && fstat(kInput, &in) == 0 && fstat(1, &out) == 0 &&
         in.st_rdev == out.st_rdev;
}

void InstallHandler(int signal_number);

// Puts the terminal back and lets the signal do what it does by default.
// Only a stop signal comes back here, when the run is continued.
void OnSignal(int signal_number) {
  int saved_errno = errno;
  if (g_mode_changed) tcsetattr(kInput, TCSANOW, &g_saved_modes);
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal_number, &fallback, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal_number);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(signal_number);
  InstallHandler(signal_number);
  if (g_mode_changed) tcsetattr(kInput, TCSANOW, &g_changed_modes);
  errno = saved_errno;
}

void InstallHandler(int signal_number) {
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

void InstallHandlers() {
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    g_installed[i] = false;
    if (sigaction(kSignals[i], nullptr, &g_previous[i]) != 0) continue;
    // A signal the run was told to ignore stays ignored.
    if (g_previous[i].sa_handler == SIG_IGN) continue;
    InstallHandler(kSignals[i]);
    g_installed[i] = true;
  }
}

void RemoveHandlers() {
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    if (g_installed[i]) sigaction(kSignals[i], &g_previous[i], nullptr);
    g_installed[i] = false;
  }
}

// For the fatal path: the run ends, the terminal must not stay changed.
void RestoreForExit() {
  if (g_mode_changed) tcsetattr(kInput, TCSANOW, &g_saved_modes);
  g_mode_changed = 0;
}

// Sets the modes that `adjust` makes of the current ones; false when the
// terminal's modes cannot be read or already are what is wanted.
bool EnterMode(void (*adjust)(struct termios&)) {
  if (tcgetattr(kInput, &g_saved_modes) != 0) return false;
  g_changed_modes = g_saved_modes;
  adjust(g_changed_modes);
  if (g_changed_modes.c_lflag == g_saved_modes.c_lflag &&
      g_changed_modes.c_iflag == g_saved_modes.c_iflag && (g_changed_modes.c_lflag & ICANON) != 0) {
    return false;  // canonical as wanted: VMIN and VTIME do not matter
  }
  if (!g_restore_registered) {
    SetTerminalRestore(RestoreForExit);
    g_restore_registered = true;
  }
  InstallHandlers();
  g_mode_changed = 1;
  if (tcsetattr(kInput, TCSANOW, &g_changed_modes) != 0) {
    g_mode_changed = 0;
    RemoveHandlers();
    return false;
  }
  return true;
}

void LeaveMode(bool entered) {
  if (!entered) return;
  tcsetattr(kInput, TCSANOW, &g_saved_modes);
  g_mode_changed = 0;
  RemoveHandlers();
}

void KeyMode(struct termios& modes) {
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  modes.c_lflag |= ISIG;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
}

void LineMode(struct termios& modes) {
  modes.c_lflag |= ICANON | ECHO | ISIG;
  modes.c_iflag |= ICRNL;  // so that Enter ends the line
}

// Reads one byte; false at the end of input. A terminal whose other side
// is gone (EIO) has ended too.
bool ReadByte(unsigned char& byte) {
  for (;;) {
    ssize_t n = read(kInput, &byte, 1);
    if (n == 1) return true;
    if (n == 0) return false;
    if (errno == EINTR) continue;
    if (errno == EIO && InputIsTerminal()) return false;
    Fatal(Failure::kRead, errno, "reading", "standard input");
  }
}

// The next byte of a sequence that has begun, or -1 when none follows soon.
int ReadFollower() {
  struct pollfd p = {kInput, POLLIN, 0};
  if (poll(&p, 1, kFollowerWaitMs) <= 0 || (p.revents & POLLIN) == 0) return -1;
  unsigned char byte = 0;
  return ReadByte(byte) ? byte : -1;
}

// After an ESC: reads the rest of a cursor or function key sequence. Returns
// the key's character: ESC itself for the Escape key alone.
char ReadEscapeSequence() {
  int byte = ReadFollower();
  if (byte < 0) return '\x1b';
  if (byte == '[') {
    byte = ReadFollower();
    if (byte == '[') {  // F1 to F5 on some consoles: ESC [ [ letter
      ReadFollower();
      return kNoCharacterKey;
    }
    // Parameter and intermediate bytes, then one final byte.
    for (int i = 0; byte >= 0x20 && byte <= 0x3f && i < kMaxSequenceLength; ++i) {
      byte = ReadFollower();
    }
  } else if (byte == 'O') {
    ReadFollower();
  }
  // Anything else after ESC was one key pressed with Alt.
  return kNoCharacterKey;
}

// After the first byte of a UTF-8 character: reads its other bytes, so that
// they do not answer the next question.
void ReadCharacterRest(unsigned char lead) {
  int rest = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : 1;
  for (int i = 0; i < rest; ++i) {
    int byte = ReadFollower();
    if (byte < 0x80 || byte > 0xbf) return;
  }
}

char ReadTerminalKey() {
  unsigned char byte = 0;
  if (!ReadByte(byte)) return kEnterKey;
  if (byte == 0x1b) return ReadEscapeSequence();
  if (byte >= 0xc2 && byte <= 0xf4) {
    ReadCharacterRest(byte);
    return kNoCharacterKey;
  }
  return static_cast<char>(byte);
}

// Collects a line's bytes: the first `capacity` are kept, a CR right before
// the LF is dropped.
struct LineCollector {
  char* buffer;
  size_t capacity;
  size_t kept = 0;
  bool pending_cr = false;
  bool ended = false;  // by its LF, not by the end of input

  void Keep(char c) {
    if (kept < capacity) buffer[kept++] = c;
  }
  // False once the line has ended.
  bool Add(char c) {
    if (c == '\n') {
      pending_cr = false;
      ended = true;
      return false;
    }
    if (pending_cr) Keep('\r');
    pending_cr = c == '\r';
    if (!pending_cr) Keep(c);
    return true;
  }
  size_t Finish() {
    if (pending_cr) Keep('\r');
    pending_cr = false;
    return kept;
  }
};

void ReadTerminalLine(LineCollector& line) {
  char chunk[256];
  for (;;) {
    ssize_t n = read(kInput, chunk, sizeof chunk);
    if (n == 0) return;
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EIO) return;
      Fatal(Failure::kRead, errno, "reading", "standard input");
    }
    // In canonical mode one read never goes past the line end.
    for (ssize_t i = 0; i < n; ++i) {
      if (!line.Add(chunk[i])) return;
    }
  }
}

// Byte by byte, so that nothing after the line is taken from a shared input.
void ReadPlainLine(LineCollector& line) {
  unsigned char byte = 0;
  while (ReadByte(byte)) {
    if (!line.Add(static_cast<char>(byte))) return;
  }
}

}  // namespace

char ReadKey() {
  if (!InputIsTerminal()) {
    ConsoleFlush();
    unsigned char byte = 0;
    return ReadByte(byte) ? static_cast<char>(byte) : kEnterKey;
  }
  // The mode is set before the prompt shows, so a key typed on seeing it is
  // read at once.
  bool entered = EnterMode(KeyMode);
  ConsoleFlush();
  char key = ReadTerminalKey();
  LeaveMode(entered);
  return key;
}

size_t ReadLine(char* buffer, size_t capacity) {
  LineCollector line{buffer, capacity};
  if (!InputIsTerminal()) {
    ConsoleFlush();
    ReadPlainLine(line);
    return line.Finish();
  }
  bool entered = EnterMode(LineMode);
  ConsoleFlush();
  ReadTerminalLine(line);
  LeaveMode(entered);
  // The echoed Enter moved the cursor down a row on the console's screen.
  if (line.ended && OutputIsSameTerminal()) ConsoleNoteEchoedLineEnd();
  return line.Finish();
}

}  // namespace platform
