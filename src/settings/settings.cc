/*
 * Turns the settings file into a Settings record and stops the run when it cannot be used.
 * ParseSettingsFile holds each line first against the classic keys, then against the mail keys,
 * and last looks for a near miss; it reports failure only through its result and `problem`.
 * ReadSettings turns that result into a console message and an exit code. TellNearMisses parses
 * the same file into a throwaway record beforehand, just for the ignored lines. Both find the file
 * through SettingsFileName, so NameSettingsFile has to come before either.
 */
#include "settings/settings.h"

#include <cstdint>
#include <memory>
#include <string>

#include "platform/console.h"
#include "platform/error.h"
#include "platform/file_system.h"
#include "util/text_file_reader.h"
#include "util/text_helpers.h"

namespace settings {

namespace {

using util::ShortText;

// Value keys end with their blank, so what follows the key is the value itself. The switches have
// no colon, and whatever follows them on the line is ignored.
constexpr std::string_view kSpamCopiesIn = "Spam copies in: ";
constexpr std::string_view kCleanCopies = "Clean Copies";
constexpr std::string_view kOutputIn = "Put messages to postmaster in: ";
constexpr std::string_view kReaderConfigIn = "Yarn Config in: ";
constexpr std::string_view kLogFile = "Log file: ";
constexpr std::string_view kSignature1 = "Signature1: ";
constexpr std::string_view kSignature2 = "Signature2: ";
constexpr std::string_view kSubject = "Message subject: ";
constexpr std::string_view kMessageLines = "Message lines: ";
constexpr std::string_view kUseMail = "Use Mail";
constexpr std::string_view kPostingHost = "NNTP-Posting-Host";
constexpr std::string_view kSouperPacket = "SOUPER Packet";
// A line nearer to one of these than to a mail key is no mail key's near miss.
constexpr std::string_view kClassicKeys[] = {
    kSpamCopiesIn, kCleanCopies, kOutputIn,     kReaderConfigIn, kLogFile,     kSignature1,
    kSignature2,   kSubject,     kMessageLines, kUseMail,        kPostingHost, kSouperPacket};

// Ends the value with one "/", so that a file name can be appended directly: "spam" becomes
// "spam/", "spam/" stays.
ShortText DirectoryValue(std::string_view value) {
  ShortText dir(value);
  if (dir.last() != '/') dir += '/';
  return dir;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// `count` is written only on success. Anything after the digits, even a blank, makes the text
// invalid.
bool ParseLineCount(std::string_view text, int32_t& count) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  uint64_t value = 0;
  if (text[i] == '$') {
    if (++i == text.size()) return false;
    for (; i < text.size(); ++i) {
      int digit = HexDigit(text[i]);
      if (digit < 0) return false;
      value = value * 16 + static_cast<uint64_t>(digit);
      // Tested after every digit, so `value` cannot overflow its 64 bits however long the text is.
      if (value > 0xFFFFFFFFull) return false;
    }
    // All 32 bits may be used; the number is then read as signed.
    uint32_t bits = static_cast<uint32_t>(value);
    // Unsigned negation wraps without undefined behaviour: "-$1" becomes 0xFFFFFFFF, read as -1,
    // and "-$FFFFFFFF" becomes 1.
    if (negative) bits = 0u - bits;
    count = static_cast<int32_t>(bits);
    return true;
  }
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    // Lets 2147483648 through for the sake of "-2147483648"; without the minus sign the test after
    // the loop refuses it.
    if (value > 2147483648ull) return false;
  }
  if (!negative && value > 2147483647ull) return false;
  count =
      static_cast<int32_t>(negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value));
  return true;
}

// Fields are filled as lines are read, so after a result other than 0 `out` holds a partial
// record. A 1 with `problem.key` empty means a bad message-line count; callers therefore pass in
// an empty `problem`.
int ParseSettingsFile(const char* path, Settings& out, SettingProblem& problem) {
  util::TextReader reader;
  util::OpenTextFile(reader, path);
  ShortText line;
  while (!util::AtEnd(reader)) {
    util::ReadTextLine(reader, line);
    if (line.size() > 0 && line[0] == '#') continue;
    std::string_view text = line.view();
    auto value_after = [&](std::string_view key) { return text.substr(key.size()); };
    if (text.starts_with(kSpamCopiesIn)) {
      out.SpamCopyDir = DirectoryValue(value_after(kSpamCopiesIn));
    } else if (text.starts_with(kCleanCopies)) {
      out.CleanCopies = true;
    } else if (text.starts_with(kOutputIn)) {
      out.OutputDir = DirectoryValue(value_after(kOutputIn));
      out.OutputDirGiven = true;
    } else if (text.starts_with(kReaderConfigIn)) {
      out.ReaderConfigDir = DirectoryValue(value_after(kReaderConfigIn));
    } else if (text.starts_with(kLogFile)) {
      out.LogFileName = value_after(kLogFile);
      out.LogEnabled = true;
    } else if (text.starts_with(kSignature1)) {
      out.Signature1 = value_after(kSignature1);
    } else if (text.starts_with(kSignature2)) {
      out.Signature2 = value_after(kSignature2);
    } else if (text.starts_with(kSubject)) {
      out.MessageSubject = value_after(kSubject);
    } else if (text.starts_with(kMessageLines)) {
      int32_t count = 0;
      // More lines than the record holds are refused like a malformed count.
      if (!ParseLineCount(value_after(kMessageLines), count) || count > kMaxMessageLines) {
        util::CloseTextFile(reader);
        return 1;
      }
      out.MessageLineCount = count;
      int stored = 0;
      // These lines are text, not settings: "Use Mail" among them switches nothing on. Lines
      // starting with "#" are skipped without being counted. With a count of 3 and only "A", "#x"
      // and "B" left in the file, the entries are "A", "B" and an empty line.
      while (stored < count) {
        util::ReadTextLine(reader, line);  // at the end: an empty line
        if (line.size() > 0 && line[0] == '#') continue;
        out.MessageLines[stored++] = line;
      }
    } else if (text.starts_with(kUseMail)) {
      out.UseMail = true;
    } else if (text.starts_with(kPostingHost)) {
      out.UsePostingHost = true;
    } else if (text.starts_with(kSouperPacket)) {
      out.SouperPacket = true;
    } else if (ReadMailSettingLine(text, out.Mail, problem)) {
      // A mail key with an invalid value also counts as matched; only the filled key tells it from
      // a good one.
      if (!problem.key.empty()) {
        util::CloseTextFile(reader);
        return 1;
      }
    } else if (std::string_view key = NearMissKey(text, kClassicKeys); !key.empty()) {
      // The line is copied because the next read overwrites the buffer `text` looks into.
      out.NearMisses.push_back(NearMiss{std::string(text), key});
    }
  }
  // Checked after the last line, so the keys may stand in any order.
  if (!CheckMailSettingPairs(out.Mail, out.UseMail, out.SouperPacket, problem)) {
    util::CloseTextFile(reader);
    return 1;
  }
  if (!out.SouperPacket && out.OutputDir.empty()) {
    util::CloseTextFile(reader);
    return 6;
  }
  util::CloseTextFile(reader);
  // Has to wait for the end of the file, since "Use Mail" may follow the subject line. Without
  // that switch "Hello" becomes "Subject: Hello".
  if (!out.UseMail) out.MessageSubject = ShortText("Subject: ") + out.MessageSubject;
  return 0;
}

namespace {
// Set once from the command line, before the settings are read.
std::string g_named_settings_file;
}  // namespace

void NameSettingsFile(std::string_view path) { g_named_settings_file.assign(path); }

ShortText SettingsFileName() {
  if (!g_named_settings_file.empty()) return ShortText(g_named_settings_file);
  // Only the program file's own name counts: a directory named "TOLVA.d"
  // above the program or the current directory is not the program.
  std::string program = platform::ProgramPath();
  size_t name_at = program.rfind('/') + 1;  // 0 when there is no "/"
  bool named_tolva = std::string_view(program).substr(name_at).starts_with("TOLVA.");
  // "/opt/TOLVA.x" gives "/opt/TOLVA.CFG"; "/opt/other" gives plain "TOLVA.CFG".
  ShortText kept(named_tolva ? std::string_view(program).substr(0, name_at) : std::string_view());
  return kept + "TOLVA.CFG";
}

void TellNearMisses() {
  std::string path(SettingsFileName().view());
  if (!platform::CanOpenForReading(path)) return;
  // Held on the heap: the record is large.
  auto scratch = std::make_unique<Settings>();
  SettingProblem problem;
  // The result is ignored: near misses found before an invalid line are still told, and
  // ReadSettings meets the same error when it parses again.
  ParseSettingsFile(path.c_str(), *scratch, problem);
  for (const NearMiss& miss : scratch->NearMisses) AnnounceNearMiss(miss);
}

void ReadSettings(Settings& s) {
  s.SettingsFileName = SettingsFileName();
  platform::ConsoleWrite("Reading ");
  platform::ConsoleWriteVisible(s.SettingsFileName.view());
  platform::ConsoleLineEnd();

  std::string full = platform::AbsolutePath(s.SettingsFileName.view());
  // This is the settings file's directory, wherever the program itself lies: "/home/u/TOLVA.CFG"
  // gives "/home/u/".
  s.ProgramDir = std::string_view(full).substr(0, full.rfind('/') + 1);

  std::string path(s.SettingsFileName.view());
  SettingProblem problem;
  int code = ParseSettingsFile(path.c_str(), s, problem);
  // RefuseSetting does not return, so the general message below is left for a bad message-line
  // count.
  if (code == 1 && !problem.key.empty()) RefuseSetting(problem);
  if (code == 1) {
    platform::ConsoleWrite("Error in config file.");
    platform::ConsoleLineEnd();
    platform::Exit(1);
  }
  if (code == 6) {
    platform::ConsoleWrite("Need directory to put outgoing mail messages in.");
    platform::ConsoleLineEnd();
    platform::Exit(6);
  }
}

void RefuseSetting(const SettingProblem& problem) {
  platform::ConsoleWrite("Invalid setting \"");
  platform::ConsoleWrite(problem.key);
  platform::ConsoleWrite("\" with the value \"");
  // The value comes from the settings file and is written in visible form, unlike the key and the
  // reason.
  platform::ConsoleWriteVisible(problem.value);
  platform::ConsoleWrite("\": ");
  platform::ConsoleWrite(problem.reason);
  platform::ConsoleWrite(".");
  platform::ConsoleLineEnd();
  platform::Exit(1);
}

}  // namespace settings
