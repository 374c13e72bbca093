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
      // Letter case, and the blank after the colon.
      {"Mail Origin", "Mail origin"},
      {"mail origin", "Mail origin"},
      {"FORWARD WHOLE COPY", "Forward whole copy"},
      {"Mailbox:spam.mbox", "Mailbox: "},
      {"mailbox: spam.mbox", "Mailbox: "},
      {"Trusted relays:10.0.0.0/8", "Trusted relays: "},
      {"Trusted Relays: 192.0.2.1", "Trusted relays: "},
      {"Send With: /no/such/program", "Send with: "},
      {"report format: ARF", "Report format: "},
      {"Reporter:pat@example.org", "Reporter: "},
      {"Report Size Limit: 10", "Report size limit: "},
      {"look up contacts", "Look up contacts"},
      {"RDAP Bootstrap: /nowhere/", "RDAP bootstrap: "},
      {"Abuse Zone:abuse.example", "Abuse zone: "},
      {"dns server: 127.0.0.1:5353", "DNS server: "},
      {"Lookup Cache: x.cache", "Lookup cache: "},
      {"advertised Sites", "Advertised sites"},
      {"Site Limit: 2", "Site limit: "},
      {"report registrars", "Report registrars"},
      {"complaint kinds: Origin", "Complaint kinds: "},
      {"Move Reported To: done", "Move reported to: "},
      // An "s" dropped or added.
      {"Trusted relay: 10.0.0.0/8", "Trusted relays: "},
      {"Complaint kind: Origin", "Complaint kinds: "},
      {"Advertised site", "Advertised sites"},
      {"Mailboxes: spam.mbox", "Mailbox: "},
      {"Send limits: 3", "Send limit: "},
      // One or two edits: a letter replaced, left out, added, two swapped.
      {"Mail orgin", "Mail origin"},
      {"Mail-origin", "Mail origin"},
      {"Mailorigin", "Mail origin"},
      {" Mail origin", "Mail origin"},
      {"Forward hwole copy", "Forward whole copy"},
      {"Trustde relays: 10.0.0.0/8", "Trusted relays: "},
      {"Abuse contact in: ABUSE", "Abuse contacts in: "},
      {"Complain too: abuse", "Complain to: "},
      {"Repoter: pat@example.org", "Reporter: "},
      {"Redacts: pat@example.org", "Redact: "},
      {"Loook up contact", "Look up contacts"},
      {"Advertized sites", "Advertised sites"},
      {"Report registrar", "Report registrars"},
      // Blanks around the colon, and a key without its colon.
      {"Trusted relays : 10.0.0.0/8", "Trusted relays: "},
      {"Site limit:3", "Site limit: "},
      {"Send with /no/such/program", "Send with: "},
      {"Mail orign yes", "Mail origin"},
      // The nearest key is named, whatever was meant.
      {"Complaint: Origin", "Complain to: "},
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
      "Message Line: 3",
      "Spam copy in: spam",
      // More than two edits away, or another word.
      "Forward whole",
      "Look up",
      "Mail",
      "Origin",
      "Trusted hosts: 10.0.0.0/8",
      "Complaints about: spam.example",
      ": Mail origin",
      "",
      // Comments.
      "#Mail Origin",
      "# Trusted relay: 10.0.0.0/8",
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
  EXPECT_EQ(run.out, Told("reporter: Pat <pat@example.org>", "Reporter: ") +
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
