// Runs disturbed by their surroundings: files that appear, vanish or change
// kind while the review waits, a second run sharing the log, settings that
// hold a NUL byte, links at complaint names, a console that goes away, and
// names and header lines that hold control bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/live_run.h"
#include "support/pty.h"
#include "support/scratch.h"

namespace {

using testsupport::CrLf;
using testsupport::Exists;
using testsupport::ListDir;
using testsupport::LiveRun;
using testsupport::MakeDir;
using testsupport::ReadFile;
using testsupport::RunTolva;
using testsupport::ScratchDir;
using testsupport::WriteFile;
using Names = std::vector<std::string>;

std::string Copy(const std::string& site, const std::string& subject) {
  return CrLf({"Path: " + site + "!joe", "Subject: " + subject, "", "Buy now."});
}

// spam/ holds the copies 1 and 2; the settings lines follow the spam line.
void WriteScene(const ScratchDir& dir, const std::vector<std::string>& settings) {
  MakeDir(dir / "spam");
  MakeDir(dir / "out");
  std::vector<std::string> lines = {"Spam copies in: spam"};
  lines.insert(lines.end(), settings.begin(), settings.end());
  WriteFile(dir / "TOLVA.CFG", CrLf(lines));
  // The names set the order: copy 1 is handled first and its complaint is A, copy 2 gives B.
  WriteFile(dir / "spam/1", Copy("one.example.com", "first"));
  WriteFile(dir / "spam/2", Copy("two.example.com", "second"));
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The review of copy 1 is waiting for its first key.
void WaitAtFirstQuestion(LiveRun& run) {
  // ASSERT needs a function that returns void, and a failure leaves only this helper, not the
  // calling test.
  ASSERT_TRUE(run.WaitFor("postmaster@one.example.com   OK?  Y/n")) << run.out();
}

// Confirms the address and adds none.
constexpr std::string_view kConfirm = "\n\n";

TEST(HostileRun, CleanCopiesDeletesOnlyTheCopiesItProcessed) {
  {
    SCOPED_TRACE("complaint files written into the spam-copy directory");
    ScratchDir dir;
    // Copies and complaints share one directory here. Only 1 and 2 may go; deleting whatever the
    // directory holds at the end would take the fresh A and B too.
    WriteScene(dir, {"Put messages to postmaster in: spam", "Clean Copies"});
    auto run = RunTolva(dir.path());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(ListDir(dir / "spam"), (Names{"A", "B"}));
    EXPECT_EQ(ReadFile(dir / "spam/A").rfind("To: postmaster@one.example.com\r\n", 0), 0u);
  }
  {
    SCOPED_TRACE("a copy saved while the review waited");
    ScratchDir dir;
    WriteScene(dir, {"Put messages to postmaster in: out", "Clean Copies"});
    LiveRun run(dir.path(), {"/M"});
    WaitAtFirstQuestion(run);
    // The list of copies is fixed before the review: 3 sorts after the waiting copy and 0 before
    // it, and neither is reviewed or deleted.
    WriteFile(dir / "spam/3", Copy("three.example.com", "third"));
    WriteFile(dir / "spam/0", Copy("zero.example.com", "zeroth"));
    run.Type(kConfirm);
    run.Type(kConfirm);
    EXPECT_EQ(run.Finish(), 0) << run.err();
    EXPECT_EQ(ListDir(dir / "spam"), (Names{"0", "3"}));
    EXPECT_EQ(ListDir(dir / "out"), (Names{"A", "B"}));
  }
}

// Run one opens the log and waits in its review; run two writes its records
// meanwhile; then run one writes its own. Nothing may be written over.
TEST(HostileRun, TwoRunsSharingOneLogKeepEveryRecord) {
  ScratchDir shared;
  const std::string log = shared / "shared.log";
  // The closing byte 26 is the DOS end-of-text mark. New records must take its place, since a
  // reader that stops at it would never reach them.
  WriteFile(log, "old record\r\n\x1a");
  ScratchDir one, two;
  WriteScene(one, {"Put messages to postmaster in: out", "Log file: " + log});
  std::remove((one / "spam/2").c_str());
  WriteScene(two, {"Put messages to postmaster in: out", "Log file: " + log});
  WriteFile(two / "spam/1", Copy("three.example.com", "third"));
  WriteFile(two / "spam/2", Copy("four.example.com", "fourth"));

  LiveRun first(one.path(), {"/M"});
  WaitAtFirstQuestion(first);
  // A write position the first run kept from opening the log would, after this, lie before the two
  // new records, and its own record would cover them.
  auto second = RunTolva(two.path());
  ASSERT_EQ(second.exit_code, 0) << second.err;
  first.Type(kConfirm);
  first.Type(kConfirm);
  ASSERT_EQ(first.Finish(), 0) << first.err();

  const std::string records = ReadFile(log);
  EXPECT_EQ(records.rfind("old record\r\n\r\n", 0), 0u) << records;
  EXPECT_EQ(Count(records, "reporting spam:"), 3) << records;
  const size_t third = records.find("Subject: third");
  const size_t fourth = records.find("Subject: fourth");
  const size_t first_record = records.find("Subject: first");
  // npos is the largest size_t, so with this check the two comparisons below also prove that third
  // and fourth were found.
  EXPECT_NE(first_record, std::string::npos) << records;
  EXPECT_LT(third, fourth) << records;
  EXPECT_LT(fourth, first_record) << records;
  EXPECT_EQ(records.find('\x1a'), std::string::npos);
}

TEST(HostileRun, PathsWithANulByteAreRuntimeError3) {
  struct Case {
    const char* name;
    std::string line;
    std::string report;
  };
  // Built by count, since a literal taken as a C string would end at the NUL and add nothing.
  const std::string nul(1, '\0');
  const Case cases[] = {
      {"output directory", "Put messages to postmaster in: out2" + nul,
       "Runtime error 3 creating out2^@/A: "},
      {"log file", "Log file: tolva.log" + nul + "x", "Runtime error 3 creating tolva.log^@x: "},
      {"spam-copy directory", "Spam copies in: spam" + nul + "/",
       "Runtime error 3 searching spam^@/: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    // The case's line comes last. Where it repeats a key set above it, the later value counts, as
    // the reports show.
    WriteScene(dir, {"Put messages to postmaster in: out", c.line});
    auto run = RunTolva(dir.path());
    // System calls read a path only up to its NUL, so without a check the log named tolva.log^@x
    // would be made as tolva.log.
    EXPECT_EQ(run.exit_code, 3) << run.err;
    EXPECT_EQ(run.err.rfind(c.report, 0), 0u) << run.err;
    // Nothing was made under a shortened name.
    EXPECT_EQ(ListDir(dir.path()), (Names{"TOLVA.CFG", "out", "spam"}));
    EXPECT_EQ(ListDir(dir / "out"), Names{});
  }
}

TEST(HostileRun, ConsoleThatGoesAwayIsRuntimeError101AndKeepsTheFiles) {
  {
    SCOPED_TRACE("the reader of standard output ends during the review");
    ScratchDir dir;
    WriteScene(dir, {"Put messages to postmaster in: out", "Log file: tolva.log", "Clean Copies"});
    LiveRun run(dir.path(), {"/M"});
    WaitAtFirstQuestion(run);
    run.Type("\n");
    ASSERT_TRUE(run.WaitFor("Another address? y/N\n")) << run.out();
    // Closing has to wait for the question to arrive and come before the answer to it, so that
    // what fails is the run's next write, after the first complaint.
    run.CloseOutput();
    run.Type("\n");
    EXPECT_EQ(run.Finish(), 101);
    EXPECT_EQ(run.err().rfind("Runtime error 101 writing standard output", 0), 0u) << run.err();
    EXPECT_EQ(ListDir(dir / "out"), Names{"A"});
    EXPECT_TRUE(ReadFile(dir / "out/A").ends_with("End Forwarded Message==============\r\n\r\n"));
    EXPECT_EQ(Count(ReadFile(dir / "tolva.log"), "reporting spam:"), 1);
    // Clean Copies deletes nothing when the run fails, not even copy 1, whose complaint is
    // complete.
    EXPECT_EQ(ListDir(dir / "spam"), (Names{"1", "2"}));
  }
  {
    SCOPED_TRACE("standard output closed");
    ScratchDir dir;
    WriteScene(dir, {"Put messages to postmaster in: out", "Log file: tolva.log"});
    // The shell takes the argument after the command text as $0, so the binary's path needs no
    // quoting of its own. The redirection closes descriptor 1, and exec puts the program in the
    // shell's place, so its exit code comes back directly.
    auto run = RunTolva(dir.path(), {.args = {"-c", "exec \"$0\" >&-", testsupport::TolvaBinary()},
                                     .program = "/bin/sh"});
    EXPECT_EQ(run.exit_code, 101);
    EXPECT_EQ(run.err.rfind("Runtime error 101 writing standard output", 0), 0u) << run.err;
    // There is no tolva.log: the closed output is noticed before the log is made. Otherwise the
    // log could be given the free descriptor 1 and receive console text.
    EXPECT_EQ(ListDir(dir.path()), (Names{"TOLVA.CFG", "out", "spam"}));
  }
}

TEST(HostileRun, LinkAtAComplaintNameIsReplacedLinkAsLogIsFollowed) {
  ScratchDir dir;
  WriteScene(dir, {"Put messages to postmaster in: out", "Log file: tolva.log"});
  WriteFile(dir / "outside.txt", "keep me\r\n");
  WriteFile(dir / "real.log", "old\r\n");
  // A relative link target is resolved from the link's own directory, so from out/ it takes ../ to
  // reach outside.txt.
  ASSERT_EQ(symlink("../outside.txt", (dir / "out/A").c_str()), 0);
  ASSERT_EQ(symlink("real.log", (dir / "tolva.log").c_str()), 0);
  auto run = RunTolva(dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(ReadFile(dir / "outside.txt"), "keep me\r\n");
  struct stat st;
  // lstat looks at the name itself; stat would follow a link and report a regular file even if the
  // link were still there.
  ASSERT_EQ(lstat((dir / "out/A").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadFile(dir / "out/A").rfind("To: postmaster@one.example.com\r\n", 0), 0u);
  ASSERT_EQ(lstat((dir / "tolva.log").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Count(ReadFile(dir / "real.log"), "reporting spam:"), 2);
}

TEST(HostileRun, CopyReplacedByAFifoDuringTheReviewIsRuntimeError5) {
  ScratchDir dir;
  WriteScene(dir, {"Put messages to postmaster in: out"});
  LiveRun run(dir.path(), {"/M"});
  WaitAtFirstQuestion(run);
  // Copy 2 is already on the run's list but not yet open. Opening a FIFO to read normally blocks
  // until a writer comes, and none does here, so its kind has to be found out without that wait.
  ASSERT_EQ(unlink((dir / "spam/2").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "spam/2").c_str(), 0644), 0);
  run.Type(kConfirm);
  EXPECT_EQ(run.Finish(), 5) << "a run that hangs is killed";
  EXPECT_EQ(run.err(), "Runtime error 5 opening spam/2: Not a regular file\n");
  EXPECT_EQ(ListDir(dir / "out"), Names{"A"});
}

// A copy vanishes while the review waits; its name holds a terminal's title
// sequence.
TEST(HostileRun, FailureReportShowsControlBytesInCaretForm) {
  ScratchDir dir;
  WriteScene(dir, {"Put messages to postmaster in: out"});
  // The name still begins with 2, so copy 1 is asked about first. Caret form adds 64 to the byte:
  // 27 becomes ^[ and 7 becomes ^G.
  const std::string name = "2\x1b]2;owned\x07";
  ASSERT_EQ(rename((dir / "spam/2").c_str(), (dir / ("spam/" + name)).c_str()), 0);
  LiveRun run(dir.path(), {"/M"});
  WaitAtFirstQuestion(run);
  ASSERT_EQ(unlink((dir / ("spam/" + name)).c_str()), 0);
  run.Type(kConfirm);
  EXPECT_EQ(run.Finish(), 2);
  EXPECT_EQ(run.err(), "Runtime error 2 opening spam/2^[]2;owned^G: No such file or directory\n");
}

// With an empty "Log file: " name the records go to standard output.
TEST(HostileRun, LogRecordsOnATerminalShowControlBytesInCaretForm) {
  ScratchDir dir;
  WriteScene(dir, {"Put messages to postmaster in: out", "Log file: "});
  WriteFile(dir / "spam/2", CrLf({"Path: two.example.com!joe", "Subject: \x1b]2;owned\x07 now",
                                  "From: Deals \x1b[2J<deals@example.com>", "", "Buy now."}));
  const std::string raw_from = "From: Deals \x1b[2J<deals@example.com>\r\n";
  {
    SCOPED_TRACE("terminal");
    testsupport::PtySession pty(dir.path(), {});
    EXPECT_EQ(pty.Finish(), 0) << pty.error();
    EXPECT_NE(pty.screen().find("          From: Deals ^[[2J<deals@example.com>"),
              std::string::npos)
        << pty.screen();
    EXPECT_NE(pty.screen().find("          Subject: ^[]2;owned^G now"), std::string::npos);
    // Finding the caret form is not enough: the raw sequences must also be absent from the whole
    // screen.
    EXPECT_EQ(pty.screen().find("\x1b]2"), std::string::npos);
    EXPECT_EQ(pty.screen().find("\x1b[2J"), std::string::npos);
  }
  {
    SCOPED_TRACE("pipe: the log's bytes unchanged");
    auto run = RunTolva(dir.path());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("          " + raw_from), std::string::npos) << run.out;
  }
}

// A forged site long enough that its address line would be cut: cut, it
// would name another host, so that copy gets no complaint.
TEST(HostileRun, SitesTooLongForAWholeAddressLineGetNoComplaint) {
  const std::string fits = std::string(232, 'f') + ".example";  // "To: postmaster@" and 240: 255
  for (bool use_mail : {false, true}) {
    SCOPED_TRACE(use_mail ? "Use Mail" : "To: lines");
    ScratchDir dir;
    WriteScene(dir, use_mail
                        ? std::vector<std::string>{"Put messages to postmaster in: out", "Use Mail"}
                        : std::vector<std::string>{"Put messages to postmaster in: out"});
    WriteFile(dir / "spam/1", Copy(fits, "first"));
    // One letter more makes a site of 241 and a line of 15 + 241 = 256 characters, one too many,
    // so this copy gets no complaint.
    WriteFile(dir / "spam/2", Copy("f" + fits, "second"));
    auto run = RunTolva(dir.path());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // With Use Mail the text before the site takes 16 characters, not 15, so even the site of 240
    // makes 256 and neither copy gets a complaint.
    if (use_mail) {
      EXPECT_EQ(ListDir(dir / "out"), Names{});  // "mail " is one character longer
    } else {
      ASSERT_EQ(ListDir(dir / "out"), Names{"A"});
      EXPECT_EQ(ReadFile(dir / "out/A").rfind("To: postmaster@" + fits + "\r\n", 0), 0u);
    }
  }
}

}  // namespace
