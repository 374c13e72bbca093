// tolva --explain seen from outside: for each file the Received fields and
// their trust, every kind's site with its address and where it came from,
// the advertised addresses and sites; the settings read as a run reads
// them, and nothing made, written or moved.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/peer_data.h"
#include "support/python_server.h"
#include "support/scratch.h"

namespace {

using testsupport::CrLf;
using testsupport::ListDir;
using testsupport::RunTolva;
using testsupport::ScratchDir;
using testsupport::WriteFile;
using Lines = std::vector<std::string>;

const Lines kSettings = {
    "Spam copies in: spam",
    "Put messages to postmaster in: out",
    "Log file: tolva.log",
    "Message subject: Unsolicited mail",
    "Mail origin",
    "Trusted relays: 192.0.2.0/24",
    "Abuse contacts in: ABUSE",
    "Advertised sites",
    "Report registrars",
};
const Lines kPlainSettings = {
    "Spam copies in: spam",
    "Put messages to postmaster in: out",
    "Log file: tolva.log",
    "Message subject: Unsolicited mail",
};

// Takes `lines` by value, so the shared constants stay as they are while a case adds its own lines
// at the end. Explain also uses it to put the file names after "--explain".
Lines With(Lines lines, const Lines& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

// The user's relay, the origin (whose network the table knows), and a
// field below it that the spammer may have written.
const std::string kMail = CrLf({
    "Received: with LMTP id 4f1; Tue, 10 Dec 1996 09:00:03 +0000",
    "Received: from mx1.home.example (mx1.home.example [192.0.2.25])",
    "\tby mail.home.example with ESMTP; Tue, 10 Dec 1996 09:00:02 +0000",
    "Received: from helo.example (smtp.bulkhost.example.net [198.51.100.77])",
    "\tby mx1.home.example with ESMTP; Tue, 10 Dec 1996 09:00:01 +0000",
    "Received: from [203.0.113.9] by smtp.bulkhost.example.net; Tue, 10 Dec 1996 09:00:00 +0000",
    "Received: by smtp.bulkhost.example.net (local delivery)",
    "From: Deals <deals@bulkhost.example.net>",
    "Message-ID: <123@bulkhost.example.net>",
    "Subject: cheap",
    "",
    "Buy at http://www.pills.com/buy or http://193.0.6.139/x, orders@pills.com.",
});

// Forwarded on its user's own server: the trusted relay, a local
// re-injection that names no network sender, and the origin below it.
const std::string kForwarded = CrLf({
    "Received: from dogma.home.example (dogma.home.example [192.0.2.30])",
    "\tby mail.home.example with ESMTP; Tue, 10 Dec 1996 09:00:03 +0000",
    "Received: (from jm@localhost)",
    "\tby dogma.home.example (8.9.3/8.9.3) id AAA30873; Tue, 10 Dec 1996 09:00:02 +0000",
    "Received: from helo.example (smtp.bulkhost.example.net [198.51.100.22])",
    "\tby dogma.home.example (8.9.3/8.9.3) with ESMTP id AAA30871; Tue, 10 Dec 1996 09:00:01 +0000",
    "Received: from [203.0.113.9] by smtp.bulkhost.example.net; Tue, 10 Dec 1996 09:00:00 +0000",
    "Subject: cheap",
    "",
    "Nothing to see.",
});

// A field whose connecting host cannot be placed: nothing below it counts.
const std::string kLost = CrLf({
    "Received: from somewhere by mx1.home.example; Tue, 10 Dec 1996 09:00:01 +0000",
    "Received: from x (x [198.51.100.9]) by somewhere; Tue, 10 Dec 1996 09:00:00 +0000",
    "Subject: lost",
    "",
    "Nothing to see.",
});

const std::string kNews = CrLf({
    "Path: news.example.net!spam.example.org!not-for-mail",
    "From: spammer@spam.example.org",
    "Sender: poster@badsite.example.com",
    "Message-ID: <abc@mail.example.net>",
    "NNTP-Posting-Host: dialup-7.isp.example.com",
    "Newsgroups: alt.test",
    "Subject: Make money fast",
    "",
    "Details at www.money.example.net/plan and www.bigsite.com, mirror http://10.0.0.1/.",
});

// One run of tolva --explain: what goes in, and the exit code and text that must come out.
struct Case {
  // Printed when a check fails, as all cases run inside one test and would otherwise look alike.
  const char* what;
  Lines settings;
  // Names as given on the command line, in that order. With more than one, each file's part is
  // headed by "==> name <=="; an empty list leaves "--explain" alone and brings the usage line.
  Lines files;
  // 1 as soon as one file cannot be read, even though the files after it are still explained.
  int exit_code;
  // The whole of standard output, compared exactly, so a reworded message has to be changed in
  // every case that shows it.
  std::string out;
};

// The cases copy kSettings and kPlainSettings while they are being initialized, so those constants
// must stay defined above them in this file. Two cases stop early: without a file the usage line
// comes before TOLVA.CFG is read, and a bad prefix length (/99) stops the run after reading it,
// before any file is explained. In the long Message-ID case the site has 58 + 12 = 70 characters,
// and "postmaster@" makes that 81, which is refused, while the shorter Path site of the same file
// is accepted.
const Case kCases[] = {
    {"a mail: a trusted relay, the origin in the contacts table, advertised sites",
     kSettings,
     {"mail.eml"},
     0,
     "Reading TOLVA.CFG\n"
     "Received 1: skipped: no relay hand-over (no from or by part, or a mail retrieval)\n"
     "Received 2: by mail.home.example from 192.0.2.25 (mx1.home.example): trusted\n"
     "Received 3: by mx1.home.example from 198.51.100.77 (smtp.bulkhost.example.net): not trusted: "
     "the origin\n"
     "Received 4: not read: below the origin\n"
     "Received 5: not read: below the origin\n"
     "Path: bulkhost.example.net (from the Message-ID) -> postmaster@bulkhost.example.net "
     "(postmaster@ the site)"
     "; left out: mail gets only Origin and Site without a \"Complaint kinds: \" line\n"
     "Sender: none in the headers\n"
     "PostingHost: none in the headers\n"
     "MessageId: taken as the Path site\n"
     "Origin: 198.51.100.77 (smtp.bulkhost.example.net) -> spam-desk@bulkhost.example.net (from "
     "the contacts "
     "table)\n"
     "Link: http://www.pills.com/buy\n"
     "Link: http://193.0.6.139/x\n"
     "Link: mailto:orders@pills.com\n"
     "Site: pills.com (www.pills.com) http://www.pills.com/buy\n"
     "  hosting: desk@pills-host.example (from the contacts table)\n"
     "  registrar: No contact for pills.com\n"
     "Site: 193.0.6.139 http://193.0.6.139/x\n"
     "  hosting: No contact for 193.0.6.139\n"},
    {"a news article: Path, Sender and Message-ID sites, one refused by BADNAME, kinds off; sites "
     "refused and private",
     With(kSettings,
          {"Complain to: abuse", "Complaint kinds: Path Sender PostingHost Origin Site"}),
     {"news"},
     0,
     "Reading TOLVA.CFG\n"
     "Received: none\n"
     "Path: spam.example.org -> abuse@example.org (abuse@ the registrable domain)\n"
     "Sender: badsite.example.com -> refused: listed in BADNAME\n"
     "PostingHost: dialup-7.isp.example.com -> not used: no \"NNTP-Posting-Host\" line\n"
     "MessageId: mail.example.net -> not used: left out by \"Complaint kinds: \"\n"
     "Origin: none found\n"
     "Link: http://www.money.example.net/plan\n"
     "Link: http://www.bigsite.com\n"
     "Link: http://10.0.0.1/\n"
     "Site: example.net (www.money.example.net) http://www.money.example.net/plan\n"
     "  hosting: No contact for example.net\n"
     "  registrar: No contact for example.net\n"},
    {"several files, one missing, one with an unreadable field; the keys of the run off",
     kPlainSettings,
     {"news", "missing", "mail.eml", "lost.eml"},
     1,
     "Reading TOLVA.CFG\n"
     "==> news <==\n"
     "Received: none\n"
     "Path: spam.example.org -> postmaster@spam.example.org (postmaster@ the site)\n"
     "Sender: badsite.example.com -> refused: listed in BADNAME\n"
     "PostingHost: dialup-7.isp.example.com -> not used: no \"NNTP-Posting-Host\" line\n"
     "MessageId: mail.example.net -> postmaster@mail.example.net (postmaster@ the site)\n"
     "Origin: not looked for (no \"Mail origin\" line)\n"
     "Link: http://www.money.example.net/plan\n"
     "Link: http://www.bigsite.com\n"
     "Link: http://10.0.0.1/\n"
     "Sites: not chosen (no \"Advertised sites\" line)\n"
     "\n"
     "==> missing <==\n"
     "Cannot read missing: No such file or directory\n"
     "\n"
     "==> mail.eml <==\n"
     "Received 1: skipped: no relay hand-over (no from or by part, or a mail retrieval)\n"
     // Without "Trusted relays: " only private addresses are trusted.
     "Received 2: by mail.home.example from 192.0.2.25 (mx1.home.example): not trusted: the "
     "origin\n"
     "Received 3: not read: below the origin\n"
     "Received 4: not read: below the origin\n"
     "Received 5: not read: below the origin\n"
     "Path: bulkhost.example.net (from the Message-ID) -> postmaster@bulkhost.example.net "
     "(postmaster@ the site)\n"
     "Sender: none in the headers\n"
     "PostingHost: none in the headers\n"
     "MessageId: taken as the Path site\n"
     "Origin: not looked for (no \"Mail origin\" line)\n"
     "Link: http://www.pills.com/buy\n"
     "Link: http://193.0.6.139/x\n"
     "Link: mailto:orders@pills.com\n"
     "Sites: not chosen (no \"Advertised sites\" line)\n"
     "\n"
     "==> lost.eml <==\n"
     "Received 1: unreadable: no connecting address; the fields below cannot be placed\n"
     "Received 2: not read: below an unreadable field\n"
     "Path: none in the headers\n"
     "Sender: none in the headers\n"
     "PostingHost: none in the headers\n"
     "MessageId: none in the headers\n"
     "Origin: not looked for (no \"Mail origin\" line)\n"
     "Sites: not chosen (no \"Advertised sites\" line)\n"},
    {"a local re-injection between the trusted relay and the origin",
     With(kSettings, {"Complaint kinds: Origin"}),
     {"forwarded.eml"},
     0,
     "Reading TOLVA.CFG\n"
     "Received 1: by mail.home.example from 192.0.2.30 (dogma.home.example): trusted\n"
     "Received 2: skipped: a hand-over inside one system (a mail address or user as the sender)\n"
     "Received 3: by dogma.home.example from 198.51.100.22 (smtp.bulkhost.example.net): not "
     "trusted: the origin\n"
     "Received 4: not read: below the origin\n"
     "Path: none in the headers\n"
     "Sender: none in the headers\n"
     "PostingHost: none in the headers\n"
     "MessageId: none in the headers\n"
     "Origin: 198.51.100.22 (smtp.bulkhost.example.net) -> spam-desk@bulkhost.example.net (from "
     "the contacts "
     "table)\n"
     "Sites: not used: left out by \"Complaint kinds: \"\n"},
    {"sites left out by the kinds made",
     With(kSettings, {"Complaint kinds: Origin"}),
     {"lost.eml"},
     0,
     "Reading TOLVA.CFG\n"
     "Received 1: unreadable: no connecting address; the fields below cannot be placed\n"
     "Received 2: not read: below an unreadable field\n"
     "Path: none in the headers\n"
     "Sender: none in the headers\n"
     "PostingHost: none in the headers\n"
     "MessageId: none in the headers\n"
     "Origin: none found\n"
     "Sites: not used: left out by \"Complaint kinds: \"\n"},
    {"a Message-ID site too long for its address",
     kPlainSettings,
     {"longid"},
     0,
     "Reading TOLVA.CFG\n"
     "Received: none\n"
     "Path: relay.example.net -> postmaster@relay.example.net (postmaster@ the site)\n"
     "Sender: none in the headers\n"
     "PostingHost: none in the headers\n"
     "MessageId: " +
         std::string(58, 'm') +
         ".example.net -> refused: too long for its complaint address\n"
         "Origin: not looked for (no \"Mail origin\" line)\n"
         "Sites: not chosen (no \"Advertised sites\" line)\n"},
    {"no file", kSettings, {}, 1, "usage: tolva --explain FILE...\n"},
    {"an invalid setting, as a run refuses it",
     With(kPlainSettings, {"Trusted relays: 192.0.2.0/99"}),
     {"mail.eml"},
     1,
     "Reading TOLVA.CFG\n"
     "Invalid setting \"Trusted relays: \" with the value \"192.0.2.0/99\": not an address or CIDR "
     "prefix.\n"},
};

// Holds a directory with one file per kind of copy, and the tables they are looked up in. Explain
// may be called many times in one test: it replaces only TOLVA.CFG, and checks that the run added
// or removed nothing the next call would see.
class ExplainRun : public ::testing::Test {
 protected:
  // The copies lie beside TOLVA.CFG and not in spam, so a run shows one only because its name was
  // given.
  void SetUp() override {
    // "out" starts empty, and Explain counts on that when it expects nothing listed there after a
    // run.
    for (const char* sub : {"spam", "out"}) testsupport::MakeDir(dir_ / sub);
    WriteFile(dir_ / "mail.eml", kMail);
    WriteFile(dir_ / "lost.eml", kLost);
    WriteFile(dir_ / "forwarded.eml", kForwarded);
    WriteFile(dir_ / "news", kNews);
    // The long label has 58 characters, within the 63 that DNS allows, so it is the length of the
    // whole address that gets the site refused, not a malformed name.
    WriteFile(dir_ / "longid",
              CrLf({"Path: relay.example.net!not-for-mail",
                    "Message-ID: <1@" + std::string(58, 'm') + ".example.net>", "", "Hi."}));
    WriteFile(
        dir_ / "ABUSE",
        "198.51.100.0/25 spam-desk@bulkhost.example.net\npills.com desk@pills-host.example\n");
    WriteFile(dir_ / "BADNAME", CrLf({"badsite.example.com", "bigsite.com"}));
  }

  // Runs tolva --explain and checks that it left the directory as it was.
  testsupport::RunResult Explain(const Lines& settings, const Lines& files) {
    // Written before the listing below is taken, so that the settings file itself does not count
    // as a change. It replaces the settings of an earlier call.
    WriteFile(dir_ / "TOLVA.CFG", CrLf(settings));
    Lines before = ListDir(dir_.path());
    Lines args = With({"--explain"}, files);
    // The run starts in the scratch directory, against which the relative names in the settings
    // and in `files` are resolved.
    testsupport::RunResult run = RunTolva(dir_.path(), {.args = args});
    // These are EXPECTs, so a run that left something behind is still returned and its output
    // compared as well.
    EXPECT_EQ(ListDir(dir_.path()), before) << "no log, no cache, no output directory";
    // Checked apart, because "out" is in the listing above whether or not a message was put into
    // it.
    EXPECT_EQ(ListDir(dir_ / "out"), Lines{});
    // Holds for failing runs too: the usage line, an unreadable file and an invalid setting are
    // all told on standard output.
    EXPECT_EQ(run.err, "");
    return run;
  }

  ScratchDir dir_;
};

TEST_F(ExplainRun, ShowsEachCopysEvidence) {
  // A case that fails does not stop the loop, so one run of the test shows every case that
  // differs.
  for (const Case& c : kCases) {
    auto run = Explain(c.settings, c.files);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.what;
    EXPECT_EQ(run.out, c.out) << c.what;
  }
}

// With "Look up contacts" the registry is asked for the origin and a
// numeric site, as a run would, and the cache is read but not written.
TEST_F(ExplainRun, LooksUpContactsWithoutKeepingThem) {
  // The registry's answer is read from the peer data directory, so this has to come before
  // anything is set up.
  TOLVA_SKIP_WITHOUT_PEER_DATA();
  testsupport::MakeDir(dir_ / "serve");
  testsupport::MakeDir(dir_ / "boot");
  // Has to be running before the bootstrap file is written, as its port becomes part of the
  // registry's URL.
  testsupport::PythonServer server("rdap_server.py", {dir_ / "serve"});
  // Stops the test here, since every URL and expected line below contains the port.
  ASSERT_GT(server.port(), 0) << server.error();
  std::string base = "http://127.0.0.1:" + std::to_string(server.port()) + "/ripe/";
  WriteFile(dir_ / "boot/ipv4.json",
            nlohmann::json{{"services", {{{"193.0.0.0/8"}, {base}}}}}.dump());
  // Lists no service, so no registry is named for a domain such as pills.com, and only the
  // addresses can be asked about.
  WriteFile(dir_ / "boot/dns.json", R"({"services": []})");
  const std::string answer = std::string(TOLVA_PEER_DATA_DIR) + "/rdap/ripe-ip.json";
  WriteFile(dir_ / "serve/rules.json", nlohmann::json{{"/ripe/ip/193.0.6.139", {{"file", answer}}},
                                                      {"/ripe/ip/193.0.6.140", {{"file", answer}}}}
                                           .dump());
  std::string copy = kMail;
  copy.replace(copy.find("198.51.100.77"), 13, "193.0.6.140");
  WriteFile(dir_ / "spam/one", copy);
  // The source names the registry by host and port, without the path.
  const std::string source = " (from RDAP 127.0.0.1:" + std::to_string(server.port()) + ")";

  auto run = Explain(With(kSettings, {"Look up contacts", "RDAP bootstrap: boot"}), {"spam/one"});
  EXPECT_EQ(run.exit_code, 0);
  // The newlines at both ends tie the match to whole lines, so extra text after the source would
  // fail it.
  EXPECT_NE(run.out.find("\nOrigin: 193.0.6.140 (smtp.bulkhost.example.net) -> abuse@ripe.net" +
                         source + "\n"),
            std::string::npos)
      << run.out;
  // Matched across two lines, so that the contact is the one given for this site and not for
  // another.
  EXPECT_NE(run.out.find("\nSite: 193.0.6.139 http://193.0.6.139/x\n  hosting: abuse@ripe.net" +
                         source + "\n"),
            std::string::npos)
      << run.out;
  // This is what a run prints when the bootstrap cannot be read; its absence shows that boot was
  // found and accepted.
  EXPECT_EQ(run.out.find("Contact lookups off"), std::string::npos) << run.out;
  // The name the cache gets when no "Lookup cache: " line sets another.
  EXPECT_FALSE(testsupport::Exists(dir_ / "tolva.cache"));
}

// Hosts a copy only names, and pictures it loads, are shown with why they
// are no site; a redirect's target is a link of its own.
TEST_F(ExplainRun, ShowsWhyNamesAndPicturesAreNoSites) {
  WriteFile(
      dir_ / "phish.eml",
      CrLf({"From: Bank <service@bank-secure.example.net>", "Subject: account",
            "Content-Type: text/html", "",
            "<p>your account is ready.Click here <img src='http://img.pills.com/logo.png'>",
            "<a href='https://bigsite.com/url?q=https%3A%2F%2Fwww.pills.com%2Flogin'>log in</a>",
            "a.menu { color: red }</p>"}));
  auto run = Explain(With(kSettings, {"Complaint kinds: Site"}), {"phish.eml"});
  EXPECT_EQ(run.exit_code, 0);
  const std::string links =
      "Link: http://ready.click (named, not linked: no site)\n"
      "Link: http://img.pills.com/logo.png (a picture or frame: no site)\n"
      "Link: https://bigsite.com/url?q=https%3A%2F%2Fwww.pills.com%2Flogin\n"
      "Link: https://www.pills.com/login\n"
      "Link: http://a.menu (named, not linked: no site)\n"
      "Site: pills.com (www.pills.com) https://www.pills.com/login\n";
  // Only this stretch is compared; the header lines before it and the contacts after it are pinned
  // by kCases.
  EXPECT_NE(run.out.find(links), std::string::npos) << run.out;
}

}  // namespace
