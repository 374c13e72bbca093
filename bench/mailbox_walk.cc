// Reads every spam copy of a mailbox as a run would, line by line, and prints
// "MESSAGES LINES BYTES" (bytes of the lines read, line ends left out):
//
//   mailbox_walk [--whole] MAILBOX
//
// --whole reads uncut whole lines, as forwarding a whole copy does. With
// bench/measure this gives the time and peak memory of reading a mailbox.
#include <cstdio>
#include <cstring>
#include <string>

#include "input/mailbox.h"
#include "util/text_file_reader.h"

namespace {

util::TextReader g_copy;

}  // namespace

int main(int argc, char** argv) {
  const bool whole = argc == 3 && std::strcmp(argv[1], "--whole") == 0;
  if (argc != (whole ? 3 : 2)) {
    std::fputs("usage: mailbox_walk [--whole] MAILBOX\n", stderr);
    return 2;
  }
  input::MailboxReader mailbox;
  std::string reason;
  if (!input::OpenMailbox(mailbox, argv[argc - 1], reason)) {
    std::fprintf(stderr, "mailbox_walk: %s: %s\n", argv[argc - 1], reason.c_str());
    return 1;
  }
  long long messages = 0, lines = 0, bytes = 0;
  input::SpamCopyRef copy;
  util::ShortText line;
  std::string whole_line;
  while (input::NextSpamCopy(mailbox, copy)) {
    ++messages;
    util::OpenTextRange(g_copy, copy.path, copy.begin, copy.end);
    if (whole) {
      while (util::ReadWholeLine(g_copy, whole_line)) {
        ++lines;
        bytes += static_cast<long long>(whole_line.size());
      }
    } else {
      while (!util::AtEnd(g_copy)) {
        util::ReadTextLine(g_copy, line);
        ++lines;
        bytes += line.size();
      }
    }
    util::CloseTextFile(g_copy);
  }
  input::CloseMailbox(mailbox);
  std::printf("%lld %lld %lld\n", messages, lines, bytes);
  return 0;
}
