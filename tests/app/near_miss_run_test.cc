// Settings lines that almost name a mail key, seen from outside: each is
// told once on the console before anything else of the run, and is still
// ignored; every other line, message lines and near misses of the classic
// keys included, leaves the console exactly as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scratch.h"
#include "support/transcript.h"

namespace {

using testsupport::CrLf;
using testsupport::ListDir;
using testsupport::MakeDir;
using testsupport::RunTolva;
using testsupport::ScratchDir;
using testsupport::Transcript;
using testsupport::WriteFile;
using Lines = std::vector<std::string>;

const Lines kBase = {"Spam copies in: spam", "Put messages to postmaster in: out"};

std::string Told(const std::string& line, const std::string& key) {
  return "Setting ignored: " + line + " (did you mean \"" + key + "\"?)\n";
}

// The transcript of a run over no copies that first tells `told`.
std::string TranscriptTelling(const std::string& told) { return told + Transcript(0, 0); }

TEST(NearMissRun, EachNearMissOfAMailKeyIsToldOnceAndIgnored) {
  struct Case {
    std::string line;
    std::string key;
  };
  const Case cases[] = {
      {"Mail Origin", "Mail origin"},
      {"mail origin", "Mail origin"},
      {"FORWARD WHOLE COPY", "Forward whole copy"},
      {"Mailbox:spam.mbox", "Mailbox:"},
      {"mailbox: spam.mbox", "Mailbox:"},
      {"Trusted relays:192.0.2.1", "Trusted relays:"},
      {"Trusted Relays: 192.0.2.1", "Trusted relays:"},
      {"Send With: /no/such/program", "Send with:"},
      {"report format: ARF", "Report format:"},
      {"Reporter:pat@example.org", "Reporter:"},
      {"Report Size Limit: 10", "Report size limit:"},
      // Keys of the further mail features.
      {"look up contacts", "Look up contacts"},
      {"RDAP Bootstrap: /nowhere/", "RDAP bootstrap:"},
      {"Abuse Zone:abuse.example", "Abuse zone:"},
      {"dns server: 127.0.0.1:5353", "DNS server:"},
      {"Lookup Cache: x.cache", "Lookup cache:"},
      {"advertised Sites", "Advertised sites"},
      {"Site Limit: 2", "Site limit:"},
      {"report registrars", "Report registrars"},
      {"complaint kinds: Origin", "Complaint kinds:"},
      {"Move Reported To: done", "Move reported to:"},
  };
  ScratchDir dir;
  MakeDir(dir / "out");
  Lines lines = kBase;
  std::string told;
  for (const Case& c : cases) {
    lines.push_back(c.line);
    told += Told(c.line, c.key);
  }
  // The same line twice is told twice: once per line.
  lines.push_back("Mail Origin");
  told += Told("Mail Origin", "Mail origin");
  WriteFile(dir / "TOLVA.CFG", CrLf(lines));
  auto run = RunTolva(dir.path());
  // Ignored: no mailbox read, no sending, no report format, so a plain run.
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, TranscriptTelling(told));
  EXPECT_TRUE(ListDir(dir / "out").empty());
}

TEST(NearMissRun, OtherLinesLeaveTheConsoleAsItWas) {
  const Lines silent = {
      // Near misses of the classic keys stay silent.
      "use mail",
      "nntp-posting-host",
      "Souper Packet",
      "clean copies",
      "Log File: x.log",
      "signature1:Pat",
      // Not a near miss: a blank before the key, a missing colon, another word.
      " Mail origin",
      "Send with /no/such/program",
      "Mail-origin",
      "Mailboxes: spam.mbox",
      "Forward whole",
      "Look up",
      "#Mail Origin",
      // Keys written exactly, including the further ones (ignored here).
      "Trusted relays: 192.0.2.1",
      "Mail origin",
      "Look up contacts",
      "Site limit: 2",
      // A message line is text, whatever it says; a comment line between
      // them does not count.
      "Message lines: 2",
      "mail origin",
      "# Mailbox:x",
      "Mailbox:x",
  };
  ScratchDir dir;
  MakeDir(dir / "out");
  Lines lines = kBase;
  lines.insert(lines.end(), silent.begin(), silent.end());
  WriteFile(dir / "TOLVA.CFG", CrLf(lines));
  auto run = RunTolva(dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, Transcript(0, 0));
}

// A refused setting may stem from a near miss ("reporter:" written for
// "Reporter: "): the near miss is told first.
TEST(NearMissRun, NearMissIsToldBeforeARefusal) {
  ScratchDir dir;
  MakeDir(dir / "out");
  Lines lines = kBase;
  lines.insert(lines.end(), {"reporter: Pat <pat@example.org>", "Report format: ARF"});
  WriteFile(dir / "TOLVA.CFG", CrLf(lines));
  auto run = RunTolva(dir.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, Told("reporter: Pat <pat@example.org>", "Reporter:") +
                         testsupport::kTitleBlock + "Reading TOLVA.CFG\n" +
                         "Invalid setting \"Report format: \" with the value \"ARF\": a report "
                         "needs a \"Reporter: \" line.\n");
  EXPECT_TRUE(ListDir(dir / "out").empty());
}

// Outside text on the console: a control byte in the line is shown in
// caret form, never passed to the terminal.
TEST(NearMissRun, ControlBytesOfTheLineAreShownInCaretForm) {
  ScratchDir dir;
  MakeDir(dir / "out");
  Lines lines = kBase;
  lines.push_back("mail origin \x1b[2J");
  WriteFile(dir / "TOLVA.CFG", CrLf(lines));
  auto run = RunTolva(dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, TranscriptTelling(Told("mail origin ^[[2J", "Mail origin")));
}

}  // namespace
