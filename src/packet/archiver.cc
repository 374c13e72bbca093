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

using settings::g_reader_settings;
using util::ShortText;

void Say(std::string_view a, std::string_view b = {}, std::string_view c = {},
         std::string_view d = {}) {
  platform::ConsoleWrite(a);
  platform::ConsoleWrite(b);
  platform::ConsoleWrite(c);
  platform::ConsoleWrite(d);
  platform::ConsoleLineEnd();
}

// Any file of that name counts, also one that cannot be opened for writing:
// skipping the unpack of an existing packet would let the pack replace its
// queued REPLIES and MAIL.MSG with this run's alone.
bool PacketExists(const ShortText& packet) {
  platform::FileStamp stamp;
  int err = 0;
  if (platform::StampOf(packet.view(), stamp, err)) return true;
  return err != ENOENT && err != ENOTDIR;
}

ArchiverCommand Instantiate(const ShortText& command_template, const ShortText& directory) {
  ArchiverCommand command = SplitCommand(command_template);
  command.Arguments = SubstitutePlaceholder("%f", g_reader_settings.ReplyPacket, command.Arguments);
  command.Arguments = SubstitutePlaceholder("%d", directory, command.Arguments);
  return command;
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

ShortText SubstitutePlaceholder(const ShortText& placeholder, const ShortText& value,
                                const ShortText& text) {
  int at = util::Pos(placeholder.view(), text);
  if (at == 0) return text;
  return util::Copy(text, 1, at - 1) + value +
         util::Copy(text, at + placeholder.size(), util::kMaxTextLength);
}

int RunArchiver(const ShortText& program, const ShortText& arguments, int& exit_status) {
  return platform::RunProgram(program.view(), arguments.view(), exit_status);
}

void UnpackReplyPacket(const ShortText& work_dir) {
  const ShortText& packet = g_reader_settings.ReplyPacket;
  ArchiverCommand command =
      Instantiate(g_reader_settings.UncompressCommand, ShortText("-d ") + work_dir);
  if (!PacketExists(packet)) return;
  int status = 0;
  int started = RunArchiver(command.Program, command.Arguments, status);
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

void PackReplyPacket(const ShortText& work_dir) {
  ArchiverCommand command = Instantiate(g_reader_settings.CompressCommand, work_dir);
  platform::ConsoleLineEnd();
  Say("EXECUTING:");
  Say(command.Program.view(), " ", command.Arguments.view());
  platform::ConsoleLineEnd();
  int status = 0;
  int started = RunArchiver(command.Program, command.Arguments, status);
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
