// A scratch directory set up for a run that ends with the reply packet: the
// settings, one spam copy that yields complaints, the reader's CONFIG with
// zip and unzip as the archiver, and helpers to read the packet back.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/scratch.h"
#include "support/unprivileged.h"

namespace packettest {

// The work directory's name under the test clock 14:03:07.00.
inline const std::string kWorkDirName = "000E8554";

struct SceneOptions {
  bool named_output_dir = true;   // "Put messages to postmaster in: out"
  bool reader_config_dir = true;  // "Yarn Config in: reader", else CONFIG beside the settings
  bool write_reader_config = true;
  std::string uncompress = "unzip -o -q %f %d";
  std::string compress = "zip -j -q %f %d/*";
  std::string real_name = "Joe User";
  std::string organization = "Organization=Example Homes";
  std::string reply_to;  // no "Reply-To=" line when empty
  std::string spam_subject = "MAKE MONEY FAST";
  std::string packet;  // the reply packet's path; PacketPath(dir) when empty
};

inline std::string PacketPath(const testsupport::ScratchDir& dir) { return dir / "reply.zip"; }
inline std::string WorkDirPath(const testsupport::ScratchDir& dir) { return dir / kWorkDirName; }

using testsupport::ScratchDir;
using testsupport::WriteFile;

// Runs a helper program of the test (zip, unzip) that must succeed; the
// words are passed as they are.
inline void RunOrFail(const std::string& program, const std::vector<std::string>& words) {
  std::vector<platform::ProgramArgument> arguments;
  std::string shown = program;
  for (const std::string& word : words) {
    arguments.push_back({word, ""});
    shown += " " + word;
  }
  int status = -1;
  int started = platform::RunProgram(program, arguments, status);
  ASSERT_EQ(started, 0) << program;
  ASSERT_EQ(status, 0) << shown;
}

inline void WriteScene(const ScratchDir& dir, const SceneOptions& options = {}) {
  std::string settings =
      "Spam copies in: spam\n"
      "Message subject: Unsolicited article from your site\n"
      "Message lines: 2\n"
      "Please stop this user.\n"
      "The article follows.\n"
      "Signature1: Joe User\n"
      "Signature2: joe@example.net\n"
      "SOUPER Packet\n";
  if (options.named_output_dir) {
    settings += "Put messages to postmaster in: out\n";
    testsupport::MakeDir(dir / "out");
  }
  std::string config_dir;
  if (options.reader_config_dir) {
    settings += "Yarn Config in: reader\n";
    config_dir = "reader/";
    testsupport::MakeDir(dir / "reader");
  }
  WriteFile(dir / "TOLVA.CFG", settings);

  testsupport::MakeDir(dir / "spam");
  WriteFile(
      dir / "spam/one",
      testsupport::CrLf({"Path: news.foo.com!relay.bar.net!not-for-mail",
                         "From: seller@bulk.example.org", "Subject: " + options.spam_subject,
                         "Message-ID: <4711@bulk.example.org>", "", "Buy now.", "Only today."}));

  if (!options.write_reader_config) return;
  std::string config =
      "# the reader's configuration\n"
      "user=joe\n"
      "name=" +
      options.real_name +
      "\n"
      "host=example.net\n"
      "reply-packet=" +
      (options.packet.empty() ? PacketPath(dir) : options.packet) +
      "\n"
      "uncompress=" +
      options.uncompress +
      "\n"
      "compress=" +
      options.compress + "\n";
  if (!options.organization.empty()) config += options.organization + "\n";
  if (!options.reply_to.empty()) config += "Reply-To=" + options.reply_to + "\n";
  WriteFile(dir / (config_dir + "CONFIG"), config);
}

struct RunSceneOptions {
  bool unprivileged = false;  // see testsupport::RunOptions
};

inline testsupport::RunResult RunScene(const ScratchDir& dir, const RunSceneOptions& options = {}) {
  return testsupport::RunTolva(dir.path(),
                               {.env = {"TZ=EST5EDT"}, .unprivileged = options.unprivileged});
}

// Zips `files` (name -> content) as the packet (at PacketPath(dir) unless
// given).
inline void MakePacket(const ScratchDir& dir, const std::map<std::string, std::string>& files,
                       const std::string& packet = "") {
  testsupport::MakeDir(dir / "seed");
  std::vector<std::string> words = {"-j", "-q", packet.empty() ? PacketPath(dir) : packet};
  for (const auto& [name, content] : files) {
    WriteFile(dir / ("seed/" + name), content);
    words.push_back(dir / ("seed/" + name));
  }
  RunOrFail("zip", words);
}

// The packet's members, unpacked with unzip into a fresh directory.
inline std::map<std::string, std::string> UnpackPacket(const ScratchDir& dir,
                                                       const std::string& packet = "") {
  static int serial = 0;
  std::string into = dir / ("unpacked-" + std::to_string(++serial));
  testsupport::MakeDir(into);
  RunOrFail("unzip", {"-o", "-q", packet.empty() ? PacketPath(dir) : packet, "-d", into});
  std::map<std::string, std::string> files;
  for (const std::string& name : testsupport::ListDir(into)) {
    files[name] = testsupport::ReadFile(into + "/" + name);
  }
  return files;
}

// The messages of MAIL.MSG without their length bytes; a failure is recorded
// when the lengths do not add up to the file.
inline std::vector<std::string> SplitRecords(const std::string& mail) {
  std::vector<std::string> records;
  size_t at = 0;
  while (at < mail.size()) {
    if (mail.size() - at < 4) {
      ADD_FAILURE() << "MAIL.MSG ends inside a length at offset " << at;
      break;
    }
    size_t length = 0;
    for (int i = 0; i < 4; ++i) length = length * 256 + static_cast<unsigned char>(mail[at + i]);
    at += 4;
    if (length > mail.size() - at) {
      ADD_FAILURE() << "record length " << length << " runs past the end of MAIL.MSG";
      break;
    }
    records.push_back(mail.substr(at, length));
    at += length;
  }
  return records;
}

// One length-prefixed record around `message`.
inline std::string Record(const std::string& message) {
  size_t n = message.size();
  std::string bytes = {static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                       static_cast<char>(n >> 8), static_cast<char>(n)};
  return bytes + message;
}

// Lines of a message (LF) or of a complaint file (CR LF), without line ends.
inline std::vector<std::string> Lines(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t stop = text.find(end, at);
    if (stop == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, stop - at));
    at = stop + end.size();
  }
  return lines;
}

}  // namespace packettest
