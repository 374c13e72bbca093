// The offline reader's CONFIG reader on a CONFIG made of the input bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "settings/reader_config.h"
#include "util/short_text.h"

namespace {
fuzzsupport::MemoryFile g_config;
util::ShortText g_config_dir;  // the scratch directory, where CONFIG lies
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::MakeScratchDir();
  g_config = fuzzsupport::MakeMemoryFile("CONFIG");
  g_config_dir = std::string_view(fuzzsupport::ScratchPath(""));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::Fill(g_config, data, size);
  settings::ReaderSettings r;
  settings::ReadReaderConfig(g_config_dir, r);
  FUZZ_CHECK(r.Organization.size() <= 72, std::string(r.Organization.view()));
  FUZZ_CHECK(r.ReplyTo.size() <= 72, std::string(r.ReplyTo.view()));
  return 0;
}
