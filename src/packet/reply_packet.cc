#include "packet/reply_packet.h"

#include <cerrno>
#include <memory>
#include <string>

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

using util::ShortText;

constexpr int kSubjectMax = 72;
constexpr std::string_view kMailLine = "MAIL\tmail\tb\n";
constexpr std::string_view kNewsLine = "NEWS\tnews\tB\n";
constexpr int64_t kCompleteRepliesSize = 24;

// The values of one packet step.
struct Assembly {
  const settings::Settings& settings;
  int32_t start_day;
  settings::ReaderSettings reader;
  ShortText work_dir;   // PacketWorkDir
  ShortText from_line;  // FromLine
  MessageBuffer message;
  util::TextReader complaint;
  util::RandomNames names;
};

void Say(std::string_view a, std::string_view b = {}, std::string_view c = {}) {
  platform::ConsoleWrite(a);
  platform::ConsoleWrite(b);
  platform::ConsoleWrite(c);
  platform::ConsoleLineEnd();
}

// Made under its upper-case name at once: on a file system that tells letter
// case apart, making it in lower case and naming it in upper case afterwards
// would address another directory.
void MakePacketWorkDir(Assembly& a) {
  a.work_dir = a.settings.ProgramDir;
  if (!a.work_dir.empty() && a.work_dir.last() != '/') a.work_dir += '/';
  a.work_dir += util::UpperText(util::HexLong(util::ClockNumber()));
  if (platform::MakeDirectory(a.work_dir.view()) != 0) {
    // Without a directory of its own the step would unpack into, and purge,
    // a directory it did not make.
    Say("Cannot make a work directory for the reply packet in ", a.settings.ProgramDir.view(), ".");
    platform::Exit(3);
  }
}

// Two runs that share the packet would each pack their own MAIL.MSG, and the
// later pack would lose the other run's records: the whole step from the
// unpack to the pack belongs to one run at a time.
int LockPacket(Assembly& a) {
  std::string path(a.reader.ReplyPacket.view());
  path += ".lock";
  int err = 0;
  int fd = platform::OpenLockFile(path, err);
  if (fd < 0) {
    util::ClearDir(a.work_dir.view());
    platform::Fatal(platform::Failure::kOpen, err, "creating", path);
  }
  err = platform::TryLockExclusive(fd);
  if (err == EWOULDBLOCK) {
    Say("Waiting for another run to finish with ", a.reader.ReplyPacket.view(), ".");
    platform::ConsoleFlush();
    err = platform::LockExclusive(fd);
  }
  if (err != 0) {
    util::ClearDir(a.work_dir.view());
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

// REPLIES, the packet's index: created with the mail line, or completed when it holds only the
// news line; kept otherwise.
void PrepareRepliesIndex(Assembly& a) {
  std::string path(a.work_dir.view());
  path += "REPLIES";
  if (!platform::CanOpenForUpdate(path)) {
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
int OpenMailFile(Assembly& a, std::string& path) {
  path.assign(a.work_dir.view());
  path += "MAIL.MSG";
  int err = 0;
  if (!platform::CanOpenForUpdate(path)) {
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

void BuildFromLine(Assembly& a) {
  const settings::ReaderSettings& r = a.reader;
  ShortText line = ShortText("From: ") + r.UserName + "@" + r.HostName + "   (" + r.RealName + ")";
  a.from_line.Set(line.view(), settings::kReaderHeaderMax);
}

// Complaint files that forward a copy whole are read whole: a byte 26 in the
// spam is no end of the complaint.
bool Whole(const Assembly& a) { return a.settings.Mail.ForwardWholeCopy; }

bool NextLine(Assembly& a, std::string& whole) {
  if (Whole(a)) return util::ReadWholeLine(a.complaint, whole);
  if (util::AtEnd(a.complaint)) return false;
  util::SkipTextLine(a.complaint);
  return true;
}

// The lines after the first two, every one of them, also those the size
// limit will keep out of the message.
int32_t CountBodyLines(Assembly& a, const std::string& path) {
  util::OpenTextFile(a.complaint, path);
  std::string whole;
  NextLine(a, whole);
  NextLine(a, whole);
  int32_t count = 0;
  while (NextLine(a, whole)) ++count;
  util::CloseTextFile(a.complaint);
  return count;
}

void ReadHeadLine(Assembly& a, ShortText& line, int max, std::string& whole) {
  if (!Whole(a)) {
    util::ReadTextLine(a.complaint, line, max);
  } else if (util::ReadWholeLine(a.complaint, whole)) {
    line.Set(whole, max);
  } else {
    line.Clear();
  }
}

void AppendMailRecord(Assembly& a, int mail_fd, const std::string& mail_path,
                      const std::string& path) {
  const settings::ReaderSettings& r = a.reader;
  int32_t lines = CountBodyLines(a, path);
  util::OpenTextFile(a.complaint, path);
  a.message.Length = 0;
  ShortText address, subject;
  std::string whole;
  ReadHeadLine(a, address, util::kMaxTextLength, whole);
  ReadHeadLine(a, subject, kSubjectMax, whole);

  AppendLine(a.message, a.from_line);
  AppendLine(a.message, address);
  AppendLine(a.message, subject);
  AppendLine(a.message, ShortText("Date: ") + util::DateStamp(a.start_day));
  AppendLine(a.message, ShortText("Organization: ") + r.Organization);
  AppendLine(a.message, ShortText("Reply-To: ") + r.ReplyTo);
  AppendLine(a.message, ShortText("Message-ID: <") + util::RandomName(a.names) +
                            util::HexLong(util::ClockNumber()) + "xw@" + r.HostName + ">");
  AppendLine(a.message, ShortText("Lines: ") + util::DecimalText(lines));
  if (Whole(a)) {
    AppendWholeBody(a.message, a.complaint, whole);
  } else {
    AppendBody(a.message, a.complaint);
  }

  char length[4];
  ToBigEndian(static_cast<uint32_t>(a.message.Length), length);
  WriteBytes(mail_fd, std::string_view(length, 4), mail_path);
  WriteBytes(mail_fd, std::string_view(a.message.Bytes, static_cast<size_t>(a.message.Length)),
             mail_path);
  util::CloseTextFile(a.complaint);
}

}  // namespace

void AssembleReplyPacket(const settings::Settings& settings, int32_t start_day,
                         PacketStatus& status) {
  // Held on the heap: the reader's buffer is too large for the stack.
  auto assembly = std::make_unique<Assembly>(Assembly{settings, start_day, {}, {}, {}, {}, {}, {}});
  Assembly& a = *assembly;
  util::SeedRandomNames(a.names);
  MakePacketWorkDir(a);
  settings::ReadReaderConfig(settings.ReaderConfigDir, a.reader);
  ReserveMessageBuffer(a.message);
  int lock_fd = LockPacket(a);
  a.work_dir += '/';
  UnpackReplyPacket(a.reader, a.work_dir);
  BuildFromLine(a);
  PrepareRepliesIndex(a);

  std::string mail_path;
  int mail_fd = OpenMailFile(a, mail_path);
  status.RecordsStart();
  ShortText output_dir = settings.OutputDir;
  if (output_dir.last() != '/') output_dir += '/';
  std::string path;
  int32_t processed = 0;
  for (const std::string& name : platform::ListFiles(output_dir.view())) {
    ++processed;
    path.assign(output_dir.view());
    path += name;
    AppendMailRecord(a, mail_fd, mail_path, path);
    status.RecordAdded(processed);
  }
  status.RecordsEnd(processed);
  CloseBytes(mail_fd, mail_path);
  ReleaseMessageBuffer(a.message);
  platform::ConsoleLineEnd();

  util::KeepFirst(a.work_dir, a.work_dir.size() - 1);
  PackReplyPacket(a.reader, a.work_dir);
  platform::CloseFile(lock_fd);
  util::ClearDir(a.work_dir.view());
  if (!settings.OutputDirGiven) util::ClearDir(output_dir.view());
}

}  // namespace packet
