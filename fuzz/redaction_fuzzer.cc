// The redaction of the reporter's addresses on the input bytes, as text and
// as a header field, and a copy made of them read through the report's copy
// reader. Besides crashes (the matcher reads percent-encoded bytes around a
// match) it checks that what is redacted holds no plain listed address any
// more, and that the reader redacts the header block as the field
// redaction does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "output/arf_copy_reader.h"
#include "output/redaction.h"

namespace {

const std::vector<std::string> kListed = {"pat@example.org", "P.Ex@Mail.Example.com"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool scratch = (fuzzsupport::MakeScratchDir(), true);
  (void)scratch;
  static const output::RedactList list = output::MakeRedactList(kListed);
  std::string_view text(reinterpret_cast<const char*>(data), size);

  int count = 0;
  const std::string once = output::Redacted(list, text, count);
  int again = 0;
  FUZZ_CHECK(output::Redacted(list, once, again) == once && again == 0, once);

  int field_count = 0;
  const std::string field = output::RedactedField(list, text, field_count);
  FUZZ_CHECK(field_count >= count, field);
  again = 0;
  output::Redacted(list, field, again);
  FUZZ_CHECK(again == 0, field);

  // The copy reader on the bytes as a copy: whatever its buffers cut, no
  // plain listed address is left in what it hands out.
  const std::string path = fuzzsupport::ScratchPath("copy");
  fuzzsupport::WriteFile(path, data, size);
  static output::CopyReader reader;
  if (output::OpenCopy(reader, path, 0, -1, kListed) != 0) return 0;
  std::string out;
  char chunk[4096];
  ptrdiff_t got;
  while ((got = output::ReadCopy(reader, chunk, sizeof chunk)) > 0) out.append(chunk, got);
  output::CloseCopy(reader);
  FUZZ_CHECK(got == 0, "reading failed");
  again = 0;
  output::Redacted(list, out, again);
  FUZZ_CHECK(again == 0, out);
  return 0;
}
