// The settings reader on a settings file made of the input bytes. Besides
// crashes it checks what every later step relies on in a settings record that
// was accepted.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "settings/settings.h"

namespace {

settings::Settings g_read;
fuzzsupport::MemoryFile g_file;

// A second reading of a message-line count: blanks, a sign, then decimal
// digits or "$" and hexadecimal digits, up to the end of the text.
bool ReferenceLineCount(std::string_view text, int32_t& count) {
  // Text that is empty or all blanks is no number. Past this point at least one byte is left,
  // which front() needs.
  size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return false;
  text.remove_prefix(i);
  bool negative = text.front() == '-';
  // Takes one sign only: in "+-5" the "-" stays in the text, and from_chars refuses it for an
  // unsigned value.
  if (text.front() == '+' || text.front() == '-') text.remove_prefix(1);
  bool hex = !text.empty() && text.front() == '$';
  if (hex) text.remove_prefix(1);
  if (text.empty()) return false;
  // Zeros do not count towards the digit limit below. For "000" the search finds nothing and min()
  // turns npos into the whole length; the empty rest then counts as 0.
  text.remove_prefix(std::min(text.find_first_not_of('0'), text.size()));  // leading zeros
  // Eight hexadecimal digits fill 32 bits. Ten decimal digits can exceed the range, as 9999999999
  // does, but still fit in value, so the range check further down decides.
  if (text.size() > (hex ? 8u : 10u)) return false;
  unsigned long long value = 0;
  if (!text.empty()) {
    auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, hex ? 16 : 10);
    if (error != std::errc() || end != text.data() + text.size()) return false;
  }
  // Hexadecimal digits are a 32-bit pattern, not a magnitude: "$FFFFFFFF" gives -1 and
  // "-$FFFFFFFF" gives 1.
  if (hex) {
    uint32_t bits = static_cast<uint32_t>(value);
    count = static_cast<int32_t>(negative ? 0u - bits : bits);
    return true;
  }
  // The negative side reaches one further: "-2147483648" is accepted, "2147483648" is not.
  if (value > (negative ? 2147483648ull : 2147483647ull)) return false;
  count = static_cast<int32_t>(negative ? -static_cast<long long>(value)
                                        : static_cast<long long>(value));
  return true;
}

void CheckDirectory(const util::ShortText& dir, const char* key) {
  FUZZ_CHECK(dir.empty() || dir.last() == '/', key);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::MakeScratchDir();
  g_file = fuzzsupport::MakeMemoryFile("TOLVA.CFG");
  return 0;
}

// Uses the same bytes twice, first as a single line count compared with the reference, then as a
// whole settings file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  int32_t count = 0, expected = 0;
  bool read = settings::ParseLineCount(text, count);
  bool reference = ReferenceLineCount(text, expected);
  FUZZ_CHECK(read == reference, std::string(text));
  FUZZ_CHECK(!read || count == expected, std::string(text));

  fuzzsupport::Fill(g_file, data, size);
  // The record is global, so without this reset values from the previous input would show up in
  // the checks.
  g_read = settings::Settings();
  settings::SettingProblem problem;
  int code = settings::ParseSettingsFile(g_file.path.c_str(), g_read, problem);
  FUZZ_CHECK(code == 0 || code == 1 || code == 6, std::to_string(code));
  // The checks below hold only for an accepted file; after code 1 or 6 the record is not looked
  // at.
  if (code != 0) return 0;
  CheckDirectory(g_read.SpamCopyDir, "Spam copies in");
  CheckDirectory(g_read.OutputDir, "Put messages to postmaster in");
  CheckDirectory(g_read.ReaderConfigDir, "Yarn Config in");
  // An empty output directory is accepted only together with SouperPacket.
  FUZZ_CHECK(!g_read.OutputDir.empty() || g_read.SouperPacket, "no output directory");
  // Both sides are opposites: OutputDirGiven has to be true exactly when OutputDir is not empty.
  FUZZ_CHECK(g_read.OutputDirGiven != g_read.OutputDir.empty(), "OutputDirGiven");
  FUZZ_CHECK(g_read.MessageLineCount <= settings::kMaxMessageLines,
             std::to_string(g_read.MessageLineCount));
  if (!g_read.UseMail) FUZZ_CHECK(util::StartsWith(g_read.MessageSubject, "Subject: "), "subject");
  return 0;
}
