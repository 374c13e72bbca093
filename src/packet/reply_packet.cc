#include "packet/reply_packet.h"

#include <cerrno>
#include <string>

#include "app/progress.h"
#include "app/run_state.h"
#include "packet/archiver.h"
#include "packet/message_buffer.h"
#include "platform/console.h"
#include "platform/error.h"
#include "platform/file_system.h"
#include "settings/reader_config.h"
#include "settings/settings.h"
#include "util/calendar.h"
#include "util/file_helpers.h"
#include "util/text_file_reader.h"
#include "util/text_helpers.h"

namespace packet {
namespace {

using settings::g_reader_settings;
using settings::g_settings;
using util::ShortText;

constexpr int kSubjectMax = 72;
constexpr std::string_view kMailLine = "MAIL\tmail\tb\n";
constexpr std::string_view kNewsLine = "NEWS\tnews\tB\n";
constexpr int64_t kCompleteRepliesSize = 24;

ShortText g_packet_work_dir;  // PacketWorkDir
ShortText g_from_line;        // FromLine
int32_t g_messages_processed = 0;
MessageBuffer g_message;
util::TextReader g_complaint;

void Say(std::string_view a, std::string_view b = {}, std::string_view c = {}) {
  platform::ConsoleWrite(a);
  platform::ConsoleWrite(b);
  platform::ConsoleWrite(c);
  platform::ConsoleLineEnd();
}

// Made under its upper-case name at once: on a file system that tells letter
// case apart, making it in lower case and naming it in upper case afterwards
// would address another directory.
void MakePacketWorkDir() {
  g_packet_work_dir = g_settings.ProgramDir;
  if (!g_packet_work_dir.empty() && g_packet_work_dir.last() != '/') g_packet_work_dir += '/';
  g_packet_work_dir += util::UpperText(util::HexLong(util::ClockNumber()));
  if (platform::MakeDirectory(g_packet_work_dir.view()) != 0) {
    // Without a directory of its own the step would unpack into, and purge,
    // a directory it did not make.
    Say("Cannot make a work directory for the reply packet in ", g_settings.ProgramDir.view(), ".");
    platform::Exit(3);
  }
}

// Two runs that share the packet would each pack their own MAIL.MSG, and the
// later pack would lose the other run's records: the whole step from the
// unpack to the pack belongs to one run at a time.
int LockPacket() {
  std::string path(g_reader_settings.ReplyPacket.view());
  path += ".lock";
  int err = 0;
  int fd = platform::OpenLockFile(path, err);
  if (fd < 0) {
    util::ClearDir(g_packet_work_dir.view());
    platform::Fatal(platform::Failure::kOpen, err, "creating", path);
  }
  err = platform::TryLockExclusive(fd);
  if (err == EWOULDBLOCK) {
    Say("Waiting for another run to finish with ", g_reader_settings.ReplyPacket.view(), ".");
    platform::ConsoleFlush();
    err = platform::LockExclusive(fd);
  }
  if (err != 0) {
    util::ClearDir(g_packet_work_dir.view());
    platform::Fatal(platform::Failure::kOther, err, "locking", path);
  }
  return fd;
}

void WriteBytes(int fd, std::string_view bytes, const std::string& path) {
  int err = platform::WriteAll(fd, bytes.data(), bytes.size());
  if (err != 0) platform::Fatal(platform::Failure::kWrite, err, "writing", path);
}

void CloseBytes(int fd, const std::string& path) {
  int err = platform::CloseFile(fd);
  if (err != 0) platform::Fatal(platform::Failure::kWrite, err, "closing", path);
}

void CreateBytes(const std::string& path, std::string_view bytes) {
  int err = 0;
  int fd = platform::CreateForWriting(path, err);
  if (fd < 0) platform::Fatal(platform::Failure::kOpen, err, "creating", path);
  WriteBytes(fd, bytes, path);
  CloseBytes(fd, path);
}

// REPLIES: created with the mail line, or completed when it holds only the
// news line; kept otherwise.
void SettleReplies() {
  std::string path(g_packet_work_dir.view());
  path += "REPLIES";
  if (!util::FileExists(path)) {
    CreateBytes(path, kMailLine);
    return;
  }
  int err = 0;
  int fd = platform::OpenForReading(path, err);
  if (fd < 0) platform::Fatal(platform::Failure::kOpen, err, "opening", path);
  int64_t size = 0;
  err = platform::FileSize(fd, size);
  if (err != 0) platform::Fatal(platform::Failure::kRead, err, "examining", path);
  char first = 0;
  if (size < kCompleteRepliesSize) {
    // An empty index has no first byte: the run ends before the packet is touched.
    size_t got = 0;
    err = platform::ReadSome(fd, &first, 1, got);
    if (err != 0) platform::Fatal(platform::Failure::kRead, err, "reading", path);
    if (got != 1) platform::FatalNumber(100, "reading", path, "empty file");
  }
  err = platform::CloseFile(fd);
  if (err != 0) platform::Fatal(platform::Failure::kRead, err, "closing", path);
  if (first == 'N') {
    CreateBytes(path, std::string(kMailLine) + std::string(kNewsLine));
  }
}

// MAIL.MSG, positioned at its end so that new records follow the old ones.
int OpenMailFile(std::string& path) {
  path.assign(g_packet_work_dir.view());
  path += "MAIL.MSG";
  int err = 0;
  if (!util::FileExists(path)) {
    int fd = platform::CreateForWriting(path, err);
    if (fd < 0) platform::Fatal(platform::Failure::kOpen, err, "creating", path);
    return fd;
  }
  int fd = platform::OpenForUpdate(path, err);
  if (fd < 0) platform::Fatal(platform::Failure::kOpen, err, "opening", path);
  int64_t size = 0;
  err = platform::FileSize(fd, size);
  if (err == 0) err = platform::SeekTo(fd, size);
  if (err != 0) platform::Fatal(platform::Failure::kOther, err, "positioning", path);
  return fd;
}

void BuildFromLine() {
  const settings::ReaderSettings& r = g_reader_settings;
  ShortText line = ShortText("From: ") + r.UserName + "@" + r.HostName + "   (" + r.RealName + ")";
  g_from_line.Set(line.view(), settings::kReaderHeaderMax);
}

// The lines after the first two, every one of them, also those the size
// limit will keep out of the message.
int32_t CountBodyLines(const std::string& path) {
  util::OpenTextFile(g_complaint, path);
  util::SkipTextLine(g_complaint);
  util::SkipTextLine(g_complaint);
  int32_t count = 0;
  while (!util::AtEnd(g_complaint)) {
    util::SkipTextLine(g_complaint);
    ++count;
  }
  util::CloseTextFile(g_complaint);
  return count;
}

void AppendMailRecord(int mail_fd, const std::string& mail_path, const std::string& path) {
  const settings::ReaderSettings& r = g_reader_settings;
  int32_t lines = CountBodyLines(path);
  util::OpenTextFile(g_complaint, path);
  g_message.Length = 0;
  ShortText address, subject;
  util::ReadTextLine(g_complaint, address);
  util::ReadTextLine(g_complaint, subject, kSubjectMax);

  AppendLine(g_message, g_from_line);
  AppendLine(g_message, address);
  AppendLine(g_message, subject);
  AppendLine(g_message, ShortText("Date: ") + util::DateStamp(app::g_start_day));
  AppendLine(g_message, ShortText("Organization: ") + r.Organization);
  AppendLine(g_message, ShortText("Reply-To: ") + r.ReplyTo);
  AppendLine(g_message, ShortText("Message-ID: <") + util::RandomName() +
                            util::HexLong(util::ClockNumber()) + "xw@" + r.HostName + ">");
  AppendLine(g_message, ShortText("Lines: ") + util::DecimalText(lines));
  AppendBody(g_message, g_complaint);

  char length[4];
  ToBigEndian(static_cast<uint32_t>(g_message.Length), length);
  WriteBytes(mail_fd, std::string_view(length, 4), mail_path);
  WriteBytes(mail_fd, std::string_view(g_message.Bytes, static_cast<size_t>(g_message.Length)),
             mail_path);
  util::CloseTextFile(g_complaint);
}

void WriteProcessedCount() {
  platform::ConsoleWrite(util::DecimalText(g_messages_processed).view());
  platform::ConsoleWrite(" messages processed.");
}

void ShowPacketProgress() {
  if (!platform::ConsoleIsTerminal()) return;  // written once after the loop
  if (app::g_anchor.Known) {
    platform::ConsoleMoveTo(app::g_anchor.Column, app::g_anchor.LowerRow);
  } else {
    platform::ConsoleMoveRelative(platform::ConsoleRowsSinceMark(), app::g_anchor.Column);
  }
  // In interactive mode a row written at an anchor is cleared first, so that
  // nothing the dialogue left there shows through.
  if (app::g_interactive_mode) platform::ConsoleClearToEndOfRow();
  WriteProcessedCount();
  platform::ConsoleFlush();
}

}  // namespace

void AssembleReplyPacket() {
  util::SeedRandomNames();
  MakePacketWorkDir();
  settings::ReadReaderConfig();
  ReserveMessageBuffer(g_message);
  int lock_fd = LockPacket();
  g_packet_work_dir += '/';
  UnpackReplyPacket(g_packet_work_dir);
  g_messages_processed = 0;
  BuildFromLine();
  SettleReplies();

  std::string mail_path;
  int mail_fd = OpenMailFile(mail_path);
  // The packet's progress line lives where the cursor stands now.
  if (platform::ConsoleIsTerminal()) app::TakeProgressAnchor();
  ShortText output_dir = g_settings.OutputDir;
  if (output_dir.last() != '/') output_dir += '/';
  std::string path;
  for (const std::string& name : platform::ListFiles(output_dir.view())) {
    ++g_messages_processed;
    path.assign(output_dir.view());
    path += name;
    AppendMailRecord(mail_fd, mail_path, path);
    ShowPacketProgress();
  }
  if (!platform::ConsoleIsTerminal() && g_messages_processed > 0) WriteProcessedCount();
  CloseBytes(mail_fd, mail_path);
  ReleaseMessageBuffer(g_message);
  platform::ConsoleLineEnd();

  util::KeepFirst(g_packet_work_dir, g_packet_work_dir.size() - 1);
  PackReplyPacket(g_packet_work_dir);
  platform::CloseFile(lock_fd);
  util::ClearDir(g_packet_work_dir.view());
  if (g_settings.OutputDirMissing) util::ClearDir(output_dir.view());
}

}  // namespace packet
