// Whole runs of the program, compared byte for byte with the complaint files
// they must leave in the output directory.
#include "output/complaint_files.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/complaint_text.h"
#include "support/scratch.h"
#include "support/transcript.h"

namespace {

using testsupport::CrLf;
using testsupport::kBegin;
using testsupport::kEnd;
using testsupport::ListDir;
using testsupport::MakeDir;
using testsupport::ReadFile;
using testsupport::RunTolva;
using testsupport::ScratchDir;
using testsupport::WriteFile;
using Lines = std::vector<std::string>;

// "Message lines: 2" says how many of the lines after it are complaint text, so a change to that
// text must keep the count right, and kHead below with it.
const std::string kSettings = CrLf({
    "Spam copies in: spam",
    "Put messages to postmaster in: out",
    "Log file: tolva.log",
    "NNTP-Posting-Host",
    "Message subject: Unsolicited commercial posting",
    "Message lines: 2",
    "Please look into this posting from your site.",
    "It reached many groups.",
    "Signature1: Jo Reader",
    "Signature2: jo@home.example",
});

// The lines kSettings puts between the address line and the marker line.
const Lines kHead = {
    "Subject: Unsolicited commercial posting",
    "",
    "Please look into this posting from your site.",
    "It reached many groups.",
    "",
    "Jo Reader",
    "jo@home.example",
    "",
};

// A complaint file: address line, head, the marker line of the kind ("" for
// Path), the Begin block with the forwarded headers, the body, the trailer.
std::string Complaint(const std::string& address_line, const Lines& head, const std::string& marker,
                      const Lines& headers, const Lines& body, bool use_mail = false) {
  // The pieces are bare lines, and CrLf adds the line ends to all of them at the end. The head
  // brings its own closing empty line, which parts the signature from the marker or Begin line.
  Lines lines = {address_line};
  lines.insert(lines.end(), head.begin(), head.end());
  if (!marker.empty()) lines.push_back(marker);
  lines.push_back(kBegin);
  lines.push_back("");
  lines.insert(lines.end(), headers.begin(), headers.end());
  lines.push_back("");
  // A kind with a marker has two empty lines between headers and body, the Path kind only one.
  if (!marker.empty()) lines.push_back("");
  lines.insert(lines.end(), body.begin(), body.end());
  for (const char* line : {"", kEnd.c_str(), ""}) lines.push_back(line);
  if (use_mail) lines.push_back(".");
  return CrLf(lines);
}

// What the directory holds before a run and what must be there after it. Names in before are
// relative to the run's directory ("out/A"), those in out to its output directory ("A"). The
// articles count includes copies that get no complaint; messages counts the complaint files
// written.
struct RunCase {
  const char* name;
  std::string settings;
  std::map<std::string, std::string> before;  // files made before the run
  std::map<std::string, std::string> out;     // the whole output directory after it
  int articles;
  int messages;
};

// Runs the program in a fresh directory and checks its exit code, both output streams and the
// output directory. A failed ASSERT in here returns only to the calling test, and c.name in the
// messages tells which run it was.
void CheckRun(const RunCase& c) {
  ScratchDir dir;
  MakeDir(dir / "spam");
  MakeDir(dir / "out");
  WriteFile(dir / "TOLVA.CFG", c.settings);
  for (const auto& [name, content] : c.before) WriteFile(dir / name, content);
  auto run = RunTolva(dir.path());
  EXPECT_EQ(run.exit_code, 0) << c.name << ": " << run.err;
  EXPECT_EQ(run.err, "") << c.name;
  EXPECT_EQ(run.out, testsupport::Transcript(c.articles, c.messages)) << c.name;
  // A std::map is walked in key order, so the names are sorted, as the comparison with ListDir
  // needs. Comparing the whole listing also catches an unexpected extra file, which the loop below
  // would miss.
  std::vector<std::string> names;
  for (const auto& [name, content] : c.out) names.push_back(name);
  ASSERT_EQ(ListDir(dir / "out"), names) << c.name;
  for (const auto& [name, content] : c.out) {
    EXPECT_EQ(ReadFile(dir / ("out/" + name)), content) << c.name << ": file " << name;
  }
}

TEST(ComplaintFiles, OneCopyToTheRelayHostAndThePostingHost) {
  // The Message-ID names the relay host again and is dropped; the old "A" of
  // an earlier run is replaced.
  const Lines forwarded = {
      "From: seller@spammer.example",
      "Path: news.example.org!relay.example.net!gateway!joe",
      "Subject: Make money fast",
      "Message-ID: <123@relay.example.net>",
      "NNTP-Posting-Host: dial7.isp.example.com",
  };
  // The host comes from the far end of the Path: "joe" and "gateway" have no dot and are passed
  // over, which gives relay.example.net and not news.example.org. The headers are forwarded in an
  // order of their own, From before Path before Subject, and X-Trace is left out. File A is
  // spelled out so that the layout Complaint builds without a marker is itself checked.
  CheckRun({"road of one copy",
            kSettings,
            {{"spam/article",
              CrLf({"Subject: Make money fast", "From: seller@spammer.example",
                    "Path: news.example.org!relay.example.net!gateway!joe",
                    "X-Trace: not forwarded", "Message-ID: <123@relay.example.net>",
                    "NNTP-Posting-Host: dial7.isp.example.com", "", "Buy now.", "Limited offer."})},
             {"out/A", "stale complaint of an earlier run\r\n"}},
            {{"A", CrLf({"To: postmaster@relay.example.net",
                         "Subject: Unsolicited commercial posting",
                         "",
                         "Please look into this posting from your site.",
                         "It reached many groups.",
                         "",
                         "Jo Reader",
                         "jo@home.example",
                         "",
                         kBegin,
                         "",
                         "From: seller@spammer.example",
                         "Path: news.example.org!relay.example.net!gateway!joe",
                         "Subject: Make money fast",
                         "Message-ID: <123@relay.example.net>",
                         "NNTP-Posting-Host: dial7.isp.example.com",
                         "",
                         "Buy now.",
                         "Limited offer.",
                         "",
                         kEnd,
                         ""})},
             {"B", Complaint("To: postmaster@dial7.isp.example.com", kHead, "/n", forwarded,
                             {"Buy now.", "Limited offer."})}},
            1,
            2});
}

TEST(ComplaintFiles, PostingHostComplaintLineByLine) {
  // Here B is spelled out, which pins the layout with a marker: "/n" directly above the Begin line
  // and two empty lines after the headers.
  CheckRun({"posting-host kind",
            kSettings,
            {{"spam/copy",
              CrLf({"From: seller@spammer.example", "Path: relay.example.net!joe", "Subject: Offer",
                    "NNTP-Posting-Host: dial.example.com", "", "body line 1", "body line 2"})}},
            {{"A", Complaint("To: postmaster@relay.example.net", kHead, "",
                             {"From: seller@spammer.example", "Path: relay.example.net!joe",
                              "Subject: Offer", "NNTP-Posting-Host: dial.example.com"},
                             {"body line 1", "body line 2"})},
             {"B", CrLf({"To: postmaster@dial.example.com",
                         "Subject: Unsolicited commercial posting",
                         "",
                         "Please look into this posting from your site.",
                         "It reached many groups.",
                         "",
                         "Jo Reader",
                         "jo@home.example",
                         "",
                         "/n",
                         kBegin,
                         "",
                         "From: seller@spammer.example",
                         "Path: relay.example.net!joe",
                         "Subject: Offer",
                         "NNTP-Posting-Host: dial.example.com",
                         "",
                         "",
                         "body line 1",
                         "body line 2",
                         "",
                         kEnd,
                         ""})}},
            1,
            2});
}

TEST(ComplaintFiles, AllFourKindsTakeConsecutiveLetters) {
  // The Sender line is forwarded after Newsgroups wherever it stood.
  const Lines forwarded = {
      "From: Joe <joe@mailer.example.org>",
      "Path: news.example.org!relay.example.net!joe",
      "Newsgroups: misc.test",
      "Sender: Joe <joe@Mailer.Example.ORG>",
      "Date: Tue, 10 Dec 1996 10:00:00 GMT",
      "Message-ID: <abc@ids.example.edu>",
      "NNTP-Posting-Host: dial.example.com",
  };
  const Lines body = {"Visit us."};
  // Letters follow the order Path, Sender, posting host, Message-ID, not the order of the headers
  // in the copy. The four hosts differ, so none is dropped as a repeat. The Sender host is
  // lower-cased for the address, Mailer.Example.ORG giving mailer.example.org, while the forwarded
  // line keeps its capitals. The copy has no Subject, and no line is made up for it.
  CheckRun({"four kinds",
            kSettings,
            {{"spam/copy",
              CrLf({"Sender: Joe <joe@Mailer.Example.ORG>",
                    "Path: news.example.org!relay.example.net!joe",
                    "From: Joe <joe@mailer.example.org>", "Newsgroups: misc.test",
                    "Message-ID: <abc@ids.example.edu>", "NNTP-Posting-Host: dial.example.com",
                    "Date: Tue, 10 Dec 1996 10:00:00 GMT", "", "Visit us."})}},
            {{"A", Complaint("To: postmaster@relay.example.net", kHead, "", forwarded, body)},
             {"B", Complaint("To: postmaster@mailer.example.org", kHead, "/s", forwarded, body)},
             {"C", Complaint("To: postmaster@dial.example.com", kHead, "/n", forwarded, body)},
             {"D", Complaint("To: postmaster@ids.example.edu", kHead, "/m", forwarded, body)}},
            1,
            4});
}

TEST(ComplaintFiles, UseMailFormWithALongLineAndEmptyLinesInTheBody) {
  // Without "Message lines" the head has no text, and the empty lines around it meet, leaving two
  // between subject and signature. In this form the first line is a mail command, the subject
  // stands without "Subject:", and a lone "." closes the file.
  const std::string settings = CrLf({
      "Spam copies in: spam",
      "Put messages to postmaster in: out",
      "Use Mail",
      "Message subject: Spam from your site",
      "Signature1: Jo Reader",
      "Signature2: jo@home.example",
  });
  // Longer than the 255 characters that are kept of a line. The other 45 are dropped, not moved to
  // a new line, and "last" shows that the next line is still read properly.
  const std::string x300(300, 'x');
  // The first empty line ends the header block; the two after it are body.
  CheckRun({"use mail",
            settings,
            {{"spam/copy", CrLf({"Path: relay.example.net!joe", "Subject: hi", "", "", "", "first",
                                 x300, "last"})}},
            {{"A", CrLf({"mail postmaster@relay.example.net",
                         "Spam from your site",
                         "",
                         "",
                         "Jo Reader",
                         "jo@home.example",
                         "",
                         kBegin,
                         "",
                         "Path: relay.example.net!joe",
                         "Subject: hi",
                         "",
                         "",
                         "",
                         "first",
                         std::string(255, 'x'),
                         "last",
                         "",
                         kEnd,
                         "",
                         "."})}},
            1,
            1});
}

TEST(ComplaintFiles, RefusedSitesGetNoComplaint) {
  // 1: the Path site is listed, so its copy gets nothing at all.
  // 2: a forged Path site holding "@" is no host name.
  // 3: forged Sender, Message-ID and posting-host sites are refused; their
  //    header lines are still forwarded unchanged.
  const Lines forwarded = {
      "Path: good.example.com!joe",
      "Sender: x@mail.example.com;ls",
      "Message-ID: <1@ids.example.com x>",
      "NNTP-Posting-Host: user@dial.example.com",
  };
  // Refused copies use up no letter, so the third copy gets A, yet all three count as articles. In
  // that copy a ";", a space and an "@" make the Sender, Message-ID and posting-host sites
  // unacceptable. The first copy's posting host is one that gets a complaint in the tests above;
  // here the listed Path site silences it.
  CheckRun({"refusals",
            kSettings,
            {{"BADNAME", "relay.example.net\r\n"},
             {"spam/1", CrLf({"Path: relay.example.net!joe", "Sender: a@mail.example.org",
                              "NNTP-Posting-Host: dial.example.com", "", "body"})},
             {"spam/2", CrLf({"Path: victim@example.com!joe", "", "body"})},
             {"spam/3", CrLf({"Path: good.example.com!joe", "Sender: x@mail.example.com;ls",
                              "Message-ID: <1@ids.example.com x>",
                              "NNTP-Posting-Host: user@dial.example.com", "", "body"})}},
            {{"A", Complaint("To: postmaster@good.example.com", kHead, "", forwarded, {"body"})}},
            3,
            1});
}

TEST(ComplaintFiles, RefusedPostingHostEndsPostingHostComplaints) {
  // This posting host is not listed, but one refused earlier in the run turns that kind off for
  // later copies, so no file C appears. The state outlives a single copy, and c1 must be read
  // before c2 for this to show. Path complaints go on as before.
  const Lines second = {"Path: b.example.com!joe", "NNTP-Posting-Host: dial.good.example"};
  CheckRun({"posting host refused",
            kSettings,
            {{"BADNAME", "dial.bad.example\r\n"},
             {"spam/c1",
              CrLf({"Path: a.example.com!joe", "NNTP-Posting-Host: dial.bad.example", "", "one"})},
             {"spam/c2", CrLf(second) + "\r\ntwo\r\n"}},
            {{"A", Complaint("To: postmaster@a.example.com", kHead, "",
                             {"Path: a.example.com!joe", "NNTP-Posting-Host: dial.bad.example"},
                             {"one"})},
             {"B", Complaint("To: postmaster@b.example.com", kHead, "", second, {"two"})}},
            2,
            2});
}

TEST(ComplaintFiles, ThirtyFilesInOneRun) {
  ScratchDir dir;
  MakeDir(dir / "spam");
  MakeDir(dir / "out");
  WriteFile(dir / "TOLVA.CFG", kSettings);
  for (int i = 1; i <= 30; ++i) {
    // Two digits, 7 giving "07", make the sorted order of the names the numeric one, so copy 26
    // gets the 26th name, Z, and copy 30 gets AD.
    const std::string n{char('0' + i / 10), char('0' + i % 10)};
    WriteFile(dir / ("spam/c" + n), CrLf({"Path: site" + n + ".example.com!joe", "", "b"}));
  }
  auto run = RunTolva(dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, testsupport::Transcript(30, 30));
  std::vector<std::string> names;
  for (char c = 'A'; c <= 'Z'; ++c) names.push_back(std::string(1, c));
  for (const char* name : {"AA", "AB", "AC", "AD"}) names.push_back(name);
  // In byte order "AA" to "AD" stand between "A" and "B", not after "Z".
  std::sort(names.begin(), names.end());
  EXPECT_EQ(ListDir(dir / "out"), names);
  // 33 is the length of the expected address line, so its line end and the rest of the file are
  // left out.
  EXPECT_EQ(ReadFile(dir / "out/Z").substr(0, 33), "To: postmaster@site26.example.com");
  EXPECT_EQ(ReadFile(dir / "out/AD").substr(0, 33), "To: postmaster@site30.example.com");
}

TEST(ComplaintFiles, NamesAfterZ) {
  struct Case {
    const char* letter;
    const char* next;
  } cases[] = {{"A", "B"}, {"Y", "Z"}, {"Z", "AA"}, {"AD", "AE"}, {"AZ", "BA"}, {"ZZ", "AAA"}};
  // Names count up with letters for digits: a Z turns back to A and carries to the letter on its
  // left, so AZ gives BA. With no letter left to take the carry the name grows by one, ZZ giving
  // AAA.
  for (const Case& c : cases) {
    EXPECT_EQ(output::NextComplaintName(util::ShortText(c.letter)).view(), c.next) << c.letter;
  }
}

TEST(ComplaintFiles, MissingOutputDirectoryEndsTheRun) {
  ScratchDir dir;
  MakeDir(dir / "spam");
  WriteFile(dir / "TOLVA.CFG", kSettings);
  WriteFile(dir / "spam/copy", CrLf({"Path: relay.example.net!joe", "", "b"}));
  auto run = RunTolva(dir.path());
  EXPECT_EQ(run.exit_code, 3);
  // With position 0, rfind can match only at the start, so this checks a prefix and leaves open
  // what follows the file name. The exit code is the number given in the message.
  EXPECT_EQ(run.err.rfind("Runtime error 3 creating out/A", 0), 0u) << run.err;
  EXPECT_EQ(run.out, testsupport::kTitleBlock + "Reading TOLVA.CFG\n");
}

TEST(ComplaintFiles, FailedCreationKeepsWhatWasWritten) {
  ScratchDir dir;
  MakeDir(dir / "spam");
  MakeDir(dir / "out");
  MakeDir(dir / "out/B");  // the posting-host complaint cannot be created
  WriteFile(dir / "TOLVA.CFG", kSettings);
  const Lines headers = {"Path: relay.example.net!joe", "NNTP-Posting-Host: dial.example.com"};
  WriteFile(dir / "spam/copy", CrLf(headers) + "\r\nbody\r\n");
  auto run = RunTolva(dir.path());
  EXPECT_EQ(run.exit_code, 5);
  EXPECT_EQ(run.err.rfind("Runtime error 5 creating out/B", 0), 0u) << run.err;
  EXPECT_EQ(run.out, testsupport::kTitleBlock + "Reading TOLVA.CFG\n");
  // The head of "A" was written before the failure and stays.
  Lines head = {"To: postmaster@relay.example.net"};
  head.insert(head.end(), kHead.begin(), kHead.end());
  // Nothing follows the empty line after the headers, neither body nor kEnd. A already has its
  // head when B is created, but the body is not copied until later, so the failure on B leaves A
  // at this point.
  head.insert(head.end(), {kBegin, ""});
  head.insert(head.end(), headers.begin(), headers.end());
  head.push_back("");
  EXPECT_EQ(ReadFile(dir / "out/A"), CrLf(head));
}

}  // namespace
