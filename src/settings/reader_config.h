// The offline reader's configuration (CONFIG): identity, reply packet and
// archiver commands.
#pragma once

#include <string_view>

#include "util/short_text.h"

namespace settings {

inline constexpr int kReaderHeaderMax = 72;

struct ReaderSettings {
  util::ShortText ReaderConfigFileName;
  util::ShortText UserName;
  util::ShortText RealName;
  util::ShortText HostName;
  util::ShortText ReplyPacket;  // letter case as in CONFIG: file names here tell case apart
  util::ShortText CompressCommand;
  util::ShortText UncompressCommand;
  util::ShortText Organization;  // at most 72 characters
  util::ShortText ReplyTo;       // at most 72 characters
};

// Reads `config_dir` + "CONFIG" into `r` after announcing it with a
// "Reading " line. A CONFIG that cannot be read ends the run.
void ReadReaderConfig(const util::ShortText& config_dir, ReaderSettings& r);

// The key lines of `path` into `out`; fields whose key is absent keep their
// value. A file that cannot be read ends the run.
void ParseReaderConfigFile(std::string_view path, ReaderSettings& out);

}  // namespace settings
