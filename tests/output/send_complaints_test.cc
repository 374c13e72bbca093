// Sending complaint files through a sendmail-compatible command: msmtp
// against a local SMTP server that stores what it receives.
#include "output/send_complaints.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "platform/file_system.h"
#include "platform/interrupt.h"
#include "support/scratch.h"
#include "support/smtp_sink.h"

namespace {

using output::SendComplaints;
using output::SendResult;
using testsupport::CrLf;
using testsupport::Exists;
using testsupport::ListDir;
using testsupport::ReadFile;
using testsupport::ScratchDir;
using testsupport::SmtpSink;
using testsupport::WriteFile;

// The SendComplaints tests build a SendScene, put complaint files in its output directory, run the
// sender and compare what it returned, logged, wrote to the console and left on disk. Where the
// mail itself matters, the command is msmtp talking to an SmtpSink; elsewhere "true", a small
// shell script or a program name that does not exist stands in, so that the exit status and error
// output are under the test's control. A file that was sent moves to "sent" with this date and
// time before its name, while one that failed or was held back stays. The last test covers
// ReadRecipient by itself.
const std::string kDateTime = "19961210-140307";

// The body holds two traps. The lines "." and ".." have a meaning in SMTP's data phase, where a
// lone dot ends the message, so they arrive intact only if they are escaped on the way. The "To:"
// line after the forwarded-message mark must not be taken for a recipient.
std::string Complaint(const std::string& to_line) {
  return CrLf({to_line, "Subject: Spam from your site", "", "Please stop it.", ".", "..", "",
               "============Begin Forwarded Message==============", "To: not-this@example.com",
               ""});
}

// The member order matters: out and store are built from dir, so dir has to be declared before
// them. The console and log vectors keep growing if Send is called more than once on a scene.
struct SendScene {
  ScratchDir dir;
  std::string out = dir / "out";
  std::string store = dir / "store";
  std::vector<std::string> console;  // what was written, "row: " for a rewritten row
  std::vector<std::string> log;
  output::SendJob job;

  SendScene() {
    testsupport::MakeDir(out);
    testsupport::MakeDir(store);
    // The job's directory ends in a slash, while out has none; the tests add their own "/" when
    // they build paths from out.
    job.output_dir = out + "/";
    job.date_time = kDateTime;
  }

  // Files are tried in the order of the Add calls, which the expected logs and waiting lists rely
  // on. The job gets the bare name, not the path.
  void Add(const std::string& name, const std::string& content) {
    WriteFile(out + "/" + name, content);
    job.file_names.push_back(name);
  }

  // With -t msmtp takes the recipient from the message's header, so no address appears on the
  // command line. The three header options set to off keep msmtp from adding From, Date and
  // Message-ID fields, without which the received data could not equal the file byte for byte.
  void UseMsmtp(int port) {
    // Everything on the command line: the user's own configuration is never read.
    job.command = "msmtp -C /dev/null --host=127.0.0.1 --port=" + std::to_string(port) +
                  " --from=reporter@example.org --auth=off --tls=off --set-from-header=off"
                  " --set-date-header=off --set-msgid-header=off -t";
  }

  // The hooks capture this scene and live only for the call. The already_sent and record_sent
  // hooks stay unset, so a run started here has no memory of earlier complaints; a test that needs
  // one builds its own hooks.
  SendResult Send(bool terminal = false) {
    output::SendHooks hooks;
    hooks.log_line = [this](std::string_view line) { log.emplace_back(line); };
    hooks.console.is_terminal = terminal;
    hooks.console.write_line = [this](std::string_view text) { console.emplace_back(text); };
    // Rewritten rows go into the same vector as plain lines, so a test can check the order of the
    // two; the prefix tells them apart.
    hooks.console.rewrite_row = [this](std::string_view text) {
      console.push_back("row: " + std::string(text));
    };
    return SendComplaints(job, hooks);
  }
};

// Duplicates are kept: a complaint delivered twice shows up as a second entry and fails the
// comparison.
std::vector<std::string> Recipients(const SmtpSink& sink) {
  std::vector<std::string> all;
  for (const testsupport::ReceivedMessage& message : sink.Received()) {
    all.insert(all.end(), message.recipients.begin(), message.recipients.end());
  }
  return all;
}

// The three files spell the recipient in different ways: a bare address, a name with the address
// in angle brackets, and a lower-case "to:" with extra blanks around a bracketed address.
TEST(SendComplaints, EveryComplaintArrivesOnceAndMovesToSent) {
  SendScene scene;
  SmtpSink sink(scene.store);
  ASSERT_NE(sink.port(), 0) << sink.error();
  scene.UseMsmtp(sink.port());
  const std::string a = Complaint("To: postmaster@news.example.net");
  const std::string b = Complaint("To: Abuse Desk <abuse@example.com>");
  const std::string c = CrLf({"From: Pat <pat@example.org>", "to:  <abuse@mail.example.org> ",
                              "Subject: FW: x", "", "body"});
  scene.Add("A", a);
  scene.Add("B", b);
  scene.Add("C", c);

  SendResult result = scene.Send();
  EXPECT_EQ(result.sent, 3);
  EXPECT_EQ(result.exit_code, 0);

  std::vector<testsupport::ReceivedMessage> received = sink.Received();
  // This has to be an ASSERT: the loop below indexes three messages and would read past the end of
  // a shorter vector.
  ASSERT_EQ(received.size(), 3u);
  const std::string expected_to[] = {"postmaster@news.example.net", "abuse@example.com",
                                     "abuse@mail.example.org"};
  const std::string* expected_data[] = {&a, &b, &c};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(received[i].recipients, std::vector<std::string>{expected_to[i]});
    EXPECT_EQ(received[i].data, *expected_data[i]) << i;
  }
  // The scene does not create "sent"; the run makes it when it has a file to move.
  EXPECT_EQ(ListDir(scene.out), std::vector<std::string>{"sent"});
  EXPECT_EQ(ListDir(scene.out + "/sent"),
            (std::vector<std::string>{kDateTime + "-A", kDateTime + "-B", kDateTime + "-C"}));
  EXPECT_EQ(ReadFile(scene.out + "/sent/" + kDateTime + "-B"), b);
  EXPECT_EQ(scene.log, (std::vector<std::string>{"Sent A to postmaster@news.example.net",
                                                 "Sent B to abuse@example.com",
                                                 "Sent C to abuse@mail.example.org"}));
  // Without a terminal a success appears in the log alone, and the console gets just the closing
  // count.
  EXPECT_EQ(scene.console, std::vector<std::string>{"3 of 3 sent"});
}

TEST(SendComplaints, NothingIsSentTwiceAcrossRuns) {
  SendScene scene;
  SmtpSink sink(scene.store);
  ASSERT_NE(sink.port(), 0) << sink.error();
  scene.UseMsmtp(sink.port());
  scene.Add("A", Complaint("To: postmaster@a.example.net"));
  scene.Add("B", Complaint("To: postmaster@b.example.com"));
  EXPECT_EQ(scene.Send().sent, 2);

  // The next run lists the output directory afresh: only its new file is there.
  scene.Add("C", Complaint("To: postmaster@c.example.org"));
  // This replaces the whole list, which after the last Add still names A and B from the first run.
  // ListFiles returns files and not directories, so "sent" is not in it.
  scene.job.file_names = platform::ListFiles(scene.out);
  EXPECT_EQ(scene.job.file_names, std::vector<std::string>{"C"});
  EXPECT_EQ(scene.Send().sent, 1);
  // The sink has collected the messages of both runs, so a second delivery of A or B would appear
  // here.
  EXPECT_EQ(Recipients(sink),
            (std::vector<std::string>{"postmaster@a.example.net", "postmaster@b.example.com",
                                      "postmaster@c.example.org"}));
}

TEST(SendComplaints, ARefusedRecipientKeepsTheFileAndTheRestAreTried) {
  SendScene scene;
  // The second argument names what the sink refuses. B goes to that domain and stands between two
  // good files, so C shows that the run carries on after a refusal.
  SmtpSink sink(scene.store, {"refused.example"});
  ASSERT_NE(sink.port(), 0) << sink.error();
  scene.UseMsmtp(sink.port());
  scene.Add("A", Complaint("To: postmaster@ok.example.net"));
  const std::string b = Complaint("To: postmaster@refused.example");
  scene.Add("B", b);
  scene.Add("C", Complaint("To: postmaster@ok.example.com"));

  SendResult result = scene.Send();
  EXPECT_EQ(result.sent, 2);
  EXPECT_EQ(result.not_sent, 1);
  EXPECT_EQ(result.exit_code, 4);
  EXPECT_EQ(Recipients(sink),
            (std::vector<std::string>{"postmaster@ok.example.net", "postmaster@ok.example.com"}));
  EXPECT_EQ(ReadFile(scene.out + "/B"), b);
  EXPECT_FALSE(Exists(scene.out + "/sent/" + kDateTime + "-B"));
  // msmtp's own status for a refused recipient, the first line it wrote on
  // its standard error (why) and the last; the log keeps the failure beside
  // what was sent.
  const std::string not_sent =
      "Not sent: B (msmtp ended with status 65: msmtp: recipient address "
      "postmaster@refused.example not accepted by the server ... msmtp: could not send mail)";
  // The log holds successes and failures in file order; the console below repeats the failure but
  // not the successes.
  EXPECT_EQ(scene.log, (std::vector<std::string>{"Sent A to postmaster@ok.example.net", not_sent,
                                                 "Sent C to postmaster@ok.example.com"}));
  EXPECT_EQ(scene.console, (std::vector<std::string>{not_sent, "2 of 3 sent"}));
}

TEST(SendComplaints, ACommandThatCannotStartSendsNothing) {
  SendScene scene;
  scene.job.command = "no-such-send-program -t";
  scene.Add("A", Complaint("To: postmaster@example.net"));
  scene.Add("B", Complaint("To: postmaster@example.com"));

  SendResult result = scene.Send();
  EXPECT_EQ(result.sent, 0);
  EXPECT_EQ(result.not_sent, 2);
  EXPECT_EQ(result.exit_code, 4);
  // No "sent" directory is listed: it is not made as long as nothing has been sent.
  EXPECT_EQ(ListDir(scene.out), (std::vector<std::string>{"A", "B"}));
  const std::vector<std::string> not_sent = {
      "Not sent: A (could not start no-such-send-program: No such file or directory)",
      "Not sent: B (could not start no-such-send-program: No such file or directory)"};
  EXPECT_EQ(scene.log, not_sent);
  std::vector<std::string> console = not_sent;
  console.push_back("0 of 2 sent");
  EXPECT_EQ(scene.console, console);
}

TEST(SendComplaints, FilesWithoutARecipientOrUnreadableAreNotSent) {
  SendScene scene;
  // "true" ends with status 0 whatever it is given, so a file handed to it counts as sent. A and B
  // must therefore be stopped before the command is run.
  scene.job.command = "true";
  // The only "To:" line comes after the blank line that ends the header, so it is body text and
  // gives no recipient.
  scene.Add("A", CrLf({"Subject: no address", "", "To: body@example.net"}));
  scene.job.file_names.push_back("B");  // gone before the sending
  scene.Add("C", Complaint("To: postmaster@example.net"));

  SendResult result = scene.Send();
  EXPECT_EQ(result.sent, 1);
  EXPECT_EQ(result.not_sent, 2);
  EXPECT_EQ(result.exit_code, 4);
  EXPECT_EQ(scene.console,
            (std::vector<std::string>{"Not sent: A (no recipient in it)",
                                      "Not sent: B (cannot read it: No such file or directory)",
                                      "1 of 3 sent"}));
  EXPECT_EQ(scene.log,
            (std::vector<std::string>{"Not sent: A (no recipient in it)",
                                      "Not sent: B (cannot read it: No such file or directory)",
                                      "Sent C to postmaster@example.net"}));
}

// The reason of a failure quotes the first line of the command's standard
// error that says why, and its last line, whatever else it wrote there and
// however it ended.
TEST(SendComplaints, AFailureQuotesTheCommandsFirstLineThatSaysWhyAndItsLast) {
  struct Case {
    std::string name;
    std::string script;  // the body of a shell script that is the command
    std::string reason;  // after "Not sent: A (" + the script's path
  };
  // The script below writes the same 100000 characters by itself; this copy serves to cut out the
  // 200 that are expected to be kept.
  const std::string long_line(100000, 'x');
  // In the first case "send: connecting" is the first line that says why, "send: trying" is in the
  // middle and dropped, and the blank lines after "send: no route to host" do not count as the
  // last line. The two quoted lines are joined by " ... "; standard output is not quoted. When one
  // line is both first and last, as with "send: host down", it is quoted once, without the dots.
  const Case cases[] = {
      {"the first and the last line with text, blanks and CR around them dropped",
       "echo ' send: connecting ' >&2\necho 'send: trying' >&2\n"
       "printf '  send: no route to host \\r\\n\\n  \\n' >&2\n"
       "echo 'a line on standard output'\nexit 75",
       " ended with status 75: send: connecting ... send: no route to host)"},
      // A bare name, a warning or usage text says nothing of why.
      {"lines that say nothing of why are passed over",
       "printf 'msmtp:\\nmsmtp: warning: no TLS\\nWarning: old setting\\nUsage: msmtp -t\\n' >&2\n"
       "echo 'msmtp: cannot connect to 127.0.0.1, port 1: Connection refused' >&2\n"
       "echo 'msmtp: could not send mail' >&2\nexit 75",
       " ended with status 75: msmtp: cannot connect to 127.0.0.1, port 1: Connection refused "
       "... msmtp: could not send mail)"},
      {"the line that says why is the last one",
       "echo 'send: warning: slow' >&2\n"
       "echo 'send: host down' >&2\nexit 69",
       " ended with status 69: send: host down)"},
      {"no line says why: the last one",
       "echo 'send: warning: slow' >&2\n"
       "echo 'usage: send -t' >&2\nexit 64",
       " ended with status 64: usage: send -t)"},
      {"no error output", "exit 1", " ended with status 1)"},
      // More than a pipe holds, without a line end: the command is never
      // left waiting for its reader, and only the line's start is kept.
      {"one overlong line", "head -c 100000 /dev/zero | tr '\\0' x >&2\nexit 2",
       " ended with status 2: " + long_line.substr(0, 200) + ")"},
      {"a signal", "echo 'send: giving up' >&2\nkill -TERM $$",
       " killed by signal 15: send: giving up)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SendScene scene;
    const std::string script = scene.dir / "send.sh";
    WriteFile(script, "#!/bin/sh\n" + c.script + "\n");
    // The script is started directly through its "#!" line, which needs the execute permission.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    scene.job.command = script + " -t";
    const std::string a = Complaint("To: postmaster@example.net");
    scene.Add("A", a);
    SendResult result = scene.Send();
    EXPECT_EQ(result.not_sent, 1);
    EXPECT_EQ(result.exit_code, 4);
    // The message names the program without its arguments: the command is the script with " -t",
    // but the path alone is expected. The path differs from scene to scene, so the table holds
    // just the text after it, closing bracket included.
    const std::string line = "Not sent: A (" + script + c.reason;
    EXPECT_EQ(scene.log, std::vector<std::string>{line});
    EXPECT_EQ(scene.console, (std::vector<std::string>{line, "0 of 1 sent"}));
    EXPECT_EQ(ReadFile(scene.out + "/A"), a);
  }
}

// A mail system may deliver in the background: a child of the command still
// holds its standard error when the command itself has ended.
TEST(SendComplaints, AChildLeftRunningDoesNotHoldTheSending) {
  SendScene scene;
  const std::string script = scene.dir / "send.sh";
  const std::string pid_file = scene.dir / "child.pid";
  // The background tail inherits the script's standard error, so that pipe does not reach its end
  // when the script exits. A reader that waited for the end would hang, as tail does not stop by
  // itself. The script stores tail's process id, "$!", for the test to use.
  WriteFile(script,
            "#!/bin/sh\necho 'send: delivering in the background' >&2\n"
            "tail -f /dev/null &\necho $! >" +
                pid_file + "\nexit 1\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  scene.job.command = script;
  scene.Add("A", Complaint("To: postmaster@example.net"));
  SendResult result = scene.Send();
  const pid_t child = static_cast<pid_t>(std::stol(ReadFile(pid_file)));
  // A result of 0 means that the process still existed when Send came back, so the run had not
  // waited for it. It also removes the child, which would otherwise outlive the test.
  EXPECT_EQ(kill(child, SIGKILL), 0);
  EXPECT_EQ(result.not_sent, 1);
  EXPECT_EQ(scene.log, std::vector<std::string>{"Not sent: A (" + script +
                                                " ended with status 1: send: delivering in the "
                                                "background)"});
}

// The command of a file that stalls: it stalls, for every file whose
// recipient asks for it, after saying so; the others go through.
std::string StallingCommand(const SendScene& scene, const std::string& stall) {
  const std::string script = scene.dir / "send.sh";
  // The message comes in on standard input, where grep looks for a line that starts with "To:
  // stall@". The text is written to standard error before the stall, so that the failure has a
  // line to quote; other recipients get status 0 and no output.
  WriteFile(script, "#!/bin/sh\nif grep -q '^To: stall@'; then\n  echo 'send: connecting' >&2\n" +
                        stall + "\nfi\nexit 0\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  return script;
}

TEST(SendComplaints, ACommandPastItsTimeIsEndedAndTheRestAreTried) {
  struct Case {
    std::string name;
    std::string stall;
  };
  // In the first case exec puts sleep in the shell's place, so a TERM sent to the command ends it.
  // In the second the shell ignores TERM, and sleep inherits that, so a TERM ends neither of them.
  const Case cases[] = {
      {"a command that hangs", "exec sleep 1000"},
      {"a command that must be killed", "trap '' TERM\nsleep 1000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SendScene scene;
    const std::string script = StallingCommand(scene, c.stall);
    scene.job.command = script;
    // Room for a loaded machine to start the shell; the stall is far longer.
    scene.job.timeout_ms = 200;
    scene.job.grace_ms = 50;
    const std::string a = Complaint("To: stall@example.net");
    scene.Add("A", a);
    scene.Add("B", Complaint("To: postmaster@example.net"));
    SendResult result = scene.Send();
    EXPECT_EQ(result.sent, 1);
    EXPECT_EQ(result.not_sent, 1);
    EXPECT_EQ(result.exit_code, 4);
    // Running out of time is a failure of this one file, not an interrupt, so the field stays 0
    // and B is still tried.
    EXPECT_EQ(result.interrupt, 0);
    // The text gives the limit, 200 ms as "0.2 s", and not the time really spent: it is the same
    // for the command that has to be killed and so takes longer to end.
    const std::string not_sent =
        "Not sent: A (" + script + " timed out after 0.2 s: send: connecting)";
    EXPECT_EQ(scene.log, (std::vector<std::string>{not_sent, "Sent B to postmaster@example.net"}));
    EXPECT_EQ(scene.console, (std::vector<std::string>{not_sent, "1 of 2 sent"}));
    EXPECT_EQ(ReadFile(scene.out + "/A"), a);
    EXPECT_EQ(ListDir(scene.out), (std::vector<std::string>{"A", "sent"}));
  }
}

// The interrupt reaches the run only, as a signal sent to it by another
// program does; the command is ended and nothing more is tried.
TEST(SendComplaints, AnInterruptEndsTheCommandAndStopsTheSending) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    const std::string name = platform::InterruptName(signal_number);
    SCOPED_TRACE(name);
    SendScene scene;
    // $PPID is the process that started the script, here the test itself. For SIGINT the line
    // reads "kill -2 $PPID". By default each of these signals would end the test program, so the
    // run has to catch them. The long sleep then keeps the script going until the run ends it.
    const std::string script =
        StallingCommand(scene, "kill -" + std::to_string(signal_number) + " $PPID\nsleep 1000");
    scene.job.command = script;
    scene.Add("A", Complaint("To: postmaster@example.net"));
    scene.Add("B", Complaint("To: stall@example.net"));
    scene.Add("C", Complaint("To: postmaster@example.com"));
    scene.Add("D", Complaint("To: postmaster@example.org"));
    SendResult result = scene.Send();
    // The interrupt is remembered outside the scene, so it has to be cleared before the next
    // signal's round, which would otherwise begin with it already set.
    platform::ForgetInterruptForTests();
    EXPECT_EQ(result.interrupt, signal_number);
    EXPECT_EQ(result.sent, 1);
    EXPECT_EQ(result.not_sent, 1);
    // B was started and counts as not sent; C and D were not tried and are in no count. All three
    // are waiting, since their files are still in the output directory: 1 sent, 1 not sent and 2
    // not tried make up the 4.
    EXPECT_EQ(result.waiting, (std::vector<std::string>{"B", "C", "D"}));
    const std::vector<std::string> lines = {
        "Not sent: B (" + script + " ended by " + name + ": send: connecting)",
        "Sending stopped by " + name + ": 2 files not tried"};
    std::vector<std::string> log = {"Sent A to postmaster@example.net"};
    log.insert(log.end(), lines.begin(), lines.end());
    EXPECT_EQ(scene.log, log);
    std::vector<std::string> console = lines;
    console.push_back("1 of 4 sent");
    EXPECT_EQ(scene.console, console);
    EXPECT_EQ(ListDir(scene.out), (std::vector<std::string>{"B", "C", "D", "sent"}));
  }
}

TEST(SendComplaints, AnAlreadySentComplaintsFileIsRemoved) {
  SendScene scene;
  scene.job.command = "true";
  scene.Add("A", Complaint("To: postmaster@example.net"));
  scene.Add("B", Complaint("To: postmaster@example.com"));
  // The ids go with file_names by position: "copy-1" belongs to A and "copy-2" to B.
  scene.job.copy_ids = {"copy-1", "copy-2"};
  output::SendHooks hooks;
  std::vector<std::string> recorded;
  // The key is the recipient, a tab and the copy id, so the same spam may still go to another
  // address. Here A's key is known beforehand and B's is not.
  hooks.already_sent = [](std::string_view key) { return key == "postmaster@example.net\tcopy-1"; };
  hooks.record_sent = [&recorded](std::string_view key) { recorded.emplace_back(key); };
  std::vector<std::string> console;
  hooks.console.write_line = [&console](std::string_view text) { console.emplace_back(text); };
  SendResult result = SendComplaints(scene.job, hooks);
  EXPECT_EQ(result.repeated, 1);
  EXPECT_EQ(result.sent, 1);
  EXPECT_TRUE(result.waiting.empty());
  // Just the complaint that really went out is recorded; the repeated one is not recorded a second
  // time.
  EXPECT_EQ(recorded, std::vector<std::string>{"postmaster@example.com\tcopy-2"});
  EXPECT_EQ(console, (std::vector<std::string>{
                         "Already sent: A (this spam went to postmaster@example.net before)",
                         "1 of 2 sent"}));
  // Nothing is left that a user might send by hand.
  EXPECT_EQ(ListDir(scene.out), std::vector<std::string>{"sent"});
  // A is missing here as well as in the output directory: it was deleted, not moved, as this run
  // did not send it.
  EXPECT_EQ(ListDir(scene.out + "/sent"), std::vector<std::string>{kDateTime + "-B"});
}

TEST(SendComplaints, TheLimitHoldsBackPerComplaintAddress) {
  SendScene scene;
  // Refuses a file that asks for it, as a server may refuse one recipient.
  const std::string script = scene.dir / "send.sh";
  // The script fails for a message with a line starting "X-Refuse", which F alone has, and accepts
  // the rest.
  WriteFile(script, "#!/bin/sh\nif grep -q '^X-Refuse'; then exit 1; fi\nexit 0\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  scene.job.command = script;
  scene.job.limit = 2;
  scene.Add("A", Complaint("To: abuse@example.net"));
  scene.Add("B", Complaint("To: Desk <Abuse@EXAMPLE.net>"));  // the same desk
  scene.Add("C", Complaint("To: abuse@example.net"));         // its third
  // Another address of the same domain has a share of its own.
  scene.Add("D", Complaint("To: postmaster@example.net"));
  scene.Add("E", Complaint("To: postmaster@mail.example.net"));
  // A refused one does not use up the address's share.
  scene.Add("F", "X-Refuse: yes\r\n" + Complaint("To: abuse@example.org"));
  scene.Add("G", Complaint("To: abuse@example.org"));
  scene.Add("H", Complaint("To: abuse@example.org"));
  scene.Add("I", Complaint("To: abuse@example.org"));

  SendResult result = scene.Send();
  EXPECT_EQ(result.sent, 6);
  EXPECT_EQ(result.held, 2);
  EXPECT_EQ(result.not_sent, 1);
  EXPECT_EQ(result.waiting, (std::vector<std::string>{"C", "F", "I"}));
  EXPECT_EQ(scene.console,
            (std::vector<std::string>{"Held back: C (send limit for abuse@example.net reached)",
                                      "Not sent: F (" + script + " ended with status 1)",
                                      "Held back: I (send limit for abuse@example.org reached)",
                                      "6 of 9 sent"}));
  EXPECT_EQ(ListDir(scene.out), (std::vector<std::string>{"C", "F", "I", "sent"}));
}

TEST(SendComplaints, HeldBackAloneKeepsTheExitCode) {
  SendScene scene;
  scene.job.command = "true";
  scene.job.limit = 1;
  scene.Add("A", Complaint("To: postmaster@example.net"));
  scene.Add("B", Complaint("To: postmaster@example.net"));
  SendResult result = scene.Send();
  EXPECT_EQ(result.held, 1);
  // A file held back by the limit is no failure: it stays for a later run, and the code remains 0
  // where a file not sent would make it 4.
  EXPECT_EQ(result.exit_code, 0);
}

TEST(SendComplaints, AnEarlierSentFileIsNeverReplaced) {
  SendScene scene;
  scene.job.command = "true";
  testsupport::MakeDir(scene.out + "/sent");
  WriteFile(scene.out + "/sent/" + kDateTime + "-A", "earlier A");
  WriteFile(scene.out + "/sent/" + kDateTime + "-A-2", "earlier A again");
  const std::string a = Complaint("To: postmaster@example.net");
  scene.Add("A", a);

  EXPECT_EQ(scene.Send().sent, 1);
  EXPECT_EQ(ReadFile(scene.out + "/sent/" + kDateTime + "-A"), "earlier A");
  EXPECT_EQ(ReadFile(scene.out + "/sent/" + kDateTime + "-A-2"), "earlier A again");
  // The plain name and the one ending in "-2" are both taken, so the number goes up to the first
  // free one, 3.
  EXPECT_EQ(ReadFile(scene.out + "/sent/" + kDateTime + "-A-3"), a);
  EXPECT_FALSE(Exists(scene.out + "/A"));
}

TEST(SendComplaints, ASentFileThatCannotBeMovedEndsTheRun) {
  SendScene scene;
  scene.job.command = "true";
  // A regular file under this name keeps the directory from being made, so the move of A has to
  // fail after the command has already succeeded.
  WriteFile(scene.out + "/sent", "a file where the directory belongs");
  scene.Add("A", Complaint("To: postmaster@example.net"));
  scene.Add("B", Complaint("To: postmaster@example.com"));
  // It would be sent again by the next run: the run stops before sending more.
  EXPECT_EXIT(scene.Send(), testing::ExitedWithCode(3), "Runtime error 3 moving .*/out/A: ");
  // EXPECT_EXIT runs Send in a child process, so the log and console of this scene stay empty and
  // the disk is what can be checked. A is still in place although it was sent; B was not reached.
  EXPECT_TRUE(Exists(scene.out + "/A"));
  EXPECT_TRUE(Exists(scene.out + "/B"));
}

TEST(SendComplaints, OnATerminalTheProgressLineIsLive) {
  SendScene scene;
  scene.job.command = "true";
  scene.job.limit = 1;
  scene.Add("A", Complaint("To: postmaster@example.net"));
  scene.Add("B", Complaint("To: postmaster@example.net"));
  scene.Send(true);
  // Cleared before the command runs, so that its own output starts on an empty row.
  EXPECT_EQ(scene.console, (std::vector<std::string>{
                               "row: 0 of 2 sent", "row: ", "row: 1 of 2 sent", "row: ",
                               "Held back: B (send limit for postmaster@example.net reached)",
                               "row: 1 of 2 sent", ""}));
}

TEST(SendComplaints, NoFilesNoOutput) {
  SendScene scene;
  // A program that cannot start would leave a "Not sent" line if it were tried; with no files not
  // even a closing count is written.
  scene.job.command = "no-such-send-program";
  SendResult result = scene.Send();
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(scene.console.empty());
  EXPECT_FALSE(Exists(scene.out + "/sent"));
}

TEST(ReadRecipient, TakesTheFirstToFieldOfTheHeaderBlock) {
  struct Case {
    std::string content, address;
  };
  // The field name matches in any letter case, a folded line such as the one after "Desk" belongs
  // to its field, and "Reply-To" and "X-To" do not count as "To". The 40000-character field name
  // checks that a very long line does not hide the field after it.
  const Case cases[] = {
      {"To: postmaster@example.net\r\nSubject: x\r\n\r\n", "postmaster@example.net"},
      {"To: postmaster@example.net", "postmaster@example.net"},  // no line end at all
      {"To: a@example.net\nTo: b@example.net\n", "a@example.net"},
      {"From: me@example.org\r\nTO:\tAbuse <abuse@example.net> \r\n", "abuse@example.net"},
      {"To: \"Desk\"\r\n <abuse@example.net>\r\nSubject: x\r\n", "abuse@example.net"},
      {"To:   bare@example.net   \r\n", "bare@example.net"},
      {"Subject: x\r\n\r\nTo: body@example.net\r\n", ""},  // the body is not read
      {"Reply-To: r@example.net\r\nX-To: x@example.net\r\n", ""},
      {"", ""},
      {std::string(40000, 'X') + ": long\r\nTo: late@example.net\r\n", "late@example.net"},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    WriteFile(dir / "file", c.content);
    // The old value shows that the address is reset: the cases without a "To" field must give an
    // empty string and not "stale".
    std::string address = "stale";
    int err = -1;
    // A file without a recipient still gives true, with an empty address; false is for a file that
    // cannot be read. This is how the sender can tell "no recipient in it" from "cannot read it".
    EXPECT_TRUE(output::ReadRecipient(dir / "file", address, err)) << c.content;
    EXPECT_EQ(address, c.address) << c.content;
  }
  std::string address;
  int err = 0;
  EXPECT_FALSE(output::ReadRecipient(dir / "missing", address, err));
  EXPECT_EQ(err, ENOENT);
}

}  // namespace
