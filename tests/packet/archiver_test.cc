// Command templates and the start of the archiver without a shell.
#include "packet/archiver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/scratch.h"

namespace {

using packet::SplitCommand;
using testsupport::Exists;
using testsupport::ScratchDir;

TEST(Archiver, SplitCommandCutsAtTheFirstBlank) {
  struct Case {
    std::string command_template, program, arguments;
  };
  const Case cases[] = {
      {"arc x %f %d", "arc", "x %f %d"},
      {"zip  -j   %f", "zip", " -j   %f"},  // nothing is trimmed
      {"zip", "", "zip"},                   // no blank: the whole template is arguments
      {" zip -j %f", "", "zip -j %f"},
      {"zip ", "zip", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    packet::ArchiverCommand command = SplitCommand(util::ShortText(c.command_template));
    EXPECT_EQ(command.Program.view(), c.program) << c.command_template;
    EXPECT_EQ(command.Arguments.view(), c.arguments) << c.command_template;
  }
}

// The placeholders are replaced inside arguments split beforehand: a name
// with blanks, or a long one, stays one argument, whole.
TEST(Archiver, FillArgumentsReplacesTheFirstPlaceholdersInsideTheirArguments) {
  struct Case {
    std::string text, packet, directory;
    bool directory_option;
    std::vector<std::string> words;
    std::string shown;
  };
  const std::string long_dir = "/w/" + std::string(300, 'd');
  const Case cases[] = {
      {"x %f %d",
       "/r/reply.zip",
       "/w/00124494/",
       true,
       {"x", "/r/reply.zip", "-d", "/w/00124494/"},
       "x /r/reply.zip -d /w/00124494/"},
      {"-j -q %f %d/*",
       "reader/my packet.zip",
       "/my dir/W",
       false,
       {"-j", "-q", "reader/my packet.zip", "/my dir/W/*"},
       "-j -q reader/my packet.zip /my dir/W/*"},
      {"a %f %f", "P", "W", false, {"a", "P", "%f"}, "a P %f"},    // the first one only
      {"a %F %D", "P", "W", false, {"a", "%F", "%D"}, "a %F %D"},  // letter case counts
      {"%d  %f", "%d", "W", false, {"W", "%d"}, "W  %d"},          // not inside the name
      {"x%dy %f", "", "W", true, {"x-d", "Wy"}, "x-d Wy "},        // no empty argument
      {"  no  placeholder ", "P", "W", false, {"no", "placeholder"}, "  no  placeholder "},
      {"c %d", "P", long_dir, false, {"c", long_dir}, "c " + long_dir},  // never cut
  };
  for (const Case& c : cases) {
    packet::ArchiverArguments filled =
        packet::FillArguments(c.text, c.packet, c.directory, c.directory_option);
    std::vector<std::string> words;
    for (const platform::ProgramArgument& a : filled.List) words.push_back(a.text);
    EXPECT_EQ(words, c.words) << c.text;
    EXPECT_EQ(filled.Shown, c.shown) << c.text;
  }
}

// Only the template's own wildcards are live; the names replaced into an
// argument match themselves, blanks and "[" included.
TEST(Archiver, FilledArgumentsGlobTheTemplateOnly) {
  ScratchDir dir;
  const std::string work = dir / "my dir[1]";
  testsupport::MakeDir(work);
  testsupport::MakeDir(dir / "my dir1");
  testsupport::WriteFile(work + "/MAIL.MSG", "m");
  testsupport::WriteFile(work + "/REPLIES", "r");
  testsupport::WriteFile(dir / "my dir1/STRAY", "s");
  testsupport::MakeDir(dir / "copy");
  packet::ArchiverArguments filled =
      packet::FillArguments("%d/* " + dir / "copy", "unused", work, false);
  ASSERT_EQ(filled.List.size(), 2u);
  int status = -1;
  ASSERT_EQ(platform::RunProgram("cp", filled.List, status), 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(testsupport::ListDir(dir / "copy"), (std::vector<std::string>{"MAIL.MSG", "REPLIES"}));

  // Nothing matches: the argument is passed as written, without quoting.
  filled = packet::FillArguments("%d/*.none", "unused", work, false);
  ASSERT_EQ(filled.List.size(), 1u);
  ASSERT_EQ(platform::RunProgram("touch", filled.List, status), 0);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(Exists(work + "/*.none"));
}

TEST(Archiver, RunArchiverReportsTheStartAndTheStatus) {
  ScratchDir dir;
  testsupport::WriteFile(dir / "data-file", "not a program\n");
  chmod((dir / "data-file").c_str(), 0644);
  testsupport::MakeDir(dir / "a-directory");
  struct Case {
    std::string program, arguments;
    int started, status;
  };
  const Case cases[] = {
      {"true", "", 0, 0},
      {"false", "ignored words", 0, 1},
      {"no-such-archiver-program", "x", 2, 0},
      {"", "true", 2, 0},  // a template beginning with a blank
      {dir / "missing", "", 2, 0},
      {dir / "no-such-dir/prog", "", 3, 0},
      {dir / "data-file", "", 5, 0},
      {dir / "a-directory", "", 5, 0},
  };
  for (const Case& c : cases) {
    int status = -1;
    int started =
        packet::RunArchiver(util::ShortText(c.program), util::ShortText(c.arguments), status);
    EXPECT_EQ(started, c.started) << "'" << c.program << "'";
    EXPECT_EQ(status, c.status) << "'" << c.program << "'";
  }
}

TEST(Archiver, ArgumentsAreSplitAndExpandedWithoutAShell) {
  ScratchDir dir;
  testsupport::MakeDir(dir / "in");
  testsupport::MakeDir(dir / "copy");
  for (const char* name : {"one.txt", "two.txt", "three.dat", ".hidden.txt"}) {
    testsupport::WriteFile(dir / ("in/" + std::string(name)), name);
  }
  struct Case {
    std::string program, arguments;
    std::vector<std::string> made;  // paths below dir that must exist afterwards
  };
  const Case cases[] = {
      // Runs of blanks give no empty argument (touch "" would fail).
      {"touch", "  " + dir / "a" + "    " + dir / "b" + "  ", {"a", "b"}},
      {"cp", dir / "in/*.txt" + " " + dir / "copy", {"copy/one.txt", "copy/two.txt"}},
      // Nothing matches: kept as written, so touch makes these very names.
      {"touch", dir / "lit[x]" + " " + dir / "q?" + " " + dir / "star*", {"lit[x]", "q?", "star*"}},
      // Shell characters mean nothing.
      {"touch", dir / "semi;colon" + " " + dir / "$HOME", {"semi;colon", "$HOME"}},
  };
  for (const Case& c : cases) {
    int status = -1;
    ASSERT_EQ(packet::RunArchiver(util::ShortText(c.program), util::ShortText(c.arguments), status),
              0);
    EXPECT_EQ(status, 0) << c.arguments;
    for (const std::string& name : c.made) EXPECT_TRUE(Exists(dir / name)) << name;
  }
  EXPECT_EQ(testsupport::ListDir(dir / "copy"), (std::vector<std::string>{"one.txt", "two.txt"}));
}

}  // namespace
