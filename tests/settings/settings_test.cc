// The settings file: keys, values, switches, the message-line block and the
// two ways it ends the run.
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace {

using testsupport::RunTolva;
using testsupport::ScratchDir;
using testsupport::WriteFile;

// Switches become text so that a table row can name any field and give its value as a string.
std::string Flag(bool on) { return on ? "on" : "off"; }

// One field of the record as text; "MessageLines" joins the entries in use
// with "|", "MessageLine N" is entry N whether in use or not.
std::string Field(const settings::Settings& s, const std::string& name) {
  if (name == "SpamCopyDir") return std::string(s.SpamCopyDir.view());
  if (name == "OutputDir") return std::string(s.OutputDir.view());
  if (name == "OutputDirGiven") return Flag(s.OutputDirGiven);
  if (name == "ReaderConfigDir") return std::string(s.ReaderConfigDir.view());
  if (name == "LogFileName") return std::string(s.LogFileName.view());
  if (name == "LogEnabled") return Flag(s.LogEnabled);
  if (name == "Signature1") return std::string(s.Signature1.view());
  if (name == "Signature2") return std::string(s.Signature2.view());
  if (name == "MessageSubject") return std::string(s.MessageSubject.view());
  if (name == "MessageLineCount") return std::to_string(s.MessageLineCount);
  if (name == "CleanCopies") return Flag(s.CleanCopies);
  if (name == "UseMail") return Flag(s.UseMail);
  if (name == "UsePostingHost") return Flag(s.UsePostingHost);
  if (name == "SouperPacket") return Flag(s.SouperPacket);
  if (name == "MessageLines") {
    std::string joined;
    // The count is signed and may be -1, which "Message lines: -1" stores; the loop then runs zero
    // times and the result is "".
    for (int i = 0; i < s.MessageLineCount; ++i) {
      // The separator goes before each entry but the first, so empty entries stay visible: three
      // of them give "||", and an empty one before "Text" gives "|Text".
      if (i > 0) joined += '|';
      joined += s.MessageLines[i].view();
    }
    return joined;
  }
  // The blank in the prefix keeps "MessageLines" and "MessageLineCount" out. The number starts at
  // position 12 and counts from 1: "MessageLine 31" reads index 30.
  if (name.rfind("MessageLine ", 0) == 0) {
    return std::string(s.MessageLines[std::stoi(name.substr(12)) - 1].view());
  }
  // A misspelt field name in a table gives a text that no row expects, so the row fails and shows
  // the name.
  return "<no field " + name + ">";
}

// One settings file and what must come of it. Fields that a row doesn't list are not compared, and
// rows with a code other than 0 list none.
struct SettingsCase {
  const char* name;
  std::string file;
  int code;  // what ParseSettingsFile returns: 0, or the exit code 1 or 6
  std::vector<std::pair<std::string, std::string>> fields;
};

// Without an output directory or "SOUPER Packet" the parser returns 6, so rows about other keys
// start from this line or add it.
const std::string kOut = "Put messages to postmaster in: out\r\n";

TEST(Settings, Table) {
  // Long enough to pass the 255-character line limit, which counts the key too: "Message subject:
  // " has 17 characters and leaves 238, "Signature1: " has 12 and leaves 243.
  const std::string x300(300, 'x');
  // 64 is the largest count accepted. The row checks the first and last entries, and the row after
  // it shows that 65 is refused with code 1.
  std::string sixty_four = "Message lines: 64\r\n";
  for (int i = 1; i <= 64; ++i) sixty_four += "line " + std::to_string(i) + "\r\n";
  // Some results depend on other lines. The subject is stored behind "Subject: " unless "Use Mail"
  // is on, even when that switch comes after the subject line. Keys with a value include the blank
  // after the colon, so "Signature2:Jo" sets nothing, while switches match by their beginning
  // alone. A comment or an empty line inside a message block differ: the comment is not counted,
  // the empty line fills an entry.
  const SettingsCase cases[] = {
      {"defaults",
       kOut,
       0,
       {{"SpamCopyDir", ""},
        {"OutputDir", "out/"},
        {"OutputDirGiven", "on"},
        {"ReaderConfigDir", ""},
        {"LogEnabled", "off"},
        {"MessageSubject", "Subject: "},
        {"MessageLineCount", "0"},
        {"CleanCopies", "off"},
        {"UseMail", "off"},
        {"UsePostingHost", "off"},
        {"SouperPacket", "off"}}},
      {"directories end with one slash",
       "Spam copies in: spam\r\nPut messages to postmaster in: out/\r\nYarn Config in: \r\n",
       0,
       {{"SpamCopyDir", "spam/"}, {"OutputDir", "out/"}, {"ReaderConfigDir", "/"}}},
      {"values keep their blanks",
       kOut +
           "Log file:  my log \r\nSignature1: Jo \r\nSignature2:Jo\r\nMessage subject:  Spam \r\n",
       0,
       {{"LogFileName", " my log "},
        {"LogEnabled", "on"},
        {"Signature1", "Jo "},
        {"Signature2", ""},
        {"MessageSubject", "Subject:  Spam "}}},
      {"empty log name still enables the log",
       kOut + "Log file: \r\n",
       0,
       {{"LogFileName", ""}, {"LogEnabled", "on"}}},
      {"keys need exact case and no blank in front",
       kOut + "spam copies in: a\r\n Spam copies in: b\r\nuse mail\r\nUSE MAIL\r\n Use Mail\r\n",
       0,
       {{"SpamCopyDir", ""}, {"UseMail", "off"}}},
      {"comments are skipped",
       kOut + "#Use Mail\r\n#Spam copies in: c\r\n",
       0,
       {{"SpamCopyDir", ""}, {"UseMail", "off"}}},
      {"the last occurrence wins",
       "Spam copies in: one\r\n" + kOut +
           "Spam copies in: two\r\nMessage subject: A\r\n"
           "Message subject: B\r\nPut messages to postmaster in: final\r\n",
       0,
       {{"SpamCopyDir", "two/"}, {"OutputDir", "final/"}, {"MessageSubject", "Subject: B"}}},
      {"switches ignore what follows them",
       kOut +
           "Use Mail = no\r\nClean Copies please\r\nNNTP-Posting-Hostx\r\nSOUPER Packet: off\r\n",
       0,
       {{"UseMail", "on"},
        {"CleanCopies", "on"},
        {"UsePostingHost", "on"},
        {"SouperPacket", "on"},
        {"MessageSubject", ""}}},
      {"Use Mail keeps the bare subject",
       kOut + "Message subject: Spam\r\nUse Mail\r\n",
       0,
       {{"MessageSubject", "Spam"}}},
      {"block with a comment and an empty line",
       kOut + "Message lines: 2\r\n# not counted\r\n\r\nText\r\nUse Mail\r\n",
       0,
       {{"MessageLineCount", "2"}, {"MessageLines", "|Text"}, {"UseMail", "on"}}},
      {"block lines are never keys",
       kOut + "Message lines: 3\r\nUse Mail\r\nNNTP-Posting-Host\r\nSOUPER Packet\r\n",
       0,
       {{"MessageLines", "Use Mail|NNTP-Posting-Host|SOUPER Packet"},
        {"UseMail", "off"},
        {"UsePostingHost", "off"},
        {"SouperPacket", "off"}}},
      {"block cut short by the end",
       kOut + "Message lines: 3",
       0,
       {{"MessageLineCount", "3"}, {"MessageLines", "||"}}},
      {"count 0 reads no line",
       kOut + "Message lines: 0\r\nUse Mail\r\n",
       0,
       {{"MessageLineCount", "0"}, {"UseMail", "on"}}},
      {"count -1 reads no line",
       kOut + "Message lines: -1\r\nUse Mail\r\n",
       0,
       {{"MessageLineCount", "-1"}, {"UseMail", "on"}}},
      {"$FFFFFFFF is -1",
       kOut + "Message lines: $FFFFFFFF\r\nUse Mail\r\n",
       0,
       {{"MessageLineCount", "-1"}, {"UseMail", "on"}}},
      {"hexadecimal count",
       kOut + "Message lines: $1f\r\n",
       0,
       {{"MessageLineCount", "31"}, {"MessageLine 31", ""}}},
      {"a later block refills from entry 1",
       kOut + "Message lines: 3\r\na\r\nb\r\nc\r\nMessage lines: 1\r\nz\r\n",
       0,
       {{"MessageLines", "z"}, {"MessageLine 2", "b"}, {"MessageLine 3", "c"}}},
      {"64 lines fit",
       kOut + sixty_four,
       0,
       {{"MessageLineCount", "64"}, {"MessageLine 1", "line 1"}, {"MessageLine 64", "line 64"}}},
      {"65 lines are refused", kOut + "Message lines: 65\r\n", 1, {}},
      {"count with a trailing blank", kOut + "Message lines: 2 \r\na\r\nb\r\n", 1, {}},
      {"count missing", kOut + "Message lines: \r\n", 1, {}},
      {"a bad count stops before the output-directory check", "Message lines: two\r\n", 1, {}},
      {"no output directory", "Spam copies in: spam\r\n", 6, {}},
      {"packet output needs no directory",
       "SOUPER Packet\r\n",
       0,
       {{"OutputDir", ""}, {"OutputDirGiven", "off"}}},
      {"an empty output directory is the root",
       "Put messages to postmaster in: \r\n",
       0,
       {{"OutputDir", "/"}, {"OutputDirGiven", "on"}}},
      {"LF-only file",
       "Put messages to postmaster in: out\nMessage subject: hi\n",
       0,
       {{"OutputDir", "out/"}, {"MessageSubject", "Subject: hi"}}},
      {"long lines are cut at 255",
       kOut + "Message subject: " + x300 + "\r\nSignature1: " + x300 + "\r\n",
       0,
       {{"MessageSubject", "Subject: " + std::string(238, 'x')},
        {"Signature1", std::string(243, 'x')}}},
  };
  // One directory serves all rows, with TOLVA.CFG written anew for each; the parser is called
  // directly, so no run leaves files here.
  ScratchDir dir;
  for (const SettingsCase& c : cases) {
    WriteFile(dir / "TOLVA.CFG", c.file);
    // Rows that expect "off" or "" rely on the defaults, so the record must not carry values over
    // from the row before.
    settings::Settings s;
    settings::SettingProblem problem;
    // A wrong code ends the whole test, as the fields of a record from a failed parse would say
    // nothing useful.
    ASSERT_EQ(settings::ParseSettingsFile((dir / "TOLVA.CFG").c_str(), s, problem), c.code)
        << c.name;
    for (const auto& [field, value] : c.fields) {
      EXPECT_EQ(Field(s, field), value) << c.name << ": " << field;
    }
  }
}

// The accepted form is leading blanks, at most one sign, then decimal digits or "$" with
// hexadecimal digits of either case. A blank between sign and digits, a tab in front or anything
// after the digits is refused.
TEST(Settings, LineCountForms) {
  struct Case {
    const char* text;
    bool ok;
    // Compared only when ok is true; the 0 in refused rows is a filler.
    int32_t count;
  } cases[] = {
      {"0", true, 0},
      {"2", true, 2},
      {"  +7", true, 7},
      {"-1", true, -1},
      {"$1F", true, 31},
      {"$1f", true, 31},
      {"-$1", true, -1},
      {"+$10", true, 16},
      {"$0000000001", true, 1},
      {"2147483647", true, INT32_MAX},
      {"-2147483648", true, INT32_MIN},
      {"$FFFFFFFF", true, -1},
      {"$80000000", true, INT32_MIN},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"99999999999999999999999", false, 0},
      {"$100000000", false, 0},
      {"2 ", false, 0},
      {"", false, 0},
      {" ", false, 0},
      {"+", false, 0},
      {"$", false, 0},
      {"- 2", false, 0},
      {"\t2", false, 0},
      {"2x", false, 0},
      {"0x10", false, 0},
      {"$G", false, 0},
      {"$-1", false, 0},
  };
  // Hexadecimal may use all 32 bits, which are then read as a signed number: "$80000000" gives
  // INT32_MIN and "$FFFFFFFF" gives -1. Decimal must fit the signed range, so 2147483648, the same
  // value as "$80000000", is refused. "$100000000" needs a 33rd bit and is refused as well.
  for (const Case& c : cases) {
    // No row expects 12345, so a call that returns true without storing a count is caught.
    int32_t count = 12345;
    EXPECT_EQ(settings::ParseLineCount(c.text, count), c.ok) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_EQ(count, c.count) << '"' << c.text << '"';
    }
  }
}

// The same refusals seen from outside: the code that the parser returns becomes the exit code of
// the program, with one closing line for each kind. "Message lines: x" has no output directory
// either, but the bad count is met first and gives 1, not 6.
TEST(Settings, ExitCodesOfTheRun) {
  struct Case {
    std::string file;
    int exit_code;
    std::string last_line;
  } cases[] = {
      {kOut + "Message lines: 2 \r\n", 1, "Error in config file."},
      {kOut + "Message lines: \r\n", 1, "Error in config file."},
      {kOut + "Message lines: 65\r\n", 1, "Error in config file."},
      {"Message lines: x\r\n", 1, "Error in config file."},
      {"Spam copies in: spam\r\nuse mail\r\n", 6,
       "Need directory to put outgoing mail messages in."},
  };
  for (const Case& c : cases) {
    // A new directory for each run, so that the listing at the end shows what this run alone left
    // behind.
    ScratchDir dir;
    WriteFile(dir / "TOLVA.CFG", c.file);
    auto run = RunTolva(dir.path());
    EXPECT_EQ(run.exit_code, c.exit_code) << c.file;
    // Joining both lines checks that nothing is printed between them and, being the end of the
    // output, nothing after.
    const std::string tail = "Reading TOLVA.CFG\n" + c.last_line + "\n";
    EXPECT_TRUE(run.out.ends_with(tail)) << run.out;
    // The message belongs on standard output; standard error stays empty in these endings.
    EXPECT_EQ(run.err, "");
    // The settings file must be alone: the last row names "spam" for copies, and that directory
    // must not have been made by a run that ends here.
    EXPECT_EQ(testsupport::ListDir(dir.path()), std::vector<std::string>{"TOLVA.CFG"});
  }
}

}  // namespace
