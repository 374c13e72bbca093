// The offline reader's CONFIG reader on a CONFIG made of the input bytes.
//
// >>> CONFIG-reader target. It is built only once src/settings/reader_config.h
// >>> exists (see CMakeLists.txt). Adjust the calls below if the reader's
// >>> interface differs from settings::ReadReaderConfig() filling
// >>> settings::g_reader_settings from g_settings.ReaderConfigDir + "CONFIG".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "settings/reader_config.h"
#include "settings/settings.h"

namespace {
fuzzsupport::MemoryFile g_config;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::MakeScratchDir();
  g_config = fuzzsupport::MakeMemoryFile("CONFIG");
  static const std::string dir = fuzzsupport::ScratchPath("");
  settings::g_settings.ReaderConfigDir = std::string_view(dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::Fill(g_config, data, size);
  settings::g_reader_settings = settings::ReaderSettings();
  settings::ReadReaderConfig();
  const settings::ReaderSettings& r = settings::g_reader_settings;
  FUZZ_CHECK(r.Organization.size() <= 72, std::string(r.Organization.view()));
  FUZZ_CHECK(r.ReplyTo.size() <= 72, std::string(r.ReplyTo.view()));
  return 0;
}
