// Command templates and the start of the archiver without a shell.
#include "packet/archiver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/scratch.h"

namespace {

using packet::SplitCommand;
using packet::SubstitutePlaceholder;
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

TEST(Archiver, SubstitutePlaceholderReplacesTheFirstOccurrenceOnly) {
  struct Case {
    std::string placeholder, value, text, expected;
  };
  const std::string long_text = std::string(250, 'a') + "%f";
  const Case cases[] = {
      {"%f", "/r/reply.zip", "x %f %d", "x /r/reply.zip %d"},
      {"%f", "P", "a %f %f", "a P %f"},
      {"%d", "-d /w/00124494/", "x P %d", "x P -d /w/00124494/"},
      {"%f", "P", "a %F %D", "a %F %D"},  // letter case counts
      {"%d", "W", "no placeholder", "no placeholder"},
      {"%f", "", "%f", ""},
      {"%f", "0123456789", long_text, std::string(250, 'a') + "01234"},  // cut at 255
  };
  for (const Case& c : cases) {
    util::ShortText result = SubstitutePlaceholder(
        util::ShortText(c.placeholder), util::ShortText(c.value), util::ShortText(c.text));
    EXPECT_EQ(result.view(), c.expected) << c.text;
  }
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
