// The run as a whole, seen from outside: console transcript on a pipe, exit
// codes, the output directory and the clean-up of the spam copies.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/run.h"
#include "support/scratch.h"
#include "support/transcript.h"

namespace {

using testsupport::CrLf;
using testsupport::Exists;
using testsupport::ListDir;
using testsupport::MakeDir;
using testsupport::ReadFile;
using testsupport::RunTolva;
using testsupport::ScratchDir;
using testsupport::Transcript;
using testsupport::WriteFile;
using Names = std::vector<std::string>;

// The clock of every run here reads 14:03:07.00: 14*65543 + 3*10920 + 7*182.
const std::string kClockDir = "000e8554";

// canonical resolves symbolic links and throws when the path does not exist, so call this only for
// directories already made. The run prints resolved paths, and the comparison must hold even if
// the scratch directory lies below a link.
std::string RealPath(const std::string& path) { return std::filesystem::canonical(path).string(); }

// The spam directory named in the settings is not there, and the run still ends with code 0 and
// counts no copy. The settings end in a bare LF here, while many tests below write CRLF; both must
// be read alike.
TEST(RunSequence, NoCopiesWritesTitleSettingsLineAndClosing) {
  ScratchDir dir;
  MakeDir(dir / "out");
  WriteFile(dir / "TOLVA.CFG", "Spam copies in: spam\nPut messages to postmaster in: out\n");
  auto run = RunTolva(dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, Transcript(0, 0));
  EXPECT_EQ(run.err, "");
}

// Five files are written and three count: ".hidden" is passed over, and "sub/d" is not reached
// because the walk stays in the spam directory itself. The copies have no Path line and lead to no
// complaint, hence Transcript(3, 0) and an empty out.
TEST(RunSequence, EveryOrdinaryFileIsACopyAndCounts) {
  ScratchDir dir;
  MakeDir(dir / "out");
  MakeDir(dir / "spam");
  MakeDir(dir / "spam/sub");
  WriteFile(dir / "TOLVA.CFG", "Spam copies in: spam\nPut messages to postmaster in: out\n");
  for (const char* name : {"a", "b", "c", ".hidden", "sub/d"}) {
    WriteFile(dir / ("spam/" + std::string(name)), "Subject: hi\r\n\r\nbody\r\n");
  }
  auto run = RunTolva(dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, Transcript(3, 0));
  EXPECT_TRUE(ListDir(dir / "out").empty());
}

// The title and the "Reading" line are expected on stdout although the run fails, so they must be
// written before the settings file is opened. Only the beginning of the error text is compared.
TEST(RunSequence, MissingSettingsFileIsRuntimeError2) {
  ScratchDir dir;
  auto run = RunTolva(dir.path());
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out, testsupport::kTitleBlock + "Reading TOLVA.CFG\n");
  EXPECT_EQ(run.err.rfind("Runtime error 2 opening TOLVA.CFG", 0), 0u) << run.err;
}

// The directory holds no TOLVA.CFG, which ends an ordinary run with code 2. Code 0 therefore shows
// that both options are answered without the settings, and the empty listing that nothing was
// written.
TEST(RunSequence, HelpAndVersionTouchNoFile) {
  ScratchDir dir;
  auto help = RunTolva(dir.path(), {.args = {"--help"}});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("tolva(1)"), std::string::npos);
  auto version = RunTolva(dir.path(), {.args = {"--version"}});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "Version Alpha 0.20 December 10, 1996\n");
  EXPECT_TRUE(ListDir(dir.path()).empty());
}

TEST(RunSequence, ProgramNamedTolvaReadsItsOwnSettings) {
  ScratchDir dir;
  MakeDir(dir / "bin");
  // The file name TOLVA.EXE is what sends the run to its own directory for the settings. The
  // current directory stays one level above, so the two candidate places for TOLVA.CFG differ.
  const std::string program = dir / "bin/TOLVA.EXE";
  std::filesystem::copy_file(testsupport::TolvaBinary(), program);
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  // Packet output without an output directory: the run makes its own below
  // the program's directory. No complaint is made, so no packet is built.
  WriteFile(dir / "bin/TOLVA.CFG", "SOUPER Packet\r\nSpam copies in: spam\r\n");
  WriteFile(dir / "TOLVA.CFG", "this one is not read\r\n");
  auto run = RunTolva(dir.path(), {.program = program});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::string bin = RealPath(dir / "bin");
  // Put together by hand instead of with Transcript, because the "Reading" line names the settings
  // file by its full resolved path here.
  EXPECT_EQ(run.out, testsupport::kTitleBlock + "Reading " + bin + "/TOLVA.CFG\n" + "\n\n" +
                         testsupport::kClosingLines);
  EXPECT_EQ(ListDir(dir / "bin"), (Names{kClockDir, "TOLVA.CFG", "TOLVA.EXE"}));
  EXPECT_TRUE(std::filesystem::is_directory(dir / ("bin/" + kClockDir)));
}

// Only the program file's own name counts: a directory named like "TOLVA.d"
// above the program or the current directory moved the settings file and
// the program's directory up to it.
TEST(RunSequence, DirectoryNamedLikeTheProgramIsNotTheProgram) {
  struct Case {
    std::string program;       // below the scratch directory
    std::string current;       // the run's current directory, below it
    std::string settings_dir;  // where TOLVA.CFG is read and the output directory made
  };
  // In the first two rows the program file is "tolva", so the current directory decides, whatever
  // the directories above are called. In the third it is "TOLVA.EXE", so its own directory
  // decides, although the current one lies below "TOLVA.x".
  const Case cases[] = {
      {"TOLVA.d/bin/tolva", "work", "work"},
      {"bin/tolva", "TOLVA.d/work", "TOLVA.d/work"},
      {"TOLVA.d/bin/TOLVA.EXE", "TOLVA.x/work", "TOLVA.d/bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " in " + c.current);
    ScratchDir dir;
    std::filesystem::create_directories(std::filesystem::path(dir / c.program).parent_path());
    std::filesystem::create_directories(dir / c.current);
    std::filesystem::copy_file(testsupport::TolvaBinary(), dir / c.program);
    std::filesystem::permissions(dir / c.program, std::filesystem::perms::owner_all);
    // A settings file at every place the run might look; only one is right.
    for (const std::string& place :
         {std::string(), std::string("TOLVA.d/"), c.current + "/", c.settings_dir + "/"}) {
      // The decoys go in first, one of them into settings_dir, where the real file then replaces
      // it; in the other order the real settings would be lost. A place listed twice, such as
      // "work/" in the first row, is simply written again.
      WriteFile(dir / (place + "TOLVA.CFG"), "this one is not read\r\n");
    }
    WriteFile(dir / (c.settings_dir + "/TOLVA.CFG"), "SOUPER Packet\r\nSpam copies in: spam\r\n");
    auto run = RunTolva(dir / c.current, {.program = dir / c.program});
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    // The place of the made directory tells which settings directory the run chose.
    EXPECT_TRUE(std::filesystem::is_directory(dir / (c.settings_dir + "/" + kClockDir)));
  }
}

TEST(RunSequence, DefaultOutputDirectoryIsMadeInTheProgramDirectory) {
  ScratchDir dir;
  MakeDir(dir / "spam");
  // "SOUPER Packet" comes with a packet step that needs more set-up; without a
  // complaint it does not run, so the made directory stays, empty.
  WriteFile(dir / "TOLVA.CFG", "SOUPER Packet\r\nSpam copies in: spam\r\n");
  // This copy counts as an article, but its site "gateway" gives no complaint, so the expected
  // counts are 1 and 0.
  WriteFile(dir / "spam/copy", "Path: gateway!joe\r\n\r\nbody\r\n");
  auto run = RunTolva(dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, Transcript(1, 0));
  EXPECT_EQ(ListDir(dir.path()), (Names{kClockDir, "TOLVA.CFG", "spam"}));
  EXPECT_TRUE(ListDir(dir / kClockDir).empty());
}

TEST(RunSequence, OutputDirectoryThatCannotBeMadeEndsTheRun) {
  ScratchDir dir;
  MakeDir(dir / "spam");
  WriteFile(dir / "TOLVA.CFG", "SOUPER Packet\r\nSpam copies in: spam\r\nClean Copies\r\n");
  WriteFile(dir / "spam/copy", "Path: relay.example.net!joe\r\n\r\nbody\r\n");
  // The fixed clock makes the directory name known beforehand, so an ordinary file can occupy it
  // and make the creation fail.
  WriteFile(dir / kClockDir, "a file in the way\r\n");
  auto run = RunTolva(dir.path());
  EXPECT_EQ(run.exit_code, 6);
  EXPECT_EQ(run.out, testsupport::kTitleBlock + "Reading TOLVA.CFG\n" +
                         "Cannot make a directory for the outgoing mail messages in " +
                         RealPath(dir.path()) + "/.\n");
  EXPECT_EQ(run.err, "");
  // The copy names a usable site and Clean Copies is set, yet it must survive: a run that could
  // not write its complaints may not delete their source.
  EXPECT_TRUE(Exists(dir / "spam/copy"));
}

TEST(RunSequence, CleanCopiesDeletesTheCopies) {
  ScratchDir dir;
  MakeDir(dir / "out");
  MakeDir(dir / "spam");
  MakeDir(dir / "spam/keep");
  WriteFile(dir / "TOLVA.CFG",
            "Spam copies in: spam\r\nPut messages to postmaster in: out\r\nClean Copies\r\n");
  WriteFile(dir / "spam/one", "Path: relay.example.net!joe\r\n\r\nbody\r\n");
  // A copy that yields no complaint is deleted as well. Two copies and one complaint give
  // Transcript(2, 1) and the single file A, while the subdirectory and its content stay.
  WriteFile(dir / "spam/two", "Subject: no site\r\n\r\nbody\r\n");
  WriteFile(dir / "spam/keep/inner", "x");
  auto run = RunTolva(dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, Transcript(2, 1));
  EXPECT_EQ(ListDir(dir / "spam"), Names{"keep"});
  EXPECT_EQ(ListDir(dir / "spam/keep"), Names{"inner"});
  EXPECT_EQ(ListDir(dir / "out"), Names{"A"});
}

TEST(RunSequence, CleanCopiesWithoutSpamDirectoryDeletesNothing) {
  ScratchDir dir;
  MakeDir(dir / "out");
  // Kept in a variable so that the file can be compared with it after the run. With no spam
  // directory set, TOLVA.CFG itself is among the copies, and cleaning would delete the user's
  // settings.
  const std::string settings = "Put messages to postmaster in: out\r\nClean Copies\r\n";
  WriteFile(dir / "TOLVA.CFG", settings);
  WriteFile(dir / "BADNAME", "relay.example.net\r\n");
  // The walk searches the current directory: both files there count as copies.
  auto run = RunTolva(dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // Refusing to clean is no error: the counts come first, then the explanation, and the exit code
  // stays 0.
  EXPECT_EQ(run.out,
            testsupport::kTitleBlock + "Reading TOLVA.CFG\n" +
                "2 spam articles reported.\n0 email messages created.\n" +
                "Clean Copies needs a \"Spam copies in: \" line; no spam copy was deleted.\n" +
                "\n\n" + testsupport::kClosingLines);
  EXPECT_EQ(ListDir(dir.path()), (Names{"BADNAME", "TOLVA.CFG", "out"}));
  EXPECT_EQ(ReadFile(dir / "TOLVA.CFG"), settings);
}

TEST(RunSequence, SecondRunNamesItsFilesFromAAgain) {
  ScratchDir dir;
  MakeDir(dir / "out");
  MakeDir(dir / "spam");
  WriteFile(dir / "TOLVA.CFG", "Spam copies in: spam\r\nPut messages to postmaster in: out\r\n");
  WriteFile(dir / "spam/1", "Path: one.example.com!joe\r\n\r\n");
  WriteFile(dir / "spam/2", "Path: two.example.com!joe\r\n\r\n");
  ASSERT_EQ(RunTolva(dir.path()).exit_code, 0);
  std::filesystem::remove(dir / "spam/1");
  ASSERT_EQ(RunTolva(dir.path()).exit_code, 0);
  // The first run writes A for site one and B for site two. With spam/1 gone, the second run has
  // only site two and writes it over A, while B remains from the first run. Both files therefore
  // name two.example.com.
  EXPECT_EQ(ListDir(dir / "out"), (Names{"A", "B"}));
  // Thirty characters are exactly the expected text: 4 for "To: ", 11 for "postmaster@" and 15 for
  // the site.
  EXPECT_EQ(ReadFile(dir / "out/A").substr(0, 30), "To: postmaster@two.example.com");
  EXPECT_EQ(ReadFile(dir / "out/B").substr(0, 30), "To: postmaster@two.example.com");
}

// Calls the parser directly, without starting the program. A slash followed at once by m or M
// switches it on and the rest is ignored, so "/Mx" counts, while "//M" fails at its second
// character and "" and "/" have too few.
TEST(RunSequence, FirstArgumentSwitchesTheReview) {
  struct Case {
    const char* argument;
    bool interactive;
  } cases[] = {
      {"/M", true},  {"/m", true}, {"/mail", true}, {"/Mx", true}, {"M", false},
      {"-M", false}, {"/", false}, {"/x", false},   {"", false},   {"//M", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::ReadCommandLine(util::ShortText(c.argument)), c.interactive) << c.argument;
  }
}

}  // namespace
