// Reading and appending text files: line ends, the end-of-data byte, the
// 255-character cut and the buffer boundary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scratch.h"
#include "util/text_file_reader.h"
#include "util/text_file_writer.h"

namespace {

using testsupport::ReadFile;
using testsupport::ScratchDir;
using testsupport::WriteFile;

// ReadAll, ReadAllWhole and the range test share it, so one file must be closed before the next is
// opened.
util::TextReader g_reader;  // large; one for all cases

// Every line up to the end, then one more read, which must give "".
std::vector<std::string> ReadAll(const std::string& path, int max) {
  std::vector<std::string> lines;
  util::OpenTextFile(g_reader, path);
  util::ShortText line;
  // An empty line and the end both read as "", so AtEnd has to tell them apart.
  while (!util::AtEnd(g_reader)) {
    util::ReadTextLine(g_reader, line, max);
    lines.emplace_back(line.view());
  }
  util::ReadTextLine(g_reader, line);
  if (!line.empty()) lines.push_back("<reading past the end gave text>");
  util::CloseTextFile(g_reader);
  return lines;
}

// Quotes at most 40 characters for a failure message, with LF made visible. A longer line is
// followed by its full length, such as (300).
std::string Shown(const std::string& line) {
  std::string shown;
  for (char c : line.substr(0, 40)) {
    shown += (c == '\n') ? std::string("\\n") : std::string(1, c);
  }
  return "\"" + shown + (line.size() > 40 ? "...\" (" + std::to_string(line.size()) + ")" : "\"");
}

// Reports the first differing line instead of two whole long lists.
testing::AssertionResult SameLines(const std::vector<std::string>& actual,
                                   const std::vector<std::string>& expected) {
  // Compares the common part first; a missing or extra line at the end then shows up as a
  // difference in count.
  for (size_t i = 0; i < actual.size() && i < expected.size(); ++i) {
    if (actual[i] != expected[i]) {
      return testing::AssertionFailure()
             << "line " << i + 1 << ": " << Shown(actual[i]) << ", expected " << Shown(expected[i]);
    }
  }
  if (actual.size() != expected.size()) {
    return testing::AssertionFailure() << actual.size() << " lines, expected " << expected.size();
  }
  return testing::AssertionSuccess();
}

// One file content and the lines it must give. ReadAll cuts lines to max characters; the
// whole-line test leaves max unused.
struct ReaderCase {
  const char* name;
  std::string content;
  std::vector<std::string> lines;
  int max = util::kMaxTextLength;
};

// CR ends a line, with or without an LF behind it; a lone LF does so only in a file without a CR.
// Byte 26 ends the data: text before it on the line is kept, but at a line start it leaves no
// empty line. The rest of a cut line is skipped, so the next read starts at the next line.
TEST(TextFileReader, Table) {
  // The edge cases below count bytes from this size; with another size they could pass without
  // touching the edge.
  static_assert(util::kReaderBufferSize == 65536);
  const std::string a254(254, 'a'), x300(300, 'x'), x255(255, 'x'), x72(72, 'x');
  // 255 lines of 254 bytes and CR LF fill bytes 0 to 65,279.
  std::string lead;
  for (int i = 0; i < 255; ++i) lead += a254 + "\r\n";
  std::vector<std::string> lead_lines(255, a254);
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> all = lead_lines;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  // Then 255 bytes put the CR on byte 65,535, the last of the first buffer,
  // and its LF on the first byte of the next.
  std::string cr_on_edge = lead + std::string(255, 'b') + "\r\nnext\r\n";
  // Then 254 bytes: the whole CR LF ends the first buffer.
  std::string crlf_on_edge = lead + std::string(254, 'b') + "\r\nnext\r\n";
  // A cut line running over the edge.
  std::string long_over_edge = lead + x300 + "\r\nnext\r\n";
  // No CR in the first buffer, one far behind it: the file is not LF-only.
  std::string late_cr;
  for (int i = 0; i < 40000; ++i) late_cr += "x\n";
  late_cr += "end\r\n";
  std::string late_cr_line;
  // The LFs are text here, so the file is one line of 80,003 characters, of which the first 255
  // are expected.
  for (int i = 0; i < 128; ++i) late_cr_line += "x\n";
  late_cr_line.resize(255);

  const ReaderCase cases[] = {
      {"empty file", "", {}},
      {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
      {"last line without end", "one\r\ntwo", {"one", "two"}},
      {"lone CR ends a line", "one\rtwo\r", {"one", "two"}},
      {"CR CR LF gives an empty line", "one\r\r\ntwo", {"one", "", "two"}},
      {"lone LF stays in a CR file", "a\nb\r\nc", {"a\nb", "c"}},
      {"LF-only file", "one\ntwo\n\nfour", {"one", "two", "", "four"}},
      {"byte 26 ends the data", "one\r\ntw\x1ao\r\nthree\r\n", {"one", "tw"}},
      {"byte 26 at a line start", "one\r\n\x1atwo\r\n", {"one"}},
      {"byte 26 in an LF file", "one\n\x1atwo\n", {"one"}},
      {"long line cut, rest skipped", x300 + "\r\nnext\r\n", {x255, "next"}},
      {"long LF line cut", x300 + "\nnext\n", {x255, "next"}},
      {"exactly 255 kept", x255 + "\r\n", {x255}},
      {"shorter field", x300 + "\r\nnext", {x72, "next"}, 72},
      {"CR on the buffer's last byte", cr_on_edge, with({std::string(255, 'b'), "next"})},
      {"CR LF ends the buffer", crlf_on_edge, with({std::string(254, 'b'), "next"})},
      {"cut line over the buffer edge", long_over_edge, with({x255, "next"})},
      {"CR only behind the first buffer", late_cr, {late_cr_line}},
  };
  ScratchDir dir;
  for (const ReaderCase& c : cases) {
    WriteFile(dir / "f", c.content);
    EXPECT_TRUE(SameLines(ReadAll(dir / "f", c.max), c.lines)) << c.name;
  }
}

// Every whole line up to the end.
std::vector<std::string> ReadAllWhole(const std::string& path, int64_t begin = 0,
                                      int64_t end = -1) {
  std::vector<std::string> lines;
  // The defaults 0 and -1 cover the whole file, a negative end meaning its end. ReadWholeLine's
  // result tells when to stop, so empty lines are kept without asking AtEnd.
  util::OpenTextRange(g_reader, path, begin, end);
  std::string line;
  while (util::ReadWholeLine(g_reader, line)) lines.push_back(line);
  util::CloseTextFile(g_reader);
  return lines;
}

// Lines go into a std::string, so nothing is cut at 255, and byte 26 passes as text. The line-end
// rules are those of the table above.
TEST(TextFileReader, WholeLinesAreNeverCutAndByte26IsText) {
  // 65,535 characters put the CR on the first buffer's last byte and the LF in the next; 70,000
  // exceed a whole buffer.
  const std::string x1000(1000, 'x'), x65535(65535, 'y'), x70000(70000, 'z');
  const ReaderCase cases[] = {
      {"empty file", "", {}},
      {"1,000-byte line", x1000 + "\r\nnext\r\n", {x1000, "next"}},
      {"folded header lines stay apart",
       "Received: from a\r\n\tby b;\r\n  Tue\r\nSubject: s\r\n\r\nbody",
       {"Received: from a", "\tby b;", "  Tue", "Subject: s", "", "body"}},
      {"byte 26 is text", "one\x1atwo\r\n\x1a\r\nthree\x1a", {"one\x1atwo", "\x1a", "three\x1a"}},
      {"byte 26 in an LF file", "a\x1a\nb\n", {"a\x1a", "b"}},
      {"lone LF stays in a CR file", "a\nb\r\nc", {"a\nb", "c"}},
      {"LF-only file", "one\ntwo\n\nfour", {"one", "two", "", "four"}},
      {"CR CR LF gives an empty line", "one\r\r\ntwo", {"one", "", "two"}},
      {"CR on the buffer's last byte", x65535 + "\r\nnext", {x65535, "next"}},
      {"line over several buffers", x70000 + "\r\n" + x70000, {x70000, x70000}},
  };
  ScratchDir dir;
  for (const ReaderCase& c : cases) {
    WriteFile(dir / "f", c.content);
    EXPECT_TRUE(SameLines(ReadAllWhole(dir / "f"), c.lines)) << c.name;
  }
}

// A range reads exactly as a file holding only its bytes would.
TEST(TextFileReader, RangeReadsAsAFileOfItsOwn) {
  // 85,890 bytes in all, so the range crosses a buffer edge.
  const std::string big = [] {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + " of a long message\r\n";
    return text;
  }();
  std::string many_lf;
  // 70,000 bytes, so b lands at 70,000 and the CR at 70,001. A range ending at 70,003 contains the
  // CR and its LFs are text; one ending at 70,000 does not, and they end lines.
  for (int i = 0; i < 35000; ++i) many_lf += "x\n";
  // begin is the first byte and end the one after the last, counted from 0. In the first case 6
  // skips "skip\r\n" and 22 stops before "after". An end behind the file's end stops there: the
  // byte 26 case gives 20 for a file of 17 bytes.
  struct Case {
    const char* name;
    std::string content;
    int64_t begin;
    int64_t end;
  } cases[] = {
      {"the middle of a CR LF file", "skip\r\nkeep 1\r\nkeep 2\r\nafter\r\n", 6, 22},
      {"an end right after a CR", "skip\r\nkeep\r\nafter\r\n", 6, 11},
      {"an end inside a line", "skip\r\nkeep this\r\n", 6, 10},
      {"no CR inside, CR outside", "From a\nx\ny\n\r\n", 7, 11},
      {"CR only behind the first buffer", many_lf + "b\r\n", 2, 70003},
      {"CR only behind the range", many_lf + "b\r\n", 2, 70000},
      {"byte 26 inside", "skip\r\nkeep\x1agone\r\n", 6, 20},
      {"over several buffers", "From a\r\n" + big + "From b\r\n", 8,
       8 + static_cast<int64_t>(big.size())},
      {"to the file's end", "skip\r\nrest\r\nlast", 6, -1},
      {"an empty range", "skip\r\n", 3, 3},
      {"an end before the begin", "skip\r\n", 4, 2},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    WriteFile(dir / "all", c.content);
    const size_t begin = static_cast<size_t>(c.begin);
    const size_t end = c.end < 0 ? c.content.size() : static_cast<size_t>(c.end);
    // With an end before the begin the unsigned difference would wrap and substr would take the
    // rest of the file, so that case gets an empty file.
    WriteFile(dir / "alone", end > begin ? c.content.substr(begin, end - begin) : "");
    // Read before the range is opened, since both use g_reader. The expected lines come from the
    // reader itself, whose rules the table test checks against fixed texts.
    std::vector<std::string> expected = ReadAll(dir / "alone", util::kMaxTextLength);
    std::vector<std::string> lines;
    util::OpenTextRange(g_reader, dir / "all", c.begin, c.end);
    util::ShortText line;
    while (!util::AtEnd(g_reader)) {
      util::ReadTextLine(g_reader, line);
      lines.emplace_back(line.view());
    }
    util::ReadTextLine(g_reader, line);
    if (!line.empty()) lines.push_back("<reading past the end gave text>");
    util::CloseTextFile(g_reader);
    EXPECT_TRUE(SameLines(lines, expected)) << c.name;
    // The same comparison for whole lines, where "gone" behind byte 26 is kept.
    EXPECT_TRUE(SameLines(ReadAllWhole(dir / "all", c.begin, c.end), ReadAllWhole(dir / "alone")))
        << c.name;
  }
}

// New text starts where the mark stood, and everything from the mark on is lost. With 127
// characters behind it the mark is the 128th byte from the end and still found; with 200 it stays
// and the text goes after them. No line end is put in between: "old" becomes "oldnew".
TEST(TextFileWriter, AppendDropsAnEndMarkInTheLast128Bytes) {
  const std::string far(200, 'f');
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  } cases[] = {
      {"no mark", "old\r\n", "old\r\nnew\r\n"},
      {"mark and what follows it", "old\r\n\x1ajunk", "old\r\nnew\r\n"},
      {"mark 128 bytes from the end", "old\x1a" + std::string(127, 'j'), "oldnew\r\n"},
      {"mark too far from the end", "\x1a" + far, "\x1a" + far + "new\r\n"},
      {"empty file", "", "new\r\n"},
  };
  ScratchDir dir;
  util::TextWriter writer;
  for (const Case& c : cases) {
    WriteFile(dir / "log", c.before);
    util::AppendTextFile(writer, dir / "log");
    util::WriteTextLine(writer, "new");
    util::CloseTextFile(writer);
    EXPECT_EQ(ReadFile(dir / "log"), c.after) << c.name;
  }
}

TEST(TextFileWriter, CreateReplacesAndEndsEveryLineWithCrLf) {
  ScratchDir dir;
  WriteFile(dir / "f", "a much longer earlier content\r\n");
  util::TextWriter writer;
  util::CreateTextFile(writer, dir / "f");
  const std::string big(70000, 'x');  // more than one buffer
  util::WriteTextLine(writer, "one");
  // WriteText adds no line end, so the empty WriteTextLine after it supplies the CR LF.
  util::WriteText(writer, big);
  util::WriteTextLine(writer, "");
  util::CloseTextFile(writer);
  EXPECT_EQ(ReadFile(dir / "f"), "one\r\n" + big + "\r\n");
}

}  // namespace
