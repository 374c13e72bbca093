// "tolva --config FILE": every mode that reads settings reads FILE in place
// of TOLVA.CFG, with relative paths from the current directory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scratch.h"
#include "support/transcript.h"

namespace {

using testsupport::ListDir;
using testsupport::MakeDir;
using testsupport::RunTolva;
using testsupport::ScratchDir;
using testsupport::WriteFile;
using Names = std::vector<std::string>;

// Runs the program itself in a fresh scratch directory for each case and judges from what it
// printed and wrote which settings file it obeyed. Prepare lays out two rival settings files that
// send complaints to different directories, so a complaint in out/ proves the named file was read
// and one in wrong/ proves TOLVA.CFG was. One test goes through the modes with a file that exists,
// the other through names that are missing, empty, too long or cannot be opened.
const std::string kCopy =
    "Path: news.example.org!relay.example.net!spammer\r\nSubject: x\r\n\r\nbody\r\n";

// A directory whose TOLVA.CFG writes to wrong/, and a settings file in
// conf/ whose relative paths name spam/ and out/ of the current directory.
void Prepare(const ScratchDir& dir) {
  for (const char* sub : {"spam", "out", "wrong", "conf"}) MakeDir(dir / sub);
  WriteFile(dir / "spam/a", kCopy);
  // This file is valid in itself, so a run that fell back to it would not fail but would leave its
  // complaint in wrong/, where the tests look.
  WriteFile(dir / "TOLVA.CFG", "Spam copies in: spam\r\nPut messages to postmaster in: wrong\r\n");
  // The lower-case "mail origin" is on purpose: it earns the "Setting ignored" line, which
  // TOLVA.CFG could not cause, and as it is ignored --explain still reports that there is no "Mail
  // origin" line.
  WriteFile(dir / "conf/pat.cfg",
            "Spam copies in: spam\r\nPut messages to postmaster in: out\r\nmail origin\r\n");
}

TEST(ConfigOption, TheNamedFileIsReadInEveryMode) {
  const std::string told = "Setting ignored: mail origin (did you mean \"Mail origin\"?)\n";
  const std::string run_transcript =
      told + testsupport::kTitleBlock +
      "Reading conf/pat.cfg\n1 spam articles reported.\n"
      "1 email messages created.\n\n\nThank you for using a Tarnwick product.\n";
  // An empty out leaves the transcript uncompared. The case with two --config options expects the
  // last one to win, and --explain expects no complaint at all.
  struct Case {
    std::vector<std::string> args;
    std::string out;
    Names made;  // in out/
  } cases[] = {
      {{"--config", "conf/pat.cfg"}, run_transcript, {"A"}},
      {{"--config", "conf/pat.cfg", "/M"}, "", {"A"}},
      {{"/m", "--config", "conf/pat.cfg"}, "", {"A"}},
      {{"--config", "TOLVA.CFG", "--config", "conf/pat.cfg"}, run_transcript, {"A"}},
      {{"--config", "conf/pat.cfg", "--explain", "spam/a"},
       told + "Reading conf/pat.cfg\n"
              "Received: none\n"
              "Path: relay.example.net -> postmaster@relay.example.net (postmaster@ the site)\n"
              "Sender: none in the headers\n"
              "PostingHost: none in the headers\n"
              "MessageId: none in the headers\n"
              "Origin: not looked for (no \"Mail origin\" line)\n"
              "Sites: not chosen (no \"Advertised sites\" line)\n",
       {}},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& arg : c.args) joined += arg + " ";
    SCOPED_TRACE(joined);
    ScratchDir dir;
    Prepare(dir);
    // The input holds nothing but empty lines, so the /M cases reach their complaint without a
    // typed "y".
    auto run = RunTolva(dir.path(), {.args = c.args, .input = "\n\n\n\n"});
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    if (!c.out.empty()) {
      EXPECT_EQ(run.out, c.out);
    }
    // This also covers the cases whose transcript is not compared in full.
    EXPECT_NE(run.out.find("Reading conf/pat.cfg\n"), std::string::npos) << run.out;
    EXPECT_EQ(ListDir(dir / "out"), c.made);
    EXPECT_TRUE(ListDir(dir / "wrong").empty()) << "TOLVA.CFG is not read";
  }
}

TEST(ConfigOption, AMissingOrUnnamedFileEndsTheRunBeforeAnyFile) {
  // Exit code 2 goes with a settings file that cannot be opened, 1 with a faulty command line. The
  // name of 256 characters is one over the limit of 255.
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string out_start;
    std::string err_start;
  } cases[] = {
      // The settings error of a missing TOLVA.CFG, for the named file.
      {{"--config", "conf/none.cfg"},
       2,
       testsupport::kTitleBlock + "Reading conf/none.cfg\n",
       "Runtime error 2 opening conf/none.cfg"},
      {{"--config", "conf/none.cfg", "--explain", "spam/a"},
       2,
       "Reading conf/none.cfg\n",
       "Runtime error 2 opening conf/none.cfg"},
      {{"--config"}, 1, "usage: tolva --config FILE", ""},
      {{"/M", "--config"}, 1, "usage: tolva --config FILE", ""},
      {{"--config", ""}, 1, "usage: tolva --config FILE", ""},
      {{"--config", std::string(256, 'c')},
       1,
       "tolva --config: the settings file name is longer than 255 characters.\n",
       ""},
  };
  for (const Case& c : cases) {
    // A lone "--config" has no second argument to show, and the cut to 20 characters keeps the
    // overlong name out of the trace.
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1].substr(0, 20) : c.args[0]);
    ScratchDir dir;
    Prepare(dir);
    auto run = RunTolva(dir.path(), {.args = c.args});
    EXPECT_EQ(run.exit_code, c.exit_code) << run.out << run.err;
    // Only the start is compared: "usage: tolva --config FILE" checks 26 characters and leaves the
    // rest free. Shorter output still fails, and an empty err_start accepts any error text.
    EXPECT_EQ(run.out.substr(0, c.out_start.size()), c.out_start) << run.out;
    EXPECT_EQ(run.err.substr(0, c.err_start.size()), c.err_start) << run.err;
    EXPECT_TRUE(ListDir(dir / "out").empty());
    EXPECT_TRUE(ListDir(dir / "wrong").empty());
    // The listing has to equal what Prepare made, so a log, a cache or any other new file fails
    // the case too.
    EXPECT_EQ(ListDir(dir.path()), (Names{"TOLVA.CFG", "conf", "out", "spam", "wrong"}));
  }
}

}  // namespace
