#include "input/mailbox.h"

#include <gmime/gmime.h>

#include <cerrno>
#include <cstring>

#include "platform/error.h"
#include "platform/file_system.h"
#include "util/gmime_handles.h"
#include "util/header_lines.h"
#include "util/words.h"

namespace input {

// The mbox is split by GMime's parser. With a persistent stream it keeps a
// leaf part's content as a range of the file, not in memory, and each message
// is dropped as soon as its bounds are known.
//
// GMime reads an escaped ">From " line back as it stands: its mbox parser
// takes any line starting with "From " as the next separator, ignores a
// ">From " line at the start of the headers, and never unescapes one, so such
// a line stays in the copy with its ">" (as mbox writers of the mboxo kind
// leave no way to tell an escaped line from one written so).
struct MboxParse {
  int fd = -1;
  int64_t size = 0;  // the file's size at opening; GMime reads no further
  util::GObjectPtr<GMimeStream> stream;
  util::GObjectPtr<GMimeParser> parser;
  int64_t pending_begin = -1;  // a message whose end is the next separator
  int64_t last_marker = -1;    // where the last separator line starts
  bool done = false;
};

namespace {

// GMime also builds each message's MIME tree, and keeps the text before and
// after a multipart's parts in memory: a spam that names a boundary it never
// uses was held whole (a 200 MB one took 400 MB). Only the separators matter
// here, so the parser reads the file through this stream, which shows it a
// line starting with "C" or "c" as starting with "X": "Content-Type:" becomes
// an unknown header, every message one part whose content stays in the file.
// Building and dropping a message's header fields cost most of the walk, so
// in a header block every field after the first is shown as a continuation
// line of it (its first byte a blank): GMime builds one field per message.
// The bytes keep their places, so every offset is the file's own, and the
// "From " lines GMime splits at are untouched.
struct MaskedStream {
  GMimeStreamFs fs;
  gint64 next_position;  // where the last read ended
  gboolean last_was_lf;  // whether its last byte was an LF
  gboolean in_headers;   // the lines read are a header block
  gboolean field_seen;   // a field began in this header block
};

ssize_t (*g_fs_read)(GMimeStream* stream, char* buffer, size_t size);

// The first bytes of the line at `at`, from the buffer or, where it ends,
// from the file.
size_t PeekLine(MaskedStream* masked, const char* at, const char* end, gint64 file_position,
                char* bytes, size_t want) {
  size_t have = static_cast<size_t>(end - at);
  if (have >= want) {
    std::memcpy(bytes, at, want);
    return want;
  }
  size_t got = 0;
  platform::ReadAt(masked->fs.fd, bytes, want, file_position, got);
  return got;
}

bool IsFieldStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

void MaskLine(MaskedStream* masked, char* at, const char* end, gint64 file_position) {
  char bytes[5];
  size_t n = PeekLine(masked, at, end, file_position, bytes, sizeof bytes);
  if (n == 5 && std::memcmp(bytes, "From ", 5) == 0) {
    masked->in_headers = TRUE;
    masked->field_seen = FALSE;
    return;
  }
  if (masked->in_headers) {
    const std::string_view start(bytes, n);
    const size_t lf = start.find('\n');
    if (n == 0 || (lf != std::string_view::npos && util::IsEmptyHeaderLine(start.substr(0, lf)))) {
      masked->in_headers = FALSE;
      return;
    }
    if (masked->field_seen && IsFieldStart(*at)) {
      *at = ' ';
      return;
    }
    if (IsFieldStart(*at)) masked->field_seen = TRUE;
  }
  if (*at == 'C' || *at == 'c') *at = 'X';
}

ssize_t MaskedRead(GMimeStream* stream, char* buffer, size_t size) {
  MaskedStream* masked = reinterpret_cast<MaskedStream*>(stream);
  const gint64 position = stream->position;
  ssize_t got = g_fs_read(stream, buffer, size);
  if (got <= 0) return got;
  bool line_start = position == 0;
  if (position > 0 && position == masked->next_position) {
    line_start = masked->last_was_lf;
  } else if (position > 0) {  // after a seek: the next separator starts afresh
    char before = 0;
    size_t one = 0;
    platform::ReadAt(masked->fs.fd, &before, 1, position - 1, one);
    line_start = one == 1 && before == '\n';
    masked->in_headers = FALSE;
  }
  char* const end = buffer + got;
  char* at = buffer;
  if (!line_start) {
    char* lf = static_cast<char*>(std::memchr(buffer, '\n', static_cast<size_t>(got)));
    at = lf != nullptr ? lf + 1 : end;
  }
  while (at < end) {
    MaskLine(masked, at, end, position + (at - buffer));
    char* lf = static_cast<char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
    at = lf != nullptr ? lf + 1 : end;
  }
  masked->next_position = position + got;
  masked->last_was_lf = end[-1] == '\n';
  return got;
}

void MaskedStreamClassInit(gpointer klass, gpointer) {
  GMimeStreamClass* stream_class = GMIME_STREAM_CLASS(klass);
  g_fs_read = stream_class->read;
  stream_class->read = MaskedRead;
}

GType MaskedStreamType() {
  static GType type = g_type_register_static_simple(
      GMIME_TYPE_STREAM_FS, "TolvaMaskedStream", sizeof(GMimeStreamFsClass), MaskedStreamClassInit,
      sizeof(MaskedStream), nullptr, static_cast<GTypeFlags>(0));
  return type;
}

// Reads the bytes from 0 up to `size` of `fd`, which stays the caller's.
GMimeStream* NewMaskedStream(int fd, int64_t size) {
  GMimeStream* stream = GMIME_STREAM(g_object_new(MaskedStreamType(), nullptr));
  g_mime_stream_construct(stream, 0, size);
  GMimeStreamFs* fs = GMIME_STREAM_FS(stream);
  fs->fd = fd;
  fs->owner = FALSE;
  fs->eos = FALSE;
  return stream;
}

// Whether the regular file `path` starts like an mbox; "" when it does.
std::string MboxStartProblem(std::string_view path) {
  int err = 0;
  int fd = platform::OpenRegularForReading(path, err);
  if (fd < 0) return platform::ErrorText(err);
  char start[5];
  size_t got = 0;
  err = platform::ReadAt(fd, start, sizeof start, 0, got);
  platform::CloseFile(fd);
  if (err != 0) return platform::ErrorText(err);
  if (got == 0) return "";  // an mbox without messages
  if (got < sizeof start || std::memcmp(start, "From ", sizeof start) != 0) {
    return "no \"From \" line at its start";
  }
  return "";
}

// Where the line end that finishes right before `at` starts (an LF, or CR LF
// as one), or `at` when no LF precedes it; never before `floor`.
int64_t LineEndStart(const MailboxReader& reader, int64_t at, int64_t floor) {
  const int64_t from = at - 2 < floor ? floor : at - 2;
  const size_t want = static_cast<size_t>(at - from);
  if (want == 0) return at;
  char tail[2];
  size_t got = 0;
  int err = platform::ReadAt(reader.mbox->fd, tail, want, from, got);
  if (err != 0) platform::Fatal(platform::Failure::kRead, err, "reading", reader.path);
  if (got < want || tail[want - 1] != '\n') return at;
  return want == 2 && tail[0] == '\r' ? at - 2 : at - 1;
}

// The line end before a separator line belongs to the separator, as in GMime,
// which leaves it out of the message's content: the empty line that mbox
// writers put between messages is no part of either. The one they put after
// the last message is not part of it either.
SpamCopyRef PendingMessage(const MailboxReader& reader, int64_t separator) {
  const MboxParse& mbox = *reader.mbox;
  SpamCopyRef copy{reader.path, mbox.pending_begin, mbox.size, mbox.fd};
  if (separator >= 0) {
    copy.end = LineEndStart(reader, separator, copy.begin);
  } else {
    int64_t last_end = LineEndStart(reader, mbox.size, copy.begin);
    if (last_end < mbox.size && LineEndStart(reader, last_end, copy.begin) < last_end) {
      copy.end = last_end;
    }
  }
  return copy;
}

bool OpenMbox(MailboxReader& reader, std::string& reason) {
  int err = 0;
  int fd = platform::OpenRegularForReading(reader.path, err);
  if (fd < 0) {
    reason = platform::ErrorText(err);
    return false;
  }
  int64_t size = 0;
  err = platform::FileSize(fd, size);
  if (err != 0) {
    platform::CloseFile(fd);
    reason = platform::ErrorText(err);
    return false;
  }
  reader.mbox = new MboxParse;
  MboxParse& mbox = *reader.mbox;
  mbox.fd = fd;
  mbox.size = size;
  if (size == 0) {
    mbox.done = true;
    return true;
  }
  // GMime is set up on the first mbox only, so runs without one pay nothing.
  util::EnsureGMime();
  mbox.stream.reset(NewMaskedStream(fd, size));
  mbox.parser.reset(g_mime_parser_new_with_stream(mbox.stream.get()));
  g_mime_parser_set_format(mbox.parser.get(), GMIME_FORMAT_MBOX);
  g_mime_parser_set_persist_stream(mbox.parser.get(), TRUE);
  return true;
}

// Each message's end is known once the parser has found the next separator,
// so a message is handed out one separator late.
bool NextMboxMessage(MailboxReader& reader, SpamCopyRef& copy) {
  MboxParse& mbox = *reader.mbox;
  while (!mbox.done) {
    util::GObjectPtr<GMimeMessage> message(
        g_mime_parser_construct_message(mbox.parser.get(), nullptr));
    const int64_t marker = g_mime_parser_get_mbox_marker_offset(mbox.parser.get());
    const int64_t headers_begin = g_mime_parser_get_headers_begin(mbox.parser.get());
    const bool parsed = message != nullptr;
    message.reset();
    if (marker <= mbox.last_marker) {
      // No further separator: the file is through, or could not be read.
      mbox.done = true;
      if (!g_mime_stream_eos(mbox.stream.get()) &&
          g_mime_stream_tell(mbox.stream.get()) < mbox.size) {
        platform::Fatal(platform::Failure::kRead, EIO, "reading", reader.path);
      }
      if (mbox.pending_begin < 0) return false;
      copy = PendingMessage(reader, -1);
      return true;
    }
    const bool had_pending = mbox.pending_begin >= 0;
    if (had_pending) copy = PendingMessage(reader, marker);
    mbox.last_marker = marker;
    // The message starts after its separator line; headers_begin says where.
    mbox.pending_begin = headers_begin >= marker ? headers_begin : marker;
    if (!parsed) {
      // GMime gives up on a message whose first line is no header and stays
      // stuck there. Such a message is still a spam copy: a fresh parser from
      // the line it stopped at finds the next separator and goes on.
      gint64 stopped = g_mime_parser_tell(mbox.parser.get());
      g_mime_stream_seek(mbox.stream.get(), stopped, GMIME_STREAM_SEEK_SET);
      g_mime_parser_init_with_stream(mbox.parser.get(), mbox.stream.get());
    }
    if (had_pending) return true;
  }
  return false;
}

}  // namespace

MailboxCheck ExamineMailbox(std::string_view path) {
  MailboxCheck check;
  int err = 0;
  switch (platform::KindOfPath(path, err)) {
    case platform::PathKind::kMissing:
      check.reason = platform::ErrorText(err);
      break;
    case platform::PathKind::kRegular:
      check.reason = MboxStartProblem(path);
      if (check.reason.empty()) check.kind = MailboxKind::kMbox;
      break;
    case platform::PathKind::kDirectory: {
      std::string dir = util::WithTrailingSlash(path);
      if (platform::IsDirectory(dir + "cur") && platform::IsDirectory(dir + "new")) {
        check.kind = MailboxKind::kMaildir;
      } else {
        check.reason = "a directory without cur/ and new/";
      }
      break;
    }
    case platform::PathKind::kOther:
      check.reason = "neither a file nor a directory";
      break;
  }
  return check;
}

bool OpenMailbox(MailboxReader& reader, std::string_view path, std::string& reason) {
  reader = MailboxReader();
  MailboxCheck check = ExamineMailbox(path);
  reason = check.reason;
  reader.kind = check.kind;
  reader.path.assign(path);
  switch (check.kind) {
    case MailboxKind::kInvalid:
      return false;
    case MailboxKind::kMbox:
      return OpenMbox(reader, reason);
    case MailboxKind::kMaildir:
      // Messages still to be seen by a mail reader first, each sorted by name.
      for (const char* sub : {"new/", "cur/"}) {
        std::string dir = util::WithTrailingSlash(path) + sub;
        for (const std::string& name : platform::ListFiles(dir)) reader.files.push_back(dir + name);
      }
      return true;
  }
  return false;
}

bool NextSpamCopy(MailboxReader& reader, SpamCopyRef& copy) {
  if (reader.mbox != nullptr) return NextMboxMessage(reader, copy);
  if (reader.next_file >= reader.files.size()) return false;
  copy = SpamCopyRef{reader.files[reader.next_file++]};
  return true;
}

void CloseMailbox(MailboxReader& reader) {
  if (MboxParse* mbox = reader.mbox) {
    // The parser holds the stream: it goes first.
    mbox->parser.reset();
    mbox->stream.reset();
    platform::CloseFile(mbox->fd);
    delete mbox;
  }
  reader = MailboxReader();
}

std::vector<SpamCopyRef> ListMailbox(std::string_view path) {
  std::vector<SpamCopyRef> copies;
  MailboxReader reader;
  std::string reason;
  if (OpenMailbox(reader, path, reason)) {
    SpamCopyRef copy;
    while (NextSpamCopy(reader, copy)) copies.push_back(copy);
  }
  CloseMailbox(reader);
  return copies;
}

}  // namespace input
