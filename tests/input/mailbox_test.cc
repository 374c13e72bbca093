// Mailboxes: which paths are mailboxes, and the spam copies they hold. The
// mbox and Maildir fixtures come from Python's mailbox module, an independent
// writer; the bytes it reads back for each message are the expected copies.
#include "input/mailbox.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/scratch.h"
#include "util/text_file_reader.h"

namespace {

using input::MailboxKind;
using input::SpamCopyRef;
using testsupport::ReadFile;
using testsupport::ScratchDir;
using testsupport::WriteFile;

// Writes DIR/mbox and DIR/md (a Maildir) with Python's mailbox module, and
// beside them what Python reads back: DIR/expected.N, the bytes of mbox
// message N, and DIR/maildir.list, the Maildir's message files in order.
constexpr const char* kWriter = R"(
import email.message, mailbox, os, sys
d = sys.argv[1]

def message(subject, body, **more):
    m = email.message.EmailMessage()
    m['From'] = 'Deal Maker <deals@bulk.example>'
    m['Subject'] = subject
    for name, value in more.items():
        m[name.replace('_', '-')] = value
    m.set_content(body)
    return m

long_body = ''.join('line %d of a long body\n' % i for i in range(4000))
plain = message('one', 'Hello\nFrom the start of a line\n>From already quoted\nbye\n')
folded = (b'Received: from relay.example (relay.example [192.0.2.7])\n'
          b'\tby mx.example with ESMTP id abc;\n\tTue, 10 Dec 1996 14:03:07 +0000\n'
          b'Subject: two\n\nshort\n')
attached = message('three', 'see the attachment\n')
attached.add_attachment(b'\x00\x01binary' * 50, maintype='application', subtype='octet-stream')
crlf = b'Subject: four\r\nFrom: x@y.example\r\n\r\nwindows body\r\nFrom here too\r\n'
mbox = mailbox.mbox(os.path.join(d, 'mbox'))
for m in [plain, folded, attached, message('big', long_body), crlf, message('empty', '')]:
    mbox.add(m)
mbox.close()
mbox = mailbox.mbox(os.path.join(d, 'mbox'))
for i, key in enumerate(mbox.keys()):
    with open(os.path.join(d, 'expected.%d' % i), 'wb') as f:
        f.write(mbox.get_bytes(key))

md = mailbox.Maildir(os.path.join(d, 'md'), create=True)
for i in range(3):
    md.add(message('new %d' % i, 'body\n'))
for i in range(2):
    seen = mailbox.MaildirMessage(message('seen %d' % i, 'body\n'))
    seen.set_subdir('cur')
    seen.set_flags('S')
    md.add(seen)
for sub in ['new', 'cur']:
    for name in ['.hidden', 'Zeta', 'alpha']:
        with open(os.path.join(d, 'md', sub, name), 'w') as f:
            f.write('Subject: by hand\n\nbody\n')
    os.mkdir(os.path.join(d, 'md', sub, 'a-directory'))
with open(os.path.join(d, 'maildir.list'), 'w') as f:
    for sub in ['new', 'cur']:
        folder = os.path.join(d, 'md', sub)
        for name in sorted(os.listdir(folder), key=os.fsencode):
            if not name.startswith('.') and os.path.isfile(os.path.join(folder, name)):
                f.write(os.path.join(folder, name) + '\n')
)";

// Must equal the number of messages the script adds to its mbox: plain, folded, attached, big,
// crlf and empty. The message test uses it to walk expected.0 to expected.5.
constexpr int kMboxMessages = 6;

// Runs the script on DIR, which leaves mbox, md, expected.N and maildir.list there. A failed
// ASSERT_EQ returns from this function but does not stop its caller, so callers wrap the call in
// ASSERT_NO_FATAL_FAILURE; without that they would go on to read fixtures that were not written.
void WriteMailboxes(const ScratchDir& dir) {
  WriteFile(dir / "writer.py", kWriter);
  std::string command = "/usr/bin/python3 '" + (dir / "writer.py") + "' '" + dir.path() + "'";
  // A Python exception or a missing interpreter gives a nonzero status here. The command goes into
  // the failure message so that it can be run by hand.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Cuts a copy out of its file by the half-open byte range, a negative end meaning the end of the
// file. In "From a\nSubject: 1\n\nbody\n\nFrom b\n" the separator takes bytes 0 to 6 and the first
// copy is [7, 24): substr(7, 17) gives "Subject: 1\n\nbody\n", without the line end at byte 24.
std::string Bytes(const SpamCopyRef& copy) {
  std::string all = ReadFile(copy.path);
  size_t end = copy.end < 0 ? all.size() : static_cast<size_t>(copy.end);
  return all.substr(static_cast<size_t>(copy.begin), end - static_cast<size_t>(copy.begin));
}

// Splits at each \n and drops it. A final line end starts no further line, so "a\nb\n" and "a\nb"
// both give a and b, and empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1) {
    lines.push_back(text.substr(start, at - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// One reader shared by the calls of ReaderLines, which opens it and closes it again before
// returning. Two ranges can therefore not be read side by side through it.
util::TextReader g_reader;

// The lines of a copy through the reader, opened as a range or as a file.
std::vector<std::string> ReaderLines(const std::string& path, int64_t begin, int64_t end) {
  std::vector<std::string> lines;
  util::OpenTextRange(g_reader, path, begin, end);
  util::ShortText line;
  // The end is tested before the first read, so an empty range gives no lines rather than one
  // empty line.
  while (!util::AtEnd(g_reader)) {
    util::ReadTextLine(g_reader, line);
    // The text is copied out because the same line object is filled again on the next turn.
    lines.emplace_back(line.view());
  }
  util::CloseTextFile(g_reader);
  return lines;
}

// Compares each listed range with what Python reads back, first as raw bytes and then line by line
// through the reader. The six messages cover quoted From lines, folded headers, a binary
// attachment, a long body, CR LF line ends and an empty body.
TEST(Mailbox, MboxMessagesAreTheBytesTheWriterReadsBack) {
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(WriteMailboxes(dir));
  // Checks the fixture itself: if the writer did not escape this line, the message would be split
  // in two and the later comparisons would fail for a reason that has nothing to do with the
  // lister.
  ASSERT_NE(ReadFile(dir / "expected.0").find("\n>From the start of a line\n"), std::string::npos)
      << "the writer escapes a body line starting with \"From \"";
  EXPECT_EQ(input::ExamineMailbox(dir / "mbox").kind, MailboxKind::kMbox);
  std::vector<SpamCopyRef> copies = input::ListMailbox(dir / "mbox");
  // Stops the test on a wrong count, since the loop below indexes copies up to kMboxMessages - 1.
  ASSERT_EQ(copies.size(), static_cast<size_t>(kMboxMessages));
  for (int i = 0; i < kMboxMessages; ++i) {
    const SpamCopyRef& copy = copies[static_cast<size_t>(i)];
    EXPECT_EQ(copy.path, dir / "mbox");
    std::string expected = ReadFile(dir / ("expected." + std::to_string(i)));
    EXPECT_EQ(Bytes(copy), expected) << "message " << i;
    // The reader on the range sees what it sees in a file of those bytes.
    WriteFile(dir / "alone", expected);
    // The range 0 to -1 is the whole of the file "alone". A reader that ran past copy.end into the
    // next separator, or started a line early, would give a different list here.
    EXPECT_EQ(ReaderLines(copy.path, copy.begin, copy.end), ReaderLines(dir / "alone", 0, -1))
        << "message " << i;
  }
  // An escaped line is read back as it stands: the library does not unescape.
  EXPECT_EQ(ReaderLines(copies[0].path, copies[0].begin, copies[0].end).at(7),
            ">From the start of a line");
}

// Mboxes written by hand where GMime's own reading matters: the separator
// line with the line end before it is no part of either message.
TEST(Mailbox, MboxSplitAtEachFromLine) {
  // The copies are the exact bytes expected. One line end before a separator is dropped, so
  // "body\nFrom b" leaves "body" and "body\n\nFrom b" leaves "body\n"; a CR LF goes as one line
  // end. At the end of the file a line end is dropped just when it forms an empty line: "body
  // 2\n\n" gives "body 2\n", while "x\n" stays whole.
  struct Case {
    const char* name;
    std::string mbox;
    std::vector<std::string> copies;
  } cases[] = {
      {"the empty line after the last message is the separator's",
       "From a\nSubject: 1\n\nbody\n\nFrom b\nSubject: 2\n\nbody 2\n\n",
       {"Subject: 1\n\nbody\n", "Subject: 2\n\nbody 2\n"}},
      {"no empty lines between messages",
       "From a\nSubject: 1\n\nbody\nFrom b\nSubject: 2\n\nlast",
       {"Subject: 1\n\nbody", "Subject: 2\n\nlast"}},
      {"CR LF throughout",
       "From a\r\nSubject: 1\r\n\r\nx\r\n\r\nFrom b\r\nSubject: 2\r\n\r\ny\r\n\r\n",
       {"Subject: 1\r\n\r\nx\r\n", "Subject: 2\r\n\r\ny\r\n"}},
      {"an unescaped From line in a body starts a message",
       "From a\nSubject: 1\n\nsee\nFrom me to you\nSubject: 2\n\n",
       {"Subject: 1\n\nsee", "Subject: 2\n"}},
      {"two separators in a row give an empty message",
       "From a\nFrom b\nSubject: 2\n\nx\n",
       {"", "Subject: 2\n\nx\n"}},
      {"a >From line before the headers stays in the copy",
       "From a\n>From b\nSubject: 1\n\nx\n",
       {">From b\nSubject: 1\n\nx\n"}},
      {"a message that starts with no header is still a copy",
       "From a\nSubject: 1\n\nx\n\nFrom b\nno header here\nmore\n\nFrom c\nSubject: 3\n\nz\n",
       {"Subject: 1\n\nx\n", "no header here\nmore\n", "Subject: 3\n\nz\n"}},
      {"the bad message is the last one",
       "From a\nSubject: 1\n\nx\n\nFrom b\nno header\n",
       {"Subject: 1\n\nx\n", "no header\n"}},
      {"a multipart whose boundary never comes",
       "From a\nContent-Type: multipart/mixed; boundary=\"x\"\n\npre\n\nFrom b\nSubject: 2\n\ny\n",
       {"Content-Type: multipart/mixed; boundary=\"x\"\n\npre\n", "Subject: 2\n\ny\n"}},
      {"a From line right after a part's boundary",
       "From a\ncontent-type: multipart/mixed; boundary=x\n\n--x\nFrom b\nSubject: 2\n\n",
       {"content-type: multipart/mixed; boundary=x\n\n--x", "Subject: 2\n"}},
      {"a forwarded message inside",
       "From a\nContent-Type: message/rfc822\n\nSubject: inner\n\nFrom c\nSubject: 2\n\n",
       {"Content-Type: message/rfc822\n\nSubject: inner\n", "Subject: 2\n"}},
      {"an empty file", "", {}},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    WriteFile(dir / "mbox", c.mbox);
    // This holds for the empty file too: it is a valid mbox with no messages, not an invalid
    // mailbox.
    ASSERT_EQ(input::ExamineMailbox(dir / "mbox").kind, MailboxKind::kMbox) << c.name;
    std::vector<std::string> copies;
    for (const SpamCopyRef& copy : input::ListMailbox(dir / "mbox")) copies.push_back(Bytes(copy));
    EXPECT_EQ(copies, c.copies) << c.name;
  }
}

// The peak resident size of the whole process, which Linux reports in KiB. It never falls, so the
// difference of two readings is the growth past the earlier peak, not the memory in use now.
long PeakKib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// GMime keeps the text before a multipart's first part in memory; a spam that
// names a boundary it never uses must not be held whole.
TEST(Mailbox, AMultipartWithoutItsBoundaryIsNotHeldInMemory) {
  ScratchDir dir;
  {
    // Written a block at a time, so that the test itself holds little.
    std::FILE* file = std::fopen((dir / "mbox").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // The header names the boundary "never", which the body does not show as a delimiter line, so
    // a MIME parser stays in the text before the first part until the message ends.
    std::fputs("From a\nSubject: 1\nContent-Type: multipart/mixed; boundary=\"never\"\n\n", file);
    std::string block;
    while (block.size() < (1u << 20))
      block += "Content of a multipart that never shows its boundary\n";
    // 48 blocks of just over 1 MiB make a body of about 48 MiB, three times the growth allowed
    // below. Holding the message whole would thus go well past the limit.
    for (int i = 0; i < 48; ++i) std::fwrite(block.data(), 1, block.size(), file);
    std::fputs("\nFrom b\nSubject: 2\n\nlast\n", file);
    // Buffered output may reach the disk just at the close, so a full disk can show up here and
    // not in the writes above.
    ASSERT_EQ(std::fclose(file), 0);
  }
  // Taken after the file is written, so that the cost of building the fixture is not counted
  // against the listing.
  const long before = PeakKib();
  std::vector<SpamCopyRef> copies = input::ListMailbox(dir / "mbox");
  // The second message must still be found: the search for the missing boundary may not swallow
  // the separator after it.
  EXPECT_EQ(copies.size(), 2u);
  // 16 << 10 KiB is 16 MiB.
  EXPECT_LT(PeakKib() - before, 16 << 10) << "KiB more at the peak";
}

// Mail may arrive while a mailbox is read. What is appended after OpenMailbox must not be listed
// in this pass, so that a message still being written is not taken for a whole one.
TEST(Mailbox, MboxIsReadUpToItsSizeAtOpening) {
  ScratchDir dir;
  // These are 22 bytes, so the late message starts at offset 22. The one expected copy is [7, 21),
  // the empty line at the end belonging to the separator.
  const std::string first = "From a\nSubject: 1\n\nx\n\n";
  WriteFile(dir / "mbox", first);
  input::MailboxReader reader;
  std::string reason;
  ASSERT_TRUE(input::OpenMailbox(reader, dir / "mbox", reason)) << reason;
  // The file is rewritten with the same first bytes, so offsets the open reader already holds
  // still point at the same text.
  WriteFile(dir / "mbox", first + "From b\nSubject: late\n\ny\n");  // delivered meanwhile
  std::vector<std::string> copies;
  SpamCopyRef copy;
  while (input::NextSpamCopy(reader, copy)) copies.push_back(Bytes(copy));
  input::CloseMailbox(reader);
  EXPECT_EQ(copies, std::vector<std::string>{"Subject: 1\n\nx\n"});
}

TEST(Mailbox, MaildirGivesNewThenCurEachSortedByName) {
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(WriteMailboxes(dir));
  const std::vector<std::string> expected = Lines(ReadFile(dir / "maildir.list"));
  // The script adds three messages to new/ and two to cur/, then Zeta and alpha by hand to both,
  // which makes four more. The hidden files and the directories named a-directory are left out of
  // the list.
  ASSERT_EQ(expected.size(), 3u + 2 + 4);
  // A slash at the end of the path must not change the result: the paths are compared as strings,
  // so "md//new/..." would fail.
  for (const std::string& path : {dir / "md", dir / "md/"}) {
    EXPECT_EQ(input::ExamineMailbox(path).kind, MailboxKind::kMaildir);
    std::vector<std::string> paths;
    for (const SpamCopyRef& copy : input::ListMailbox(path)) {
      // A Maildir message is a file of its own, so its range is the whole file: from 0 to the open
      // end -1.
      EXPECT_EQ(copy.begin, 0);
      EXPECT_EQ(copy.end, -1);
      paths.push_back(copy.path);
    }
    // The order counts as well. Names are sorted by their bytes, so Zeta comes before alpha.
    EXPECT_EQ(paths, expected) << path;
  }
}

TEST(Mailbox, InvalidMailboxesAreRefusedWithAReason) {
  ScratchDir dir;
  // A separator further down does not make up for a first line that is none.
  WriteFile(dir / "damaged", "Subject: no separator\n\nbody\nFrom a\nSubject: 2\n\n");
  // Three bytes, fewer than "From " needs, must be refused like any other wrong start, unlike a
  // file of no bytes.
  WriteFile(dir / "short", "Fro");
  testsupport::MakeDir(dir / "half");
  testsupport::MakeDir(dir / "half/cur");
  // Opening a FIFO for reading normally waits for a writer, so the kind of file has to be found
  // out without such an open or the test would hang.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string reason;
  } cases[] = {
      {dir / "missing", "No such file or directory"},
      {dir / "missing/mbox", "No such file or directory"},
      {dir / "damaged", "no \"From \" line at its start"},
      {dir / "short", "no \"From \" line at its start"},
      {dir / "half", "a directory without cur/ and new/"},
      {dir / "fifo", "neither a file nor a directory"},
  };
  // The three ways in must agree: ExamineMailbox and OpenMailbox give the same reason, and
  // ListMailbox, which has no way to report one, gives an empty list.
  for (const Case& c : cases) {
    input::MailboxCheck check = input::ExamineMailbox(c.path);
    EXPECT_EQ(check.kind, MailboxKind::kInvalid) << c.path;
    EXPECT_EQ(check.reason, c.reason) << c.path;
    input::MailboxReader reader;
    std::string reason;
    EXPECT_FALSE(input::OpenMailbox(reader, c.path, reason)) << c.path;
    EXPECT_EQ(reason, c.reason) << c.path;
    // Closing is also tried on a reader whose opening was refused, so CloseMailbox has to cope
    // with that state.
    input::CloseMailbox(reader);
    EXPECT_TRUE(input::ListMailbox(c.path).empty()) << c.path;
  }
}

}  // namespace
