#include "packet/archiver.h"

#include <cerrno>

#include "platform/console.h"
#include "platform/error.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "settings/reader_config.h"
#include "util/file_helpers.h"
#include "util/text_helpers.h"

namespace packet {
namespace {

using util::ShortText;

void Say(std::string_view a, std::string_view b = {}, std::string_view c = {},
         std::string_view d = {}) {
  platform::ConsoleWrite(a);
  platform::ConsoleWrite(b);
  platform::ConsoleWrite(c);
  platform::ConsoleWrite(d);
  platform::ConsoleLineEnd();
}

// Any regular file of that name counts, also one that cannot be opened for
// writing: skipping the unpack of an existing packet would let the pack
// replace its queued REPLIES and MAIL.MSG with this run's alone. A directory
// or a device is no packet to hand to the unpack command. When the name
// cannot be examined it counts, so that the unpack says why.
bool PacketExists(const ShortText& packet) {
  bool regular = false;
  int err = platform::ExamineFile(packet.view(), regular);
  if (err == 0) return regular;
  return err != ENOENT && err != ENOTDIR;
}

}  // namespace

ArchiverCommand SplitCommand(const ShortText& command_template) {
  ArchiverCommand command;
  int blank = util::Pos(" ", command_template);
  if (blank == 0) {
    command.Arguments = command_template;
    return command;
  }
  command.Program = util::Copy(command_template, 1, blank - 1);
  command.Arguments = util::Copy(command_template, blank + 1, util::kMaxTextLength);
  return command;
}

ArchiverArguments FillArguments(std::string_view arguments, std::string_view packet,
                                std::string_view directory, bool directory_option) {
  // Both places are found in the template's own text, so a "%d" inside the
  // packet's name is never replaced.
  const size_t packet_at = arguments.find("%f");
  const size_t directory_at = arguments.find("%d");
  ArchiverArguments filled;
  std::string word, pattern;
  bool wildcard = false;
  auto finish_word = [&] {
    if (!word.empty()) filled.List.push_back({word, wildcard ? pattern : std::string()});
    word.clear();
    pattern.clear();
    wildcard = false;
  };
  auto add_name = [&](std::string_view name) {
    word += name;
    pattern += platform::GlobLiteral(name);
    filled.Shown += name;
  };
  for (size_t at = 0; at < arguments.size();) {
    if (at == packet_at || at == directory_at) {
      if (at == directory_at && directory_option) {
        add_name("-d");
        finish_word();
        filled.Shown += ' ';
      }
      add_name(at == packet_at ? packet : directory);
      at += 2;
      continue;
    }
    char c = arguments[at++];
    filled.Shown += c;
    if (c == ' ') {
      finish_word();
      continue;
    }
    if (c == '*' || c == '?' || c == '[') wildcard = true;
    word += c;
    if (c == '\\') pattern += '\\';  // no quoting exists in the template
    pattern += c;
  }
  finish_word();
  return filled;
}

int RunArchiver(const ShortText& program, const ShortText& arguments, int& exit_status) {
  return platform::RunProgram(program.view(), arguments.view(), exit_status);
}

void UnpackReplyPacket(const settings::ReaderSettings& reader, const ShortText& work_dir) {
  const ShortText& packet = reader.ReplyPacket;
  if (!PacketExists(packet)) return;
  ArchiverCommand command = SplitCommand(reader.UncompressCommand);
  ArchiverArguments arguments =
      FillArguments(command.Arguments.view(), packet.view(), work_dir.view(), true);
  int status = 0;
  int started = platform::RunProgram(command.Program.view(), arguments.List, status);
  if (started != 0) {
    Say("Dos error # ", util::DecimalText(started).view(), " occurred attempting to unpack ",
        packet.view());
    util::ClearDir(work_dir.view());
    platform::Exit(3);
  }
  if (status != 0) {
    // Going on would pack this run's files alone over the queued ones.
    Say("Archiver ended with status ", util::DecimalText(status).view(), " unpacking ",
        packet.view());
    util::ClearDir(work_dir.view());
    platform::Exit(3);
  }
}

void PackReplyPacket(const settings::ReaderSettings& reader, const ShortText& work_dir) {
  ArchiverCommand command = SplitCommand(reader.CompressCommand);
  ArchiverArguments arguments =
      FillArguments(command.Arguments.view(), reader.ReplyPacket.view(), work_dir.view(), false);
  platform::ConsoleLineEnd();
  Say("EXECUTING:");
  Say(command.Program.view(), " ", arguments.Shown);
  platform::ConsoleLineEnd();
  int status = 0;
  int started = platform::RunProgram(command.Program.view(), arguments.List, status);
  if (started != 0) {
    Say("Dos error # ", util::DecimalText(started).view(), " occurred packing archive.");
    util::ClearDir(work_dir.view());
    platform::Exit(3);
  }
  if (status != 0) {
    // The packet may not hold the new messages: the work directory keeps them.
    Say("Archiver ended with status ", util::DecimalText(status).view(),
        " packing archive; the messages are kept in ", work_dir.view());
    platform::Exit(3);
  }
}

}  // namespace packet
