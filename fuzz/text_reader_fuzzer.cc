// The text-file reader against a plain second reading of the same bytes.
//
// Input: byte 0 chooses the layout, byte 1 a shift, byte 2 the field lengths
// of the reads; the rest is file content. With layout bit 0 a filler of about
// one reader buffer goes in front of the content, so that line ends, CR LF
// pairs and end marks fall on the buffer boundary; bit 1 gives the filler
// CR LF line ends (else LF); bit 2 puts the content in front of the filler.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "util/text_file_reader.h"

namespace {

util::TextReader g_reader;
fuzzsupport::MemoryFile g_file;

// The lines as the rules define them: a file with a CR anywhere ends lines at
// CR (an LF right after it belongs to the line end, a lone LF is text);
// otherwise at LF. Byte 26 ends the data.
struct ReferenceReader {
  explicit ReferenceReader(std::string_view file)
      : cr_ends(file.find('\r') != std::string_view::npos),
        data(file.substr(0, file.find('\x1a'))) {}
  bool AtEnd() const { return pos >= data.size(); }
  std::string_view Next() {
    size_t stop = std::min(data.find(cr_ends ? '\r' : '\n', pos), data.size());
    std::string_view line = data.substr(pos, stop - pos);
    pos = stop + 1;
    if (cr_ends && pos < data.size() && data[pos] == '\n') ++pos;
    return line;
  }
  bool cr_ends;
  std::string_view data;
  size_t pos = 0;
};

// About one reader buffer of ordinary lines.
const std::string& Filler(bool crlf) {
  static std::string fillers[2];
  std::string& filler = fillers[crlf];
  if (filler.empty()) {
    const std::string_view text = "filler text of a line between the interesting bytes";
    while (filler.size() < util::kReaderBufferSize) {
      filler += text;
      filler += crlf ? "\r\n" : "\n";
    }
  }
  return filler;
}

constexpr int kLengths[] = {255, 72, 0, 1, 254, 3, 255, 16};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::MakeScratchDir();
  g_file = fuzzsupport::MakeMemoryFile("text");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t layout = data[0], shift = data[1], lengths = data[2];
  std::string_view content(reinterpret_cast<const char*>(data + 3), size - 3);
  std::string file;
  if (layout & 1) {
    std::string_view filler =
        std::string_view(Filler((layout & 2) != 0)).substr(0, util::kReaderBufferSize - shift);
    file.reserve(filler.size() + content.size());
    file.append(layout & 4 ? content : filler).append(layout & 4 ? filler : content);
  } else {
    file.assign(content);
  }
  fuzzsupport::Fill(g_file, reinterpret_cast<const uint8_t*>(file.data()), file.size());

  ReferenceReader expected(file);
  util::OpenTextFile(g_reader, g_file.path);
  util::ShortText line;
  for (size_t i = 0; !expected.AtEnd(); ++i) {
    FUZZ_CHECK(!util::AtEnd(g_reader), "at the end before line " + std::to_string(i));
    std::string_view want = expected.Next();
    int max = kLengths[(lengths + i) % std::size(kLengths)];
    if (max == 0) {
      util::SkipTextLine(g_reader);
      continue;
    }
    util::ReadTextLine(g_reader, line, max);
    FUZZ_CHECK(line.view() == want.substr(0, static_cast<size_t>(max)),
               "line " + std::to_string(i));
  }
  FUZZ_CHECK(util::AtEnd(g_reader), "data after the last line");
  util::ReadTextLine(g_reader, line);
  FUZZ_CHECK(line.empty(), "a line read at the end is not empty");
  FUZZ_CHECK(util::AtEnd(g_reader), "the end went away");
  util::CloseTextFile(g_reader);
  return 0;
}
