/*
 * Reads the offline reader's CONFIG file into a ReaderSettings record. Each line that does not
 * start with "#" is compared with a table of keys, and the text after the first key that fits goes
 * into that key's field, with the field's own length limit. Lines that fit no key are passed over
 * without a word.
 */
#include "settings/reader_config.h"

#include "platform/console.h"
#include "util/text_file_reader.h"

namespace settings {

namespace {

using util::ShortText;

// The member pointer lets one loop fill every field, so a new key needs only a row in the table.
struct ReaderKey {
  std::string_view text;  // the "=" belongs to the key
  ShortText ReaderSettings::*field;
  int max;
};

// Matched in this order, each only at the start of a line.
constexpr ReaderKey kReaderKeys[] = {
    {"user=", &ReaderSettings::UserName, util::kMaxTextLength},
    {"name=", &ReaderSettings::RealName, util::kMaxTextLength},
    {"host=", &ReaderSettings::HostName, util::kMaxTextLength},
    {"reply-packet=", &ReaderSettings::ReplyPacket, util::kMaxTextLength},
    {"compress=", &ReaderSettings::CompressCommand, util::kMaxTextLength},
    {"uncompress=", &ReaderSettings::UncompressCommand, util::kMaxTextLength},
    {"Organization=", &ReaderSettings::Organization, kReaderHeaderMax},
    {"Reply-To=", &ReaderSettings::ReplyTo, kReaderHeaderMax},
};

}  // namespace

void ParseReaderConfigFile(std::string_view path, ReaderSettings& out) {
  util::TextReader reader;
  util::OpenTextFile(reader, path);
  ShortText line;
  while (!util::AtEnd(reader)) {
    util::ReadTextLine(reader, line);
    if (line.size() > 0 && line[0] == '#') continue;
    for (const ReaderKey& key : kReaderKeys) {
      if (util::StartsWith(line, key.text)) {
        (out.*key.field).Set(line.view().substr(key.text.size()), key.max);
        break;
      }
    }
  }
  util::CloseTextFile(reader);
}

// The two parts are joined with nothing between them, so a non-empty `config_dir` must already end
// with "/".
void ReadReaderConfig(const util::ShortText& config_dir, ReaderSettings& r) {
  r.ReaderConfigFileName = config_dir + "CONFIG";
  platform::ConsoleWrite("Reading ");
  platform::ConsoleWrite(r.ReaderConfigFileName.view());
  platform::ConsoleLineEnd();
  ParseReaderConfigFile(r.ReaderConfigFileName.view(), r);
}

}  // namespace settings
