// The address review (/M) with scripted input on a pipe: whole console
// transcripts and the complaint files that result.
#include <gtest/gtest.h>

#include "support/scratch.h"
#include "support/transcript.h"

namespace {

using testsupport::ReadFile;
using testsupport::RunTolva;
using testsupport::ScratchDir;
using testsupport::WriteFile;

const std::string kTitle = testsupport::kTitleBlock + "Reading TOLVA.CFG\n";

// Every site the scan finds differs, so without the review there are four
// complaints. The From line holds ESC and the Reply-To line DEL.
const std::string kFromLine = "From: Deals \x1b[2J<deals@bargain.example.com>";
const std::string kSpamCopy = testsupport::CrLf({
    "Path: news.example.org!relay.example.net!spammer",
    "Newsgroups: comp.os.misc",
    kFromLine,
    "Subject: MAKE MONEY FAST",
    "Reply-To: orders\x7f@bargain.example.com",
    "NNTP-Posting-Host: dial.isp.example.com",
    "Message-ID: <1@mail.example.com>",
    "Sender: bulk@bulk.example.com",
    "",
    "Dear friend,",
});

// The summary in its own order, control bytes in caret form, between an
// empty line before and after.
const std::string kSummary =
    "\n"
    "From: Deals ^[[2J<deals@bargain.example.com>\n"
    "Path: news.example.org!relay.example.net!spammer\n"
    "Sender: bulk@bulk.example.com\n"
    "Message-ID: <1@mail.example.com>\n"
    "NNTP-Posting-Host: dial.isp.example.com\n"
    "Reply-To: orders^?@bargain.example.com\n"
    "\n";

const std::string kPathAddress = "postmaster@relay.example.net";
const std::string kPathLine = "To: " + kPathAddress + "\n";
const std::string kAnother = "Another address? y/N\n";

std::string Ask(const std::string& address) { return address + "   OK?  Y/n\n"; }

std::string Transcript(const std::string& review, int messages) {
  return kTitle + review + "1 spam articles reported.\n" + std::to_string(messages) +
         " email messages created.\n\n\nThank you for using a Tarnwick product.\n";
}

void PrepareRun(const ScratchDir& dir, const std::string& settings = "NNTP-Posting-Host\n") {
  testsupport::MakeDir(dir / "spam");
  testsupport::MakeDir(dir / "out");
  WriteFile(dir / "TOLVA.CFG",
            "Spam copies in: spam\nPut messages to postmaster in: out\n" + settings);
  WriteFile(dir / "spam/copy", kSpamCopy);
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find("\r\n")); }

TEST(Review, OnlyThePathComplaintUnlessAddressesAreAdded) {
  ScratchDir plain, reviewed;
  PrepareRun(plain);
  PrepareRun(reviewed);
  auto without = RunTolva(plain.path());
  ASSERT_EQ(without.exit_code, 0) << without.err;
  EXPECT_EQ(testsupport::ListDir(plain / "out"), (std::vector<std::string>{"A", "B", "C", "D"}));

  auto with = RunTolva(reviewed.path(), {.args = {"/M"}, .input = "yn"});
  ASSERT_EQ(with.exit_code, 0) << with.err;
  EXPECT_EQ(with.out,
            Transcript(kSummary + Ask(kPathAddress) + kSummary + kPathLine + kAnother, 1));
  EXPECT_EQ(testsupport::ListDir(reviewed / "out"), std::vector<std::string>{"A"});
  // The screen gets caret forms; the complaint keeps the bytes.
  EXPECT_NE(ReadFile(reviewed / "out/A").find(kFromLine + "\r\n"), std::string::npos);
}

// Beyond ASCII, what a terminal would act on or what makes a line read
// otherwise is shown as its bytes: the C1 controls (U+009B is CSI), as
// UTF-8 and as a stray byte, and the format characters that reorder or hide
// text. Other characters are written as they are, and the files keep every
// byte.
TEST(Review, HiddenCharactersAreShownAsBytes) {
  ScratchDir dir;
  PrepareRun(dir);
  const std::string from =
      "From: \xe2\x80\xae"
      "gnp.exe\xe2\x80\xac \xc2\x9b"
      "2J \x9b"
      "2J z\xe2\x80\x8bw "
      "caf\xc3\xa9 \xe9 <d@b.example.com>";
  std::string copy = kSpamCopy;
  copy.replace(copy.find(kFromLine), kFromLine.size(), from);
  WriteFile(dir / "spam/copy", copy);
  auto run = RunTolva(dir.path(), {.args = {"/M"}, .input = "yn"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string shown =
      "From: \\xE2\\x80\\xAEgnp.exe\\xE2\\x80\\xAC \\xC2\\x9B2J \\x9B2J z\\xE2\\x80\\x8Bw "
      "caf\xc3\xa9 \xe9 <d@b.example.com>\n";
  EXPECT_NE(run.out.find("\n" + shown), std::string::npos) << run.out;
  EXPECT_NE(ReadFile(dir / "out/A").find(from + "\r\n"), std::string::npos);
}

TEST(Review, ScriptedAnswers) {
  const std::string typed_long = "x." + std::string(80, 'a') + ".example.com";
  // The third address is read with 72 characters and completed within them.
  const std::string third = ("postmaster@" + typed_long.substr(0, 72)).substr(0, 72);
  const std::string one = "postmaster@one.example.com";
  struct File {
    std::string name;
    std::string first_line;
    std::string marker;  // the kind's marker line, "" for the Path file
  };
  struct Case {
    const char* name;
    std::string input;
    std::string review;  // the transcript between the settings line and the progress
    std::vector<File> files;
  };
  const Case cases[] = {
      {"end of input confirms",
       "",
       kSummary + Ask(kPathAddress) + kSummary + kPathLine + kAnother,
       {{"A", "To: " + kPathAddress, ""}}},
      // An empty address declines the complaint: none to "postmaster@" and nobody.
      {"end of input in a line reads it empty and declines",
       "n",
       kSummary + Ask(kPathAddress) + "New address = \n" + kSummary + kAnother,
       {}},
      {"a blank line declines the Path complaint, an added one is still made",
       "n  \nyone.example.com\n\n\n",
       kSummary + Ask(kPathAddress) + "New address = \n" + kSummary + kAnother + "Address = \n" +
           kSummary + Ask("postmaster@one.example.com") + kAnother,
       {{"A", "To: postmaster@one.example.com", "/s"}}},
      {"an empty replacement of an added address declines it",
       "\nyone.example.com\nn\n\n",
       kSummary + Ask(kPathAddress) + kSummary + kPathLine + kAnother + "Address = \n" + kSummary +
           kPathLine + Ask("postmaster@one.example.com") + "New address = \n" + kAnother +
           kSummary + kPathLine + kAnother,
       {{"A", "To: " + kPathAddress, ""}}},
      {"new Path site",
       "nabuse.example.org\n",
       kSummary + Ask(kPathAddress) + "New address = \n" + kSummary +
           Ask("postmaster@abuse.example.org") + kSummary + "To: postmaster@abuse.example.org\n" +
           kAnother,
       {{"A", "To: postmaster@abuse.example.org", ""}}},
      {"new Path mailbox, CR LF typed",
       "Nabuse@relay.example.net\r\n",
       kSummary + Ask(kPathAddress) + "New address = \n" + kSummary +
           Ask("abuse@relay.example.net") + kSummary + "To: abuse@relay.example.net\n" + kAnother,
       {{"A", "To: abuse@relay.example.net", ""}}},
      {"three added, one replaced, a fourth asks nothing",
       "\n"                          // Path confirmed
       "yone.example.com\n"          // first added
       "\nYtwo.example.com\n"        // second added
       "\nnabuse@two.example.com\n"  // second replaced
       "y" +
           typed_long +
           "\n"        // third added
           "\n\n\ny"   // a fourth: nothing asked
           "\n\n\nx",  // all confirmed, no more
       kSummary + Ask(kPathAddress) + kSummary + kPathLine + kAnother + "Address = \n" + kSummary +
           kPathLine + Ask(one) + kAnother + "Address = \n" +
           // No line end follows a new posting-host address.
           kSummary + kPathLine + Ask(one) + Ask("postmaster@two.example.com") +
           "New address = " + kAnother + "Address = \n" + kSummary + kPathLine + Ask(one) +
           Ask("abuse@two.example.com") + Ask(third) + kAnother + kSummary + kPathLine + Ask(one) +
           Ask("abuse@two.example.com") + Ask(third) + kAnother,
       {{"A", "To: " + kPathAddress, ""},
        {"B", "To: " + one, "/s"},
        {"C", "To: abuse@two.example.com", "/n"},
        {"D", ("To: " + third).substr(0, 72), "/m"}}},
      {"added site without a dot",
       "\nylocalhost\n",
       kSummary + Ask(kPathAddress) + kSummary + kPathLine + kAnother + "Address = \n" + kSummary +
           kPathLine + Ask("postmaster@localhost") + kAnother,
       {{"A", "To: " + kPathAddress, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    PrepareRun(dir);
    auto run = RunTolva(dir.path(), {.args = {"/M"}, .input = c.input});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, Transcript(c.review, static_cast<int>(c.files.size())));
    std::vector<std::string> names;
    for (const File& f : c.files) {
      names.push_back(f.name);
      std::string text = ReadFile(dir / ("out/" + f.name));
      EXPECT_EQ(FirstLine(text), f.first_line) << f.name;
      if (!f.marker.empty()) {
        EXPECT_NE(text.find("\r\n\r\n" + f.marker + "\r\n"), std::string::npos) << f.name;
      }
    }
    EXPECT_EQ(testsupport::ListDir(dir / "out"), names);
  }
}

// A kind that "Complaint kinds: " leaves out, or that its own settings
// switch off, is neither shown nor offered; with none left to offer,
// "Another address?" is not asked at all.
TEST(Review, LeftOutAndSwitchedOffKindsAreNeitherShownNorOffered) {
  const std::string one = "postmaster@one.example.com";
  const std::string two = "postmaster@two.example.com";
  // A mail key ("Complaint kinds: ") shows the Subject with the header lines.
  std::string with_subject = kSummary;
  with_subject.insert(with_subject.find("Path:"), "Subject: MAKE MONEY FAST\n");
  struct Case {
    const char* name;
    std::string settings;
    std::string input;
    std::string review;
    std::vector<std::string> first_lines;  // of the files made, in name order
  } cases[] = {
      {"Path left out: neither asked nor shown",
       "NNTP-Posting-Host\nComplaint kinds: Sender MessageId\n",
       "yone.example.com\n\nytwo.example.com\n\n\nn",
       with_subject + kAnother + "Address = \n" + with_subject + Ask(one) + kAnother +
           "Address = \n" + with_subject + Ask(one) + Ask(two) + kAnother,
       {"To: " + one, "To: " + two}},
      {"the posting host switched off: a third \"y\" finds no kind",
       "",
       "\nyone.example.com\n\nytwo.example.com\n\n\ny\n\nn",
       kSummary + Ask(kPathAddress) + kSummary + kPathLine + kAnother + "Address = \n" + kSummary +
           kPathLine + Ask(one) + kAnother + "Address = \n" + kSummary + kPathLine + Ask(one) +
           Ask(two) + kAnother + kSummary + kPathLine + Ask(one) + Ask(two) + kAnother,
       {"To: " + kPathAddress, "To: " + one, "To: " + two}},
      {"the only kind named is switched off: nothing to ask",
       "Complaint kinds: PostingHost\n",
       "y",
       with_subject,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    PrepareRun(dir, c.settings);
    auto run = RunTolva(dir.path(), {.args = {"/M"}, .input = c.input});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, Transcript(c.review, static_cast<int>(c.first_lines.size())));
    std::vector<std::string> first_lines;
    for (const std::string& name : testsupport::ListDir(dir / "out")) {
      first_lines.push_back(FirstLine(ReadFile(dir / ("out/" + name))));
    }
    EXPECT_EQ(first_lines, c.first_lines);
  }
}

}  // namespace
