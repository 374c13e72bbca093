// Runs that meet a failing file, directory or console: the exit code and the
// report, and what the complaint files, the log and the spam copies hold
// afterwards. Every run here has "Clean Copies" set, so a copy that survives
// shows that the run stopped before it could delete anything.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "faults/file_size_limit.h"
#include "support/scratch.h"
#include "support/unprivileged.h"

namespace {

using testsupport::CrLf;
using testsupport::Exists;
using testsupport::ListDir;
using testsupport::MakeDir;
using testsupport::ReadFile;
using testsupport::RunResult;
using testsupport::RunTolva;
using testsupport::ScratchDir;
using testsupport::WriteFile;
using Names = std::vector<std::string>;

const std::string kLogLine = "Log file: tolva.log";

// Copy "1" gives the complaint A; copy "2" gives B (Path) and C (posting
// host), with a body of about 10 KB; copy "3" gives D.
void WriteScene(const ScratchDir& dir, const std::string& log_line) {
  MakeDir(dir / "out");
  MakeDir(dir / "spam");
  WriteFile(dir / "TOLVA.CFG",
            CrLf({"Spam copies in: spam", "Put messages to postmaster in: out", log_line,
                  "NNTP-Posting-Host", "Clean Copies", "Message subject: Spam from your site"}));
  WriteFile(dir / "spam/1", CrLf({"Path: one.example.com!joe", "Subject: first", "", "one"}));
  std::vector<std::string> second = {"Path: two.example.com!joe", "Subject: second",
                                     "NNTP-Posting-Host: dial.example.org", ""};
  for (int i = 0; i < 120; ++i) {
    second.push_back("line " + std::to_string(i) + std::string(75, '.'));
  }
  WriteFile(dir / "spam/2", CrLf(second));
  WriteFile(dir / "spam/3", CrLf({"Path: three.example.com!joe", "Subject: third", "", "three"}));
}

// What an undisturbed run leaves: the four complaint files and the log.
struct Reference {
  std::vector<std::pair<std::string, std::string>> files;
  std::string log;
  std::string Of(const std::string& name) const {
    for (const auto& [n, content] : files) {
      if (n == name) return content;
    }
    return "<no reference for " + name + ">";
  }
};

const Reference& TheReference() {
  static const Reference reference = [] {
    Reference r;
    ScratchDir dir;
    WriteScene(dir, kLogLine);
    RunResult run = RunTolva(dir.path());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(ListDir(dir / "out"), (Names{"A", "B", "C", "D"}));
    for (const std::string& name : ListDir(dir / "out")) {
      r.files.emplace_back(name, ReadFile(dir / ("out/" + name)));
    }
    r.log = ReadFile(dir / "tolva.log");
    return r;
  }();
  return reference;
}

bool IsRegular(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

enum class Runner { kPlain, kSizeLimit, kConsoleOnFullDisk };

struct Case {
  const char* name;
  std::string log_line;
  void (*arrange)(const ScratchDir&);
  bool refused_for_root;  // the refusal does not hold for root: run unprivileged
  Runner runner;
  int exit_code;
  std::string report;  // beginning of standard error; "" for none at all
  Names out;           // the output directory afterwards
  Names complete;      // of these, the files equal to the undisturbed run's
  int log_records;     // in tolva.log, a beginning of the undisturbed log; -1: no tolva.log
  bool needs_device_node = false;  // only where device nodes can be made
};

// The full device made at `path`: a complaint name that is a link is
// replaced, a device node is written to.
bool MakeFullDevice(const std::string& path) {
  return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
}

bool CanMakeDeviceNodes() {
  ScratchDir probe;
  return MakeFullDevice(probe / "full");
}

void Nothing(const ScratchDir&) {}

RunResult RunCase(const ScratchDir& dir, Runner runner, bool unprivileged) {
  switch (runner) {
    case Runner::kSizeLimit: {
      faulttest::FileSizeLimit limit(4096);
      return RunTolva(dir.path());
    }
    case Runner::kConsoleOnFullDisk:
      return RunTolva(dir.path(),
                      {.args = {"-c", "exec \"$0\" >/dev/full", testsupport::TolvaBinary()},
                       .program = "/bin/sh"});
    case Runner::kPlain:
      break;
  }
  if (unprivileged) testsupport::HandOverToUnprivileged(dir.path());
  return RunTolva(dir.path(), {.unprivileged = unprivileged});
}

void Check(const Case& c) {
  SCOPED_TRACE(c.name);
  const Reference& reference = TheReference();
  ScratchDir dir;
  WriteScene(dir, c.log_line);
  Names copies = ListDir(dir / "spam");
  c.arrange(dir);
  if (!Exists(dir / "spam")) copies.clear();
  RunResult run = RunCase(dir, c.runner, c.refused_for_root);
  // Put permissions back so that the results can be read (never through a link).
  chmod((dir / "spam").c_str(), 0755);
  chmod((dir / "out").c_str(), 0755);
  if (IsRegular(dir / "spam/2")) chmod((dir / "spam/2").c_str(), 0644);

  EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
  if (c.report.empty()) {
    EXPECT_EQ(run.err, "");
  } else {
    EXPECT_EQ(run.err.rfind(c.report, 0), 0u) << run.err;
    EXPECT_EQ(Count(run.err, "Runtime error"), 1) << run.err;
  }
  EXPECT_EQ(run.out.find("Thank you") != std::string::npos, c.exit_code == 0) << run.out;
  EXPECT_EQ(ListDir(dir / "spam"), copies) << "no copy is deleted";

  ASSERT_EQ(ListDir(dir / "out"), c.out);
  for (const std::string& name : c.out) {
    const std::string path = dir / ("out/" + name);
    if (!IsRegular(path)) continue;
    const std::string content = ReadFile(path);
    const std::string expected = reference.Of(name);
    if (std::find(c.complete.begin(), c.complete.end(), name) != c.complete.end()) {
      EXPECT_EQ(content, expected) << name;
    } else {
      // Written as far as the run came, nothing lost on the way.
      EXPECT_FALSE(content.empty()) << name;
      EXPECT_LT(content.size(), expected.size()) << name;
      EXPECT_EQ(expected.compare(0, content.size(), content), 0) << name;
    }
  }
  if (c.log_records < 0) {
    EXPECT_FALSE(Exists(dir / "tolva.log"));
  } else {
    const std::string log = ReadFile(dir / "tolva.log");
    EXPECT_EQ(reference.log.compare(0, log.size(), log), 0) << log;
    EXPECT_EQ(Count(log, "reporting spam:"), c.log_records) << log;
    EXPECT_TRUE(log.empty() || log.ends_with("\r\n")) << "whole records";
  }
}

const Case kCases[] = {
    // B is created (emptied) on a full disk; its failure comes when it is
    // finished, while C is still open: C keeps its head and body. The log
    // claims only A: the records of copy 2 describe files never finished.
    {"complaint file on a full disk",
     kLogLine,
     [](const ScratchDir& dir) { MakeFullDevice(dir / "out/B"); },
     false,
     Runner::kPlain,
     101,
     "Runtime error 101 writing out/B",
     {"A", "B", "C"},
     {"A"},
     1,
     true},
    // B and C grow past the limit; the log keeps the record of copy 1 only.
    {"complaint files past the file-size limit",
     kLogLine,
     Nothing,
     false,
     Runner::kSizeLimit,
     101,
     "Runtime error 101 writing out/B",
     {"A", "B", "C"},
     {"A"},
     1},
    // Records are gathered and written whole when the walk is over: the
    // first write fails then, after every complaint file was finished, and
    // the copies are not deleted.
    {"log on a full disk",
     "Log file: /dev/full",
     Nothing,
     false,
     Runner::kPlain,
     101,
     "Runtime error 101 writing /dev/full",
     {"A", "B", "C", "D"},
     {"A", "B", "C", "D"},
     -1},
    {"log in a missing directory",
     "Log file: gone/tolva.log",
     Nothing,
     false,
     Runner::kPlain,
     3,
     "Runtime error 3 creating gone/tolva.log",
     {},
     {},
     -1},
    // The console must work before the run changes any file.
    {"console on a full disk",
     kLogLine,
     Nothing,
     false,
     Runner::kConsoleOnFullDisk,
     101,
     "Runtime error 101 writing standard output",
     {},
     {},
     -1},
    {"output directory without write permission",
     kLogLine,
     [](const ScratchDir& dir) { chmod((dir / "out").c_str(), 0555); },
     true,
     Runner::kPlain,
     5,
     "Runtime error 5 creating out/A",
     {},
     {},
     0},
    {"spam copy without read permission",
     kLogLine,
     [](const ScratchDir& dir) { chmod((dir / "spam/2").c_str(), 0); },
     true,
     Runner::kPlain,
     5,
     "Runtime error 5 opening spam/2",
     {"A"},
     {"A"},
     1},
    // A spam-copy directory that cannot be searched yields no copies.
    {"spam-copy directory without permissions",
     kLogLine,
     [](const ScratchDir& dir) { chmod((dir / "spam").c_str(), 0); },
     true,
     Runner::kPlain,
     0,
     "",
     {},
     {},
     0},
    {"spam-copy directory missing",
     kLogLine,
     [](const ScratchDir& dir) { std::filesystem::remove_all(dir / "spam"); },
     false,
     Runner::kPlain,
     0,
     "",
     {},
     {},
     0},
};

TEST(RunFaults, FailuresStopTheRunAndKeepWhatWasWritten) {
  if (!Exists("/dev/full")) GTEST_SKIP() << "no full device on this host";
  const bool device_nodes = CanMakeDeviceNodes();
  for (const Case& c : kCases) {
    if (c.needs_device_node && !device_nodes) continue;
    if (!c.refused_for_root) Check(c);
  }
}

TEST(RunFaults, RefusedPermissionsStopTheRunOrYieldNoCopies) {
  for (const Case& c : kCases) {
    if (c.refused_for_root) Check(c);
  }
}

// A copy that opens but whose first read fails, for root as well: the
// memory file of the running program, unmapped at offset 0.
TEST(RunFaults, CopyThatCannotBeReadStopsTheRun) {
  if (!Exists("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem on this host";
  Check({"spam copy that cannot be read",
         kLogLine,
         [](const ScratchDir& dir) {
           std::filesystem::remove(dir / "spam/2");
           symlink("/proc/self/mem", (dir / "spam/2").c_str());
         },
         false,
         Runner::kPlain,
         100,
         "Runtime error 100 reading spam/2",
         {"A"},
         {"A"},
         1});
}

}  // namespace
