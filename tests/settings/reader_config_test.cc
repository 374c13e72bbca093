// The reader's CONFIG: exact keys in table order, values as read.
#include "settings/reader_config.h"

#include <gtest/gtest.h>

#include "packet/packet_scene.h"
#include "support/scratch.h"

namespace {

using settings::ReaderSettings;
using util::ShortText;

// Each row writes a whole CONFIG but looks at one field, so a row expecting "" shows that a line
// was not taken for that key.
TEST(ReaderConfig, KeysMatchExactlyAtTheStartOfALine) {
  // 100 characters are more than the 72 kept for Organization and Reply-To, yet few enough that
  // the 255-character line limit plays no part.
  const std::string long_value(100, 'o');
  struct Case {
    const char* name;
    std::string config;
    ShortText ReaderSettings::*field;
    std::string expected;
  };
  // In the row cut at 255, "compress=" takes 9 characters, which leaves 255 - 9 = 246 of the 300
  // for the value.
  const Case cases[] = {
      {"user", "user=joe\n", &ReaderSettings::UserName, "joe"},
      {"name keeps blanks", "name=Joe  User \n", &ReaderSettings::RealName, "Joe  User "},
      {"host", "host=example.net\n", &ReaderSettings::HostName, "example.net"},
      {"reply packet keeps its letter case", "reply-packet=/home/Joe/Reply.ZIP\n",
       &ReaderSettings::ReplyPacket, "/home/Joe/Reply.ZIP"},
      {"compress", "compress=zip -j %f %d/*\n", &ReaderSettings::CompressCommand, "zip -j %f %d/*"},
      {"uncompress is not compress", "uncompress=unzip %f %d\n", &ReaderSettings::CompressCommand,
       ""},
      {"uncompress", "uncompress=unzip %f %d\n", &ReaderSettings::UncompressCommand, "unzip %f %d"},
      {"organization cut at 72", "Organization=" + long_value + "\n", &ReaderSettings::Organization,
       long_value.substr(0, 72)},
      {"reply-to cut at 72", "Reply-To=" + long_value + "\n", &ReaderSettings::ReplyTo,
       long_value.substr(0, 72)},
      {"user name is not cut at 72", "user=" + long_value + "\n", &ReaderSettings::UserName,
       long_value},
      {"key in lower case", "organization=Home\nreply-to=me\n", &ReaderSettings::Organization, ""},
      {"key in upper case", "USER=joe\n", &ReaderSettings::UserName, ""},
      {"blank before the =", "user =joe\n", &ReaderSettings::UserName, ""},
      {"blank after the = is kept", "user= joe\n", &ReaderSettings::UserName, " joe"},
      {"blank before the key", " user=joe\n", &ReaderSettings::UserName, ""},
      {"comment", "#user=joe\n", &ReaderSettings::UserName, ""},
      {"last occurrence wins", "host=a\nhost=b\n", &ReaderSettings::HostName, "b"},
      {"CR LF lines", "user=joe\r\nhost=h\r\n", &ReaderSettings::UserName, "joe"},
      {"line cut at 255", "compress=" + std::string(300, 'c') + "\n",
       &ReaderSettings::CompressCommand, std::string(246, 'c')},
      {"absent key stays empty", "user=joe\n", &ReaderSettings::ReplyTo, ""},
  };
  testsupport::ScratchDir dir;
  for (const Case& c : cases) {
    testsupport::WriteFile(dir / "CONFIG", c.config);
    // A new record for each row: a value left from the row before could hide a key that was not
    // read, or spoil a row that expects "".
    ReaderSettings read;
    settings::ParseReaderConfigFile(dir / "CONFIG", read);
    EXPECT_EQ((read.*c.field).view(), c.expected) << c.name;
  }
}

// The run has to stop with exit code 2 and print nothing on standard output after the line that
// announces CONFIG.
TEST(ReaderConfig, MissingConfigEndsTheRunAfterItsReadingLine) {
  testsupport::ScratchDir dir;
  // No "Yarn Config in: ": CONFIG is looked for in the current directory.
  packettest::WriteScene(dir, {.reader_config_dir = false, .write_reader_config = false});
  auto run = packettest::RunScene(dir);
  EXPECT_EQ(run.exit_code, 2);
  // rfind with position 0 can match at the very start only, so this is a test for a prefix; the
  // rest of the error text is left open.
  EXPECT_EQ(run.err.rfind("Runtime error 2", 0), 0u) << run.err;
  const std::string reading = "\nReading CONFIG\n";
  // Must stop the test here: with shorter output the subtraction below would wrap around, and
  // substr would throw.
  ASSERT_GE(run.out.size(), reading.size());
  EXPECT_EQ(run.out.substr(run.out.size() - reading.size()), reading) << run.out;
  // The missing CONFIG has to be noticed before a packet is left on disk.
  EXPECT_FALSE(testsupport::Exists(packettest::PacketPath(dir)));
}

}  // namespace
