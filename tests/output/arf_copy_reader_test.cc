// The copy as a report attaches it, read in pieces: whatever the reader's
// buffers cut, every listed address is redacted once and no byte is lost or
// repeated.
#include "output/arf_copy_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "output/redaction.h"
#include "support/scratch.h"

namespace {

using testsupport::ScratchDir;
using testsupport::WriteFile;

std::string ReadWhole(const std::string& path, size_t piece) {
  static output::CopyReader reader;  // large: not on the stack
  EXPECT_EQ(output::OpenCopy(reader, path, 0, -1, {"pat@example.org"}), 0);
  std::string out(piece, '\0');
  std::string whole;
  ptrdiff_t got;
  while ((got = output::ReadCopy(reader, out.data(), piece)) > 0) whole.append(out, 0, got);
  EXPECT_EQ(got, 0);
  output::CloseCopy(reader);
  return whole;
}

TEST(ArfCopyReader, AnAddressAcrossTheReadBuffersIsRedactedOnceAndNothingRepeats) {
  // Body addresses at every offset around the end of the first 64 KiB read
  // (more follows), in their plain, percent-encoded and VERP forms.
  const std::string head = "Subject: hi\n\n";
  for (const char* form :
       {"<pat@example.org>", "?u=pat%40example%2Eorg&", "b-pat%3Dexample.org%40l.x"}) {
    SCOPED_TRACE(form);
    for (size_t at = output::kCopyBufferSize - 120; at < output::kCopyBufferSize + 8; ++at) {
      SCOPED_TRACE(at);
      ScratchDir dir;
      const std::string body =
          std::string(at - head.size(), 'a') + form + "\n" + std::string(70000, 'z') + "\n";
      WriteFile(dir / "copy", head + body);
      int count = 0;
      const std::string expected =
          head + output::Redacted(output::MakeRedactList({"pat@example.org"}), body, count);
      ASSERT_EQ(count, 1);
      ASSERT_EQ(ReadWhole(dir / "copy", 4096), expected);
    }
  }
}

}  // namespace
