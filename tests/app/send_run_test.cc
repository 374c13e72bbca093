// Sending ("Send with: ") seen from outside: whole runs over an mbox whose
// complaints msmtp hands to a local SMTP server that stores what it
// receives; failures, the send limit, a second run over the same mailbox,
// and settings refused before any file.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "app/mailbox_writer.h"
#include "support/expected_output.h"
#include "support/live_run.h"
#include "support/scratch.h"
#include "support/smtp_sink.h"

namespace {

using mailtest::kFromLine;
using mailtest::WriteMailbox;
using testsupport::CrLf;
using testsupport::Exists;
using testsupport::ListDir;
using testsupport::MakeDir;
using testsupport::ReadFile;
using testsupport::RunTolva;
using testsupport::ScratchDir;
using testsupport::SmtpSink;
using testsupport::WriteFile;
using Lines = std::vector<std::string>;

// The run's date and time under the test clock: the first part of a sent name.
const std::string kStamp = "19961210-140307-";

// Order matters twice. "Message lines: 1" makes the very next line message text, so nothing may
// come between the two. The Reporter line must stay last, because the test of refused settings
// removes it by way of back().
const Lines kSettingsLines = {
    "Mailbox: spam.mbox",
    "Put messages to postmaster in: out",
    "Log file: tolva.log",
    "Message subject: Unsolicited mail from your site",
    "Message lines: 1",
    "Please look into this message.",
    "Signature1: Pat Example",
    "Signature2: pat@example.org",
    "Reporter: Pat Example <pat@example.org>",
};

// Everything on msmtp's command line: the user's own configuration is never read.
std::string Msmtp(int port) {
  // The three header options keep msmtp from changing or adding header lines; otherwise the stored
  // bytes would differ from the kept file and the byte comparison would fail. With -t the
  // recipients are taken from the message itself, so no address stands on the command line.
  return "msmtp -C /dev/null --host=127.0.0.1 --port=" + std::to_string(port) +
         " --from=pat@example.org --auth=off --tls=off --set-from-header=off"
         " --set-date-header=off --set-msgid-header=off -t";
}

// One complaint per copy, to postmaster@ its Path site; LF line ends as a
// mailbox holds them.
std::string Mail(const std::string& site, const std::string& subject) {
  return kFromLine + "Path: " + site +
         "!not-for-mail\nFrom: seller@spam.example\nSubject: " + subject + "\n\nBuy now.\n";
}

// A, B and C: two sites of example.net (one registrable domain), one of example.org.
const std::vector<std::pair<std::string, std::string>> kMailbox = {
    {"", Mail("relay.example.net", "ink")},
    {"", Mail("gw.example.net", "pills")},
    {"", Mail("mail.example.org", "loans")},
};
// Same order as kMailbox: entry i is the recipient of copy i, whose complaint is named 'A' + i.
// The tests index by this, so a change to one list needs the same change to the other.
const Lines kRecipients = {"postmaster@relay.example.net", "postmaster@gw.example.net",
                           "postmaster@mail.example.org"};

// The directory of one sending run, with settings, mailbox and out in place before the program
// starts. A test that uses the local server must start it first, since its port is part of the
// "Send with: " line passed in.
struct SendScene {
  ScratchDir dir;
  std::string store = dir / "store";

  explicit SendScene(const Lines& extra) {
    MakeDir(dir / "out");
    MakeDir(store);
    Lines lines = kSettingsLines;
    // The extra lines come after the one counted message line, so they are read as settings and
    // not as text of the complaint.
    lines.insert(lines.end(), extra.begin(), extra.end());
    WriteFile(dir / "TOLVA.CFG", CrLf(lines));
    WriteMailbox(dir, "mbox", "spam.mbox", kMailbox);
  }

  // The log lines that tell of a sent complaint.
  Lines SentLog() const {
    Lines sent;
    const std::string log = ReadFile(dir / "tolva.log");
    size_t start = 0;
    // The log ends its lines with CRLF, so each step skips two bytes. Text after the last CRLF is
    // not looked at.
    for (size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2) {
      // The match is at the line start and includes the blank, so "Not sent: " lines stay out.
      if (log.compare(start, 5, "Sent ") == 0) sent.push_back(log.substr(start, end - start));
    }
    return sent;
  }
};

// The lines of the run's output that tell how the sending went.
Lines SendingLines(const std::string& out) {
  Lines found;
  size_t start = 0;
  for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = out.substr(start, end - start);
    // These prefixes mark the lines about single complaints; a complaint that simply went out has
    // no line of its own on the console.
    for (const char* prefix : {"Not sent: ", "Held back: ", "Already sent: "}) {
      if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    // Picks the summary, such as "2 of 3 sent". Both parts are needed: "Not sent: B" holds " sent"
    // too and is kept from being added a second time only because the reasons in these tests hold
    // no " of ".
    if (line.find(" sent") != std::string::npos && line.find(" of ") != std::string::npos) {
      found.push_back(line);
    }
  }
  return found;
}

// Flattens the recipients in the order the messages were received. A message with two recipients
// gives two entries, so an unexpected extra one shows up in the comparison.
Lines RecipientsOf(const std::vector<testsupport::ReceivedMessage>& received) {
  Lines all;
  for (const testsupport::ReceivedMessage& message : received) {
    all.insert(all.end(), message.recipients.begin(), message.recipients.end());
  }
  return all;
}

TEST(SendRun, EveryComplaintArrivesOnceAsWrittenAndIsLogged) {
  // The plain form's bytes are those of the same run without sending; a
  // report's are those kept in sent/.
  ScratchDir unsent;
  MakeDir(unsent / "out");
  WriteFile(unsent / "TOLVA.CFG", testsupport::Settings(kSettingsLines));
  WriteMailbox(unsent, "mbox", "spam.mbox", kMailbox);
  auto reference = RunTolva(unsent.path());
  ASSERT_EQ(reference.exit_code, 0) << reference.out << reference.err;

  for (const bool arf : {false, true}) {
    SCOPED_TRACE(arf ? "ARF" : "plain");
    ScratchDir store_dir;
    SmtpSink sink(store_dir.path());
    ASSERT_NE(sink.port(), 0) << sink.error();
    Lines extra = {"Send with: " + Msmtp(sink.port())};
    if (arf) extra.push_back("Report format: ARF");
    SendScene scene(extra);
    auto run = RunTolva(scene.dir.path());
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(SendingLines(run.out), Lines{"3 of 3 sent"});

    EXPECT_EQ(ListDir(scene.dir / "out"), Lines{"sent"});
    EXPECT_EQ(ListDir(scene.dir / "out/sent"),
              (Lines{".sent-keys", kStamp + "A", kStamp + "B", kStamp + "C"}));
    const std::vector<testsupport::ReceivedMessage> received = sink.Received();
    ASSERT_EQ(received.size(), 3u);
    const char* names[] = {"A", "B", "C"};
    for (size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(names[i]);
      EXPECT_EQ(received[i].recipients, Lines{kRecipients[i]});
      const std::string kept = ReadFile(scene.dir / ("out/sent/" + kStamp + names[i]));
      EXPECT_EQ(received[i].data, kept);
      if (arf) {
        EXPECT_NE(kept.find("\r\nTo: " + kRecipients[i] + "\r\n"), std::string::npos);
      } else {
        EXPECT_EQ(kept, ReadFile(unsent / ("out/" + std::string(names[i]))));
      }
    }
    EXPECT_EQ(scene.SentLog(), (Lines{"Sent A to " + kRecipients[0], "Sent B to " + kRecipients[1],
                                      "Sent C to " + kRecipients[2]}));
  }
}

TEST(SendRun, ACopyWithA5000ByteLineGoesThroughInEitherForm) {
  // The mail server refuses lines over the SMTP limit, as real ones do.
  const std::string long_line(5000, 'L');
  for (const bool arf : {false, true}) {
    SCOPED_TRACE(arf ? "ARF" : "plain, whole copy");
    ScratchDir store_dir;
    SmtpSink sink(store_dir.path());
    ASSERT_NE(sink.port(), 0) << sink.error();
    ScratchDir dir;
    MakeDir(dir / "out");
    Lines lines = kSettingsLines;
    lines.push_back("Send with: " + Msmtp(sink.port()));
    // The check of the letters needs the long line in the message, so the plain form asks for the
    // whole copy.
    lines.push_back(arf ? "Report format: ARF" : "Forward whole copy");
    WriteFile(dir / "TOLVA.CFG", CrLf(lines));
    WriteMailbox(dir, "mbox", "spam.mbox",
                 {{"", kFromLine + "Path: relay.example.net!not-for-mail\nSubject: long\n\n" +
                           long_line + "\nend\n"}});
    auto run = RunTolva(dir.path());
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(SendingLines(run.out), Lines{"1 of 1 sent"});
    const std::vector<testsupport::ReceivedMessage> received = sink.Received();
    ASSERT_EQ(received.size(), 1u);
    const std::string& data = received[0].data;
    size_t longest = 0, line = 0;
    for (char c : data) {
      // Only LF resets the counter, so the CR before it is counted. SMTP allows 998 characters of
      // text in a line; with the CR that makes the 999 tested below.
      line = c == '\n' ? 0 : line + 1;
      longest = std::max(longest, line);
    }
    EXPECT_LE(longest, 999u);
    // Nothing of the line is lost: its pieces, or its encoding, add up to it.
    std::string letters;
    for (char c : data) {
      if (c == 'L') letters += c;
    }
    // At least, not exactly, because any other capital L in the message is counted too. The check
    // works only while the form sent leaves the letters readable, as line splitting or
    // quoted-printable does; base64 would turn them into others.
    EXPECT_GE(letters.size(), long_line.size());
  }
}

TEST(SendRun, FailuresKeepTheirFiles) {
  ScratchDir tools;
  const std::string stall = tools / "stall.sh";
  WriteFile(stall, "#!/bin/sh\nexec sleep 1000\n");
  std::filesystem::permissions(stall, std::filesystem::perms::owner_all);
  struct Case {
    std::string name;
    std::vector<std::string> refused_domains;
    std::string command;  // empty: msmtp to the sink
    Lines extra;
    int exit_code;
    Lines kept;  // complaint files left in out/
    Lines received;
    Lines console;
  };
  const Case cases[] = {
      {"a refused recipient",
       {"gw.example.net"},
       "",
       {},
       4,
       {"B"},
       {kRecipients[0], kRecipients[2]},
       {"Not sent: B (msmtp ended with status 65: msmtp: recipient address "
        "postmaster@gw.example.net not accepted by the server ... msmtp: could not send mail)",
        "2 of 3 sent"}},
      {"a command that does not exist",
       {},
       "/nonexistent/sendmail -t",
       {},
       4,
       {"A", "B", "C"},
       {},
       {"Not sent: A (could not start /nonexistent/sendmail: No such file or directory)",
        "Not sent: B (could not start /nonexistent/sendmail: No such file or directory)",
        "Not sent: C (could not start /nonexistent/sendmail: No such file or directory)",
        "0 of 3 sent"}},
      {"a command that stalls past its time",
       {},
       stall,
       {"Send timeout: 0.1"},
       4,
       {"A", "B", "C"},
       {},
       {"Not sent: A (" + stall + " timed out after 0.1 s)",
        "Not sent: B (" + stall + " timed out after 0.1 s)",
        "Not sent: C (" + stall + " timed out after 0.1 s)", "0 of 3 sent"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir store_dir;
    SmtpSink sink(store_dir.path(), c.refused_domains);
    ASSERT_NE(sink.port(), 0) << sink.error();
    Lines extra = c.extra;
    extra.push_back("Send with: " + (c.command.empty() ? Msmtp(sink.port()) : c.command));
    SendScene scene(extra);
    const std::string unsent_b = [&] {
      ScratchDir plain;
      MakeDir(plain / "out");
      WriteFile(plain / "TOLVA.CFG", testsupport::Settings(kSettingsLines));
      WriteMailbox(plain, "mbox", "spam.mbox", kMailbox);
      EXPECT_EQ(RunTolva(plain.path()).exit_code, 0);
      return ReadFile(plain / "out/B");
    }();

    auto run = RunTolva(scene.dir.path());
    EXPECT_EQ(run.exit_code, c.exit_code) << run.out << run.err;
    EXPECT_EQ(SendingLines(run.out), c.console);
    EXPECT_EQ(RecipientsOf(sink.Received()), c.received);
    Lines in_out = c.kept;
    in_out.push_back("sent");
    EXPECT_EQ(ListDir(scene.dir / "out"), in_out);
    // A kept file is the complaint as written, ready for another try.
    EXPECT_EQ(ReadFile(scene.dir / "out/B"), unsent_b);
    Lines sent_log;
    for (size_t i = 0; i < 3; ++i) {
      const std::string name(1, static_cast<char>('A' + i));
      if (std::find(c.kept.begin(), c.kept.end(), name) == c.kept.end()) {
        sent_log.push_back("Sent " + name + " to " + kRecipients[i]);
      }
    }
    EXPECT_EQ(scene.SentLog(), sent_log);
  }
}

// A failing command's words reach the console, control bytes in caret form,
// and the log, where the failure stays on record for the next try.
TEST(SendRun, AFailureIsToldWithTheCommandsErrorLines) {
  ScratchDir tools;
  const std::string script = tools / "send.sh";
  WriteFile(
      script,
      "#!/bin/sh\necho 'send: queue full' >&2\nprintf 'send: \\033[2J busy\\n' >&2\nexit 75\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  SendScene scene({"Send with: " + script + " -t"});
  auto run = RunTolva(scene.dir.path());
  EXPECT_EQ(run.exit_code, 4) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  const std::string reason = " (" + script + " ended with status 75: send: queue full ... send: ";
  EXPECT_EQ(SendingLines(run.out),
            (Lines{"Not sent: A" + reason + "^[[2J busy)", "Not sent: B" + reason + "^[[2J busy)",
                   "Not sent: C" + reason + "^[[2J busy)", "0 of 3 sent"}));
  const std::string log = ReadFile(scene.dir / "tolva.log");
  for (const char* name : {"A", "B", "C"}) {
    EXPECT_NE(log.find("\r\nNot sent: " + std::string(name) + reason + "\x1b[2J busy)\r\n"),
              std::string::npos)
        << log;
  }
  EXPECT_EQ(ListDir(scene.dir / "out"), (Lines{"A", "B", "C", "sent"}));
}

TEST(SendRun, ASecondRunOverTheSameMailboxSendsOnlyWhatIsNew) {
  ScratchDir store_dir;
  SmtpSink sink(store_dir.path());
  ASSERT_NE(sink.port(), 0) << sink.error();
  SendScene scene({"Send with: " + Msmtp(sink.port())});
  auto first = RunTolva(scene.dir.path());
  ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
  ASSERT_EQ(sink.Received().size(), 3u);

  // The mail program saved one more spam; the mailbox is read whole again.
  WriteMailbox(scene.dir, "mbox", "spam.mbox", {{"", Mail("bulk.example.com", "watches")}});
  auto second = RunTolva(scene.dir.path());
  ASSERT_EQ(second.exit_code, 0) << second.out << second.err;
  // The complaints made again for what was sent before are not left where
  // they might be sent by hand.
  EXPECT_EQ(ListDir(scene.dir / "out"), Lines{"sent"});
  EXPECT_EQ(
      SendingLines(second.out),
      (Lines{"Already sent: A (this spam went to " + kRecipients[0] + " before)",
             "Already sent: B (this spam went to " + kRecipients[1] + " before)",
             "Already sent: C (this spam went to " + kRecipients[2] + " before)", "1 of 4 sent"}));
  const std::vector<testsupport::ReceivedMessage> received = sink.Received();
  ASSERT_EQ(received.size(), 4u);
  EXPECT_EQ(received[3].recipients, Lines{"postmaster@bulk.example.com"});
  // Same second under the test clock: the new file is D, no earlier name reused.
  EXPECT_EQ(ListDir(scene.dir / "out/sent"),
            (Lines{".sent-keys", kStamp + "A", kStamp + "B", kStamp + "C", kStamp + "D"}));
  EXPECT_EQ(received[3].data, ReadFile(scene.dir / ("out/sent/" + kStamp + "D")));
  EXPECT_EQ(scene.SentLog().back(), "Sent D to postmaster@bulk.example.com");

  // A third run sends nothing at all.
  auto third = RunTolva(scene.dir.path());
  EXPECT_EQ(third.exit_code, 0) << third.out << third.err;
  EXPECT_EQ(sink.Received().size(), 4u);
  EXPECT_EQ(SendingLines(third.out).back(), "0 of 4 sent");
}

TEST(SendRun, ForbiddenPairsAndBadValuesEndTheRunBeforeAnyFile) {
  const std::string send = "Send with: msmtp -t";
  struct Case {
    Lines lines;
    std::string message;
  };
  const Case cases[] = {
      {{send, "Use Mail"},
       "Invalid setting \"Send with: \" with the value \"msmtp -t\": the complaints are a mail "
       "command's input (Use Mail)."},
      {{send, "SOUPER Packet"},
       "Invalid setting \"Send with: \" with the value \"msmtp -t\": the reply packet sends the "
       "complaints already (SOUPER Packet)."},
      {{send},
       "Invalid setting \"Send with: \" with the value \"msmtp -t\": sending needs a "
       "\"Reporter: \" line."},
      {{"Send with:  ", "Reporter: Pat <pat@example.org>"},
       "Invalid setting \"Send with: \" with the value \" \": no command."},
      {{send, "Reporter: Pat <pat@example.org>", "Send limit: 0"},
       "Invalid setting \"Send limit: \" with the value \"0\": not a number of complaints above "
       "0."},
      {{send, "Reporter: Pat <pat@example.org>", "Send limit: ten"},
       "Invalid setting \"Send limit: \" with the value \"ten\": not a number of complaints."},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  for (const char* value : {"0", "0.000", "ten", "1.2345", "86400.001", "1.", ".5", "-1", ""}) {
    all.push_back({{send, "Reporter: Pat <pat@example.org>", "Send timeout: " + std::string(value)},
                   "Invalid setting \"Send timeout: \" with the value \"" + std::string(value) +
                       "\": not a number of seconds above 0 and up to 86400."});
  }
  for (const Case& c : all) {
    SCOPED_TRACE(c.message);
    ScratchDir dir;
    MakeDir(dir / "out");
    Lines lines = kSettingsLines;
    lines.erase(std::find(lines.begin(), lines.end(), kSettingsLines.back()));  // the Reporter
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    WriteFile(dir / "TOLVA.CFG", CrLf(lines));
    WriteMailbox(dir, "mbox", "spam.mbox", kMailbox);
    auto run = RunTolva(dir.path());
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("\n" + c.message + "\n"), std::string::npos) << run.out;
    EXPECT_EQ(ListDir(dir / "out"), Lines{});
    EXPECT_FALSE(Exists(dir / "tolva.log"));
  }
}

}  // namespace

namespace {

TEST(SendRun, TheSendLimitCountsPerComplaintAddress) {
  ScratchDir store_dir;
  SmtpSink sink(store_dir.path());
  ASSERT_NE(sink.port(), 0) << sink.error();
  SendScene scene({"Send with: " + Msmtp(sink.port()), "Send limit: 1"});
  // Two spams from one site, one from another site of the same domain.
  std::filesystem::remove(scene.dir / "spam.mbox");
  WriteMailbox(scene.dir, "mbox", "spam.mbox",
               {{"", Mail("relay.example.net", "ink")},
                {"", Mail("relay.example.net", "pills")},
                {"", Mail("gw.example.net", "loans")}});
  auto run = RunTolva(scene.dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(
      SendingLines(run.out),
      (Lines{"Held back: B (send limit for postmaster@relay.example.net reached)", "2 of 3 sent"}));
  EXPECT_EQ(RecipientsOf(sink.Received()),
            (Lines{"postmaster@relay.example.net", "postmaster@gw.example.net"}));
  EXPECT_EQ(ListDir(scene.dir / "out"), (Lines{"B", "sent"}));
}

// The send command of the interrupted runs: it stalls on the complaint to
// gw.example.net while the file "stall" is there, after telling its
// process number on standard output (which it shares with the run).
std::string StallOnSecond(const ScratchDir& tools) {
  const std::string script = tools / "send.sh";
  WriteFile(script,
            "#!/bin/sh\n"
            "if grep -q '^To: postmaster@gw.example.net' && test -e stall; then\n"
            "  echo 'send: connecting' >&2\n  echo \"stalling $$\"\n  exec sleep 1000\nfi\n"
            "exit 0\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  return script;
}

// Interrupted while the second complaint's command stalls: the log names
// what went to sent/, the stalled command does not outlive the run (but
// for SIGKILL, which the run cannot see), and the next run sends the rest.
TEST(SendRun, ARunInterruptedDuringSendingLeavesAWholeLog) {
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(signal_number);
    ScratchDir tools;
    const std::string script = StallOnSecond(tools);
    SendScene scene({"Send with: " + script});
    WriteFile(scene.dir / "stall", "");
    testsupport::LiveRun run(scene.dir.path(), {});
    ASSERT_TRUE(run.WaitFor("stalling ")) << run.out() << run.err();
    ASSERT_TRUE(run.WaitFor("\n")) << run.out();
    const std::string out = run.out();
    const size_t at = out.rfind("stalling ") + 9;
    const pid_t stalled = static_cast<pid_t>(std::stol(out.substr(at)));
    run.Signal(signal_number);
    if (signal_number == SIGKILL) kill(stalled, SIGKILL);
    EXPECT_EQ(run.Finish(), 128 + signal_number) << run.out() << run.err();
    // Ended, and waited for, by the run itself.
    if (signal_number != SIGKILL) {
      EXPECT_TRUE(kill(stalled, 0) != 0 && errno == ESRCH);
    }

    Lines said = {"Sent A to " + kRecipients[0]};
    if (signal_number != SIGKILL) {
      const std::string name = signal_number == SIGTERM  ? "SIGTERM"
                               : signal_number == SIGINT ? "SIGINT"
                                                         : "SIGHUP";
      said.push_back("Not sent: B (" + script + " ended by " + name + ": send: connecting)");
      said.push_back("Sending stopped by " + name + ": 1 file not tried");
      EXPECT_EQ(SendingLines(run.out()), (Lines{said[1], "1 of 3 sent"}));
      EXPECT_NE(run.out().find("\n" + said[2] + "\n"), std::string::npos) << run.out();
      // The run stopped: no closing lines.
      EXPECT_EQ(run.out().find("Thank you"), std::string::npos) << run.out();
    }
    const std::string log = ReadFile(scene.dir / "tolva.log");
    // The walk's records are there too, complete: every complaint made.
    for (const std::string& recipient : kRecipients) {
      EXPECT_NE(log.find("\r\nTo: " + recipient + "\r\n"), std::string::npos) << log;
    }
    std::string tail;
    for (const std::string& line : said) tail += line + "\r\n";
    EXPECT_TRUE(log.ends_with(tail)) << log;
    EXPECT_EQ(ListDir(scene.dir / "out/sent"), (Lines{".sent-keys", kStamp + "A"}));
    EXPECT_EQ(ListDir(scene.dir / "out"), (Lines{"B", "C", "sent"}));

    // Nothing is lost, nothing sent twice.
    std::filesystem::remove(scene.dir / "stall");
    auto next = RunTolva(scene.dir.path());
    EXPECT_EQ(next.exit_code, 0) << next.out << next.err;
    EXPECT_EQ(SendingLines(next.out),
              (Lines{"Already sent: A (this spam went to " + kRecipients[0] + " before)",
                     "2 of 3 sent"}));
    EXPECT_EQ(ListDir(scene.dir / "out"), Lines{"sent"});
    EXPECT_EQ(scene.SentLog(), (Lines{"Sent A to " + kRecipients[0], "Sent B to " + kRecipients[1],
                                      "Sent C to " + kRecipients[2]}));
  }
}

// Killed just before each change the run makes to the file system, in turn:
// every file in sent/ is named by a "Sent" line of the log.
TEST(SendRun, ARunKilledAtAnyPointLogsEveryFileItMovedToSent) {
  int at = 1;
  for (;; ++at) {
    SCOPED_TRACE(at);
    SendScene scene({"Send with: true"});
    auto run = RunTolva(scene.dir.path(), {.env = {"TOLVA_TEST_KILL_AT=" + std::to_string(at)}});
    const Lines sent_log = scene.SentLog();
    Lines moved;
    if (Exists(scene.dir / "out/sent")) {
      for (const std::string& name : ListDir(scene.dir / "out/sent")) {
        if (name != ".sent-keys") moved.push_back(name.substr(kStamp.size()));
      }
    }
    for (const std::string& name : moved) {
      const size_t index = static_cast<size_t>(name[0] - 'A');
      ASSERT_LT(index, kRecipients.size()) << name;
      EXPECT_NE(
          std::find(sent_log.begin(), sent_log.end(), "Sent " + name + " to " + kRecipients[index]),
          sent_log.end())
          << name;
    }
    if (run.exit_code != 128 + SIGKILL) {
      EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
      EXPECT_EQ(moved, (Lines{"A", "B", "C"}));
      break;
    }
    ASSERT_LT(at, 500) << "the run never ends";
  }
}

}  // namespace
