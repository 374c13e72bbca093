// Mailboxes as sources of spam copies: an mbox file, whose messages are byte
// ranges of the one file, or a Maildir, whose messages are files of their
// own. Mailboxes are only read, never changed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace input {

// One spam copy: a whole file (a file of the spam-copy directory, a Maildir
// message), or the bytes from `begin` up to `end` of an mbox.
struct SpamCopyRef {
  std::string path;
  int64_t begin = 0;
  int64_t end = -1;  // -1: to the end of the file
  // The mailbox's own open descriptor of `path`, valid until the next message
  // is asked for: the range is read through it. -1: open `path`.
  int fd = -1;
};

enum class MailboxKind : uint8_t { kInvalid, kMbox, kMaildir };

struct MailboxCheck {
  MailboxKind kind = MailboxKind::kInvalid;
  std::string reason;  // why it is invalid, short, for the caller's message
};

// An mbox is a regular file that starts with a "From " line (an empty file is
// an mbox without messages); a Maildir is a directory holding cur/ and new/.
// Anything else, a missing path and a damaged mbox are invalid.
MailboxCheck ExamineMailbox(std::string_view path);

struct MboxParse;  // an open mbox under the mail library's parser

// Hands out a mailbox's messages one at a time, so that a large mbox never
// costs a list of all its messages. An mbox is read up to its size at
// opening: mail delivered meanwhile waits for the next run.
struct MailboxReader {
  MailboxKind kind = MailboxKind::kInvalid;  // what moving a reported message needs to know
  std::string path;
  std::vector<std::string> files;  // Maildir: the message paths, in order
  size_t next_file = 0;
  MboxParse* mbox = nullptr;
};

// Examines and opens `path`; false with `reason` set when it is invalid.
bool OpenMailbox(MailboxReader& reader, std::string_view path, std::string& reason);

// The next message; false when there is none left. A read failure of the
// mbox ends the run.
bool NextSpamCopy(MailboxReader& reader, SpamCopyRef& copy);

void CloseMailbox(MailboxReader& reader);

// Every message of a mailbox; none when it is invalid.
std::vector<SpamCopyRef> ListMailbox(std::string_view path);

}  // namespace input
