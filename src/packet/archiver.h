// The runs of the reader's archiver: unpacking the reply packet into the work
// directory and packing it again.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "settings/reader_config.h"
#include "util/short_text.h"

namespace packet {

struct ArchiverCommand {
  util::ShortText Program;
  util::ShortText Arguments;
};

// Program name before the first blank (empty when there is none or the
// template begins with one), argument text after it (the whole template
// when there is no blank). Nothing is trimmed.
ArchiverCommand SplitCommand(const util::ShortText& command_template);

// The arguments of one archiver run and the text the console shows for them.
struct ArchiverArguments {
  std::vector<platform::ProgramArgument> List;
  std::string Shown;  // the argument text with the placeholders replaced, uncut
};

// Splits the argument text of a template at runs of blanks, then replaces its
// first "%f" by `packet` and its first "%d" by `directory` (letter case
// counting), inside their arguments: a replaced name is never split, cut or
// globbed. With `directory_option` "-d " stands before the directory and its
// blank ends the argument. An argument whose template text holds "*", "?" or
// "[" is expanded like a shell glob, the replaced names matching themselves.
ArchiverArguments FillArguments(std::string_view arguments, std::string_view packet,
                                std::string_view directory, bool directory_option);

// Starts the program and waits for it. Returns 0 when it started, else the
// error number of the start; `exit_status` gets the program's status.
int RunArchiver(const util::ShortText& program, const util::ShortText& arguments, int& exit_status);

// Unpacks ReplyPacket into `work_dir` (ending with "/") when the packet
// exists. An archiver that cannot be started or that fails clears the work
// directory away and ends the run with exit code 3.
void UnpackReplyPacket(const settings::ReaderSettings& reader, const util::ShortText& work_dir);

// Packs `work_dir` (without a trailing "/") into ReplyPacket. An archiver
// that cannot be started clears the work directory away; one that fails
// leaves it with the messages; either ends the run with exit code 3.
void PackReplyPacket(const settings::ReaderSettings& reader, const util::ShortText& work_dir);

}  // namespace packet
