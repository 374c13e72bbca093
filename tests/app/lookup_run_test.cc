// "Look up contacts" seen from outside: the origin's abuse desk asked of a
// registry served on 127.0.0.1 before the walk, kept in the cache beside
// TOLVA.CFG, and a registry that cannot be read costing only the answer.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/expected_output.h"
#include "support/peer_data.h"
#include "support/pty.h"
#include "support/python_server.h"
#include "support/scratch.h"
#include "support/screen.h"
#include "support/transcript.h"

namespace {

using testsupport::CrLf;
using testsupport::ReadFile;
using testsupport::RunTolva;
using testsupport::ScratchDir;
using testsupport::WriteFile;
using Lines = std::vector<std::string>;

const std::string kPeerRdap = std::string(TOLVA_PEER_DATA_DIR) + "/rdap/";

const Lines kSettingsLines = {
    "Spam copies in: spam", "Put messages to postmaster in: out",
    "Log file: tolva.log",  "Message subject: Unsolicited mail",
    "Mail origin",          "Trusted relays: 192.0.2.0/24",
    "Look up contacts",     "RDAP bootstrap: boot",
};

// The user's relay, then the origin: RIPE's own address with a reverse name.
const std::string kCopy = CrLf({
    "Received: from sender.example (sender.example [193.0.6.139])",
    "\tby mx1.home.example with ESMTP; Tue, 10 Dec 1996 09:00:01 +0000",
    "Subject: cheap",
    "",
    "Buy now.",
});

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\r')); }

class LookupRun : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVA_SKIP_WITHOUT_PEER_DATA();
    for (const char* sub : {"spam", "out", "boot", "serve"}) testsupport::MakeDir(dir_ / sub);
    WriteFile(dir_ / "spam/one", kCopy);
    server_ = std::make_unique<testsupport::PythonServer>("rdap_server.py", Lines{dir_ / "serve"});
    ASSERT_GT(server_->port(), 0) << server_->error();
    std::string base = "http://127.0.0.1:" + std::to_string(server_->port()) + "/ripe/";
    nlohmann::json v4 = {{"services", {{{"193.0.0.0/8"}, {base}}}}};
    WriteFile(dir_ / "boot/ipv4.json", v4.dump());
    nlohmann::json rules = {{"/ripe/ip/193.0.6.139", {{"file", kPeerRdap + "ripe-ip.json"}}}};
    WriteFile(dir_ / "serve/rules.json", rules.dump());
  }

  ScratchDir dir_;
  std::unique_ptr<testsupport::PythonServer> server_;
};

TEST_F(LookupRun, OriginComplaintGoesToTheRegistrysAbuseDesk) {
  WriteFile(dir_ / "TOLVA.CFG", testsupport::Settings(kSettingsLines));
  auto run = RunTolva(dir_.path());
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(FirstLine(ReadFile(dir_ / "out/A")), "To: abuse@ripe.net");
  EXPECT_EQ(run.out.find("Contact lookups off"), std::string::npos) << run.out;
  std::string cache = ReadFile(dir_ / "tolva.cache");
  EXPECT_EQ(cache.rfind("range 193.0.0.0-193.0.7.255 abuse@ripe.net http://127.0.0.1:", 0), 0u)
      << cache;

  // The second run asks nobody: the cache answers.
  server_->Stop();
  std::remove((dir_ / "out/A").c_str());
  auto again = RunTolva(dir_.path());
  EXPECT_EQ(again.exit_code, 0) << again.out;
  EXPECT_EQ(testsupport::ListDir(dir_ / "out"), Lines{"A"});
  EXPECT_EQ(FirstLine(ReadFile(dir_ / "out/A")), "To: abuse@ripe.net");
}

// A run whose origins the cache answers asks nobody: it neither loads the
// HTTP library (its own libraries cost megabytes) nor rewrites the cache.
TEST_F(LookupRun, ARunAnsweredFromTheCacheLoadsNoHttpLibrary) {
  WriteFile(dir_ / "TOLVA.CFG", testsupport::Settings(kSettingsLines));
  ASSERT_EQ(RunTolva(dir_.path()).exit_code, 0);
  std::string cache = ReadFile(dir_ / "tolva.cache");
  ASSERT_NE(cache.find("abuse@ripe.net"), std::string::npos) << cache;
  std::remove((dir_ / "out/A").c_str());
  WriteFile(dir_ / "tolva.cache",
            cache + "range 1.2.3.4-1.2.3.4 none http://x.example/ip/1.2.3.4 1\n");

  testsupport::RunOptions options;
  options.env = {"LD_DEBUG=libs"};
  auto again = RunTolva(dir_.path(), options);
  EXPECT_EQ(again.exit_code, 0) << again.out;
  EXPECT_EQ(FirstLine(ReadFile(dir_ / "out/A")), "To: abuse@ripe.net");
  EXPECT_NE(again.err.find("libc.so"), std::string::npos) << again.err;  // the loader spoke
  EXPECT_EQ(again.err.find("libcurl"), std::string::npos) << again.err;
  EXPECT_EQ(ReadFile(dir_ / "tolva.cache").find("range 1.2.3.4"), cache.size());
}

// The lookups' pass tells its progress on a terminal, on a row it leaves
// empty: the screen then ends as that of a run whose answers were known.
// Not on a terminal, nothing is written.
TEST_F(LookupRun, LookupsShowTheirProgressOnATerminalOnly) {
  std::string second = kCopy;
  second.replace(second.find("193.0.6.139"), 11, "193.0.6.140");  // the registry knows none
  WriteFile(dir_ / "spam/two", second);
  WriteFile(dir_ / "TOLVA.CFG", testsupport::Settings(kSettingsLines));
  std::vector<std::string> first_rows;
  for (bool answered_by_cache : {false, true}) {
    SCOPED_TRACE(answered_by_cache ? "from the cache" : "asked");
    for (const std::string& name : testsupport::ListDir(dir_ / "out"))
      std::remove((dir_ / "out/" + name).c_str());
    testsupport::PtySession pty(dir_.path(), {});
    ASSERT_EQ(pty.Finish(), 0) << pty.screen();
    const std::string& shown = pty.screen();
    std::vector<std::string> rows = testsupport::RenderScreen(shown);
    if (!answered_by_cache) {
      size_t zero = shown.find("Looking up contacts: 0 of 2");
      size_t one = shown.find("Looking up contacts: 1 of 2");
      size_t two = shown.find("Looking up contacts: 2 of 2");
      EXPECT_NE(zero, std::string::npos) << shown;
      EXPECT_TRUE(zero < one && one < two && two != std::string::npos) << shown;
      first_rows = rows;
    } else {
      EXPECT_EQ(shown.find("Looking up"), std::string::npos) << shown;
      EXPECT_EQ(rows, first_rows);
    }
    for (const std::string& row : rows) EXPECT_EQ(row.find("Looking up"), std::string::npos) << row;
  }
  std::remove((dir_ / "tolva.cache").c_str());
  for (const std::string& name : testsupport::ListDir(dir_ / "out"))
    std::remove((dir_ / "out/" + name).c_str());
  auto piped = RunTolva(dir_.path());
  EXPECT_EQ(piped.exit_code, 0) << piped.err;
  EXPECT_EQ(piped.out, testsupport::Transcript(2, 2));
}

TEST_F(LookupRun, UnreadableRegistryTurnsLookupsOffAndTheNameIsUsed) {
  testsupport::WriteFile(dir_ / "boot/ipv4.json", "not json");
  WriteFile(dir_ / "TOLVA.CFG",
            testsupport::Settings(kSettingsLines, {"Lookup cache: lookups.txt"}));
  auto run = RunTolva(dir_.path());
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Contact lookups off: the RDAP bootstrap registry cannot be read: "),
            std::string::npos)
      << run.out;
  EXPECT_EQ(FirstLine(ReadFile(dir_ / "out/A")), "To: postmaster@sender.example");
  EXPECT_TRUE(testsupport::Exists(dir_ / "lookups.txt"));
  EXPECT_FALSE(testsupport::Exists(dir_ / "tolva.cache"));
}

// The copy of kCopy whose origin is `address`.
std::string CopyFrom(const std::string& address) {
  std::string copy = kCopy;
  copy.replace(copy.find("193.0.6.139"), 11, address);
  return copy;
}

void MakeMaildir(const std::string& path) {
  for (const char* sub : {"", "/cur", "/new", "/tmp"}) testsupport::MakeDir(path + sub);
}

// A Maildir message whose lookup failed (its registry refused the
// connection) stays, and says why; one whose registry answered, or
// publishes no address, is moved. Once the registry answers, the next run
// reports the message kept and moves it.
TEST_F(LookupRun, AFailedLookupKeepsItsMessageForTheNextRun) {
  testsupport::PythonServer closed("rdap_server.py", {dir_ / "serve"});
  ASSERT_GT(closed.port(), 0) << closed.error();
  closed.Stop();
  std::string live = "http://127.0.0.1:" + std::to_string(server_->port()) + "/";
  std::string dead = "http://127.0.0.1:" + std::to_string(closed.port()) + "/apnic/";
  auto bootstrap = [&](const std::string& apnic) {
    nlohmann::json v4 = {{"services",
                          {{{"193.0.0.0/8"}, {live + "ripe/"}},
                           {{"203.0.0.0/8"}, {apnic}},
                           {{"200.0.0.0/8"}, {live + "none/"}}}}};
    WriteFile(dir_ / "boot/ipv4.json", v4.dump());
  };
  bootstrap(dead);
  nlohmann::json rules = {{"/ripe/ip/193.0.6.139", {{"file", kPeerRdap + "ripe-ip.json"}}},
                          {"/apnic/ip/203.119.101.1", {{"file", kPeerRdap + "apnic-ip.json"}}}};
  WriteFile(dir_ / "serve/rules.json", rules.dump());
  std::remove((dir_ / "spam/one").c_str());
  MakeMaildir(dir_ / "Junk");
  WriteFile(dir_ / "Junk/cur/1.host:2,", CopyFrom("193.0.6.139"));
  WriteFile(dir_ / "Junk/cur/2.host:2,", CopyFrom("203.119.101.1"));
  WriteFile(dir_ / "Junk/cur/3.host:2,",
            CopyFrom("200.3.13.10"));  // the registry has no record: 404
  WriteFile(dir_ / "TOLVA.CFG",
            testsupport::Settings(kSettingsLines, {"Mailbox: Junk", "Move reported to: Reported"}));

  auto run = RunTolva(dir_.path());
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(run.out.find("Contact lookups off"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(
                "Not moved: Junk/cur/2.host:2, (a lookup failed)\nMoved 2 messages to Reported."),
            std::string::npos)
      << run.out;
  EXPECT_NE(
      ReadFile(dir_ / "tolva.log").find("Not moved: Junk/cur/2.host:2, (a lookup failed)\r\n"),
      std::string::npos);
  EXPECT_EQ(testsupport::ListDir(dir_ / "Junk/cur"), Lines{"2.host:2,"});

  bootstrap(live + "apnic/");
  auto again = RunTolva(dir_.path());
  ASSERT_EQ(again.exit_code, 0) << again.out << again.err;
  EXPECT_NE(again.out.find("Moved 1 message to Reported."), std::string::npos) << again.out;
  EXPECT_EQ(testsupport::ListDir(dir_ / "Junk/cur"), Lines{});
  bool to_apnic = false;
  for (const std::string& name : testsupport::ListDir(dir_ / "out")) {
    to_apnic = to_apnic || FirstLine(ReadFile(dir_ / ("out/" + name))) == "To: abuse@apnic.net";
  }
  EXPECT_TRUE(to_apnic);
}

// A registry's addresses are outside input that lands on a mail program's
// command line: only a plain address is used, the next one of the answer
// when one is refused, and the name's guess when none is left. BADNAME
// holds for the address and its domain, the reporter's domain never gets a
// complaint, and a cached address is checked as if just answered.
TEST_F(LookupRun, HostileRegistryAddressesNeverReachTheMailCommand) {
  struct Case {
    std::vector<std::string> emails;
    std::string badname;
    std::string cached;  // the cache's contact for the origin, "" for none
    std::string first_line;
  } cases[] = {
      {{"x$(touch${IFS}PWNED)@shell-evil.example"}, "", "", "mail postmaster@sender.example"},
      {{"abuse@net-one.example,extra-recipient", "abuse@net-one.example"},
       "",
       "",
       "mail abuse@net-one.example"},
      {{"<abuse@net-one.example>", "abuse@net-one.example;", "mailto:desk@net-one.example"},
       "",
       "",
       "mail desk@net-one.example"},
      {{"abuse@net-one.example\xe2\x80\xae", "ab\xc3\xa9@net-one.example"},
       "",
       "",
       "mail postmaster@sender.example"},
      {{"listed@net-one.example", "desk@net-two.example"},
       "listed@net-one.example",
       "",
       "mail desk@net-two.example"},
      {{"abuse@listed.example"}, "listed.example", "", "mail postmaster@sender.example"},
      {{"abuse@mail.example.org"},
       "",
       "",
       "mail postmaster@sender.example"},  // the reporter's domain
      {{"abuse@net-one.example"},
       "cached@net-one.example",
       "cached@net-one.example",
       "mail abuse@net-one.example"},
      {{"abuse@net-one.example"}, "", "x$(id)@net-one.example", "mail abuse@net-one.example"},
  };
  for (const Case& c : cases) {
    nlohmann::json properties = nlohmann::json::array();
    for (const std::string& email : c.emails)
      properties.push_back({"email", nlohmann::json::object(), "text", email});
    nlohmann::json answer = {
        {"rdapConformance", {"rdap_level_0"}},
        {"objectClassName", "ip network"},
        {"entities", {{{"roles", {"abuse"}}, {"vcardArray", {"vcard", properties}}}}}};
    WriteFile(dir_ / "serve/answer.json", answer.dump());
    nlohmann::json rules = {{"/ripe/ip/193.0.6.139", {{"file", dir_ / "serve/answer.json"}}}};
    WriteFile(dir_ / "serve/rules.json", rules.dump());
    WriteFile(dir_ / "BADNAME", c.badname.empty() ? "" : c.badname + "\n");
    std::remove((dir_ / "tolva.cache").c_str());
    if (!c.cached.empty()) {
      WriteFile(dir_ / "tolva.cache", "range 193.0.6.139-193.0.6.139 " + c.cached +
                                          " http://x.example/ip/1 9999999999\n");
    }
    std::remove((dir_ / "out/A").c_str());
    WriteFile(
        dir_ / "TOLVA.CFG",
        testsupport::Settings(kSettingsLines, {"Use Mail", "Reporter: Pat <pat@example.org>"}));
    auto run = RunTolva(dir_.path());
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(FirstLine(ReadFile(dir_ / "out/A")), c.first_line) << c.emails.front();
  }
}

// With lookups off, every message that needed one stays.
TEST_F(LookupRun, LookupsOffKeepEveryMessageThatNeededOne) {
  testsupport::WriteFile(dir_ / "boot/ipv4.json", "not json");
  std::remove((dir_ / "spam/one").c_str());
  MakeMaildir(dir_ / "Junk");
  WriteFile(dir_ / "Junk/cur/1.host:2,", CopyFrom("193.0.6.139"));
  WriteFile(dir_ / "TOLVA.CFG",
            testsupport::Settings(kSettingsLines, {"Mailbox: Junk", "Move reported to: Reported"}));
  auto run = RunTolva(dir_.path());
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Not moved: Junk/cur/1.host:2, (a lookup failed)"), std::string::npos)
      << run.out;
  EXPECT_EQ(testsupport::ListDir(dir_ / "Junk/cur"), Lines{"1.host:2,"});
}

// A cache that exists but cannot be read is left as it is, with one line.
TEST_F(LookupRun, UnreadableCacheIsLeftAndSaidOnce) {
  testsupport::MakeDir(dir_ / "tolva.cache");
  WriteFile(dir_ / "TOLVA.CFG", testsupport::Settings(kSettingsLines));
  auto run = RunTolva(dir_.path());
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(FirstLine(ReadFile(dir_ / "out/A")), "To: abuse@ripe.net");
  size_t said = run.out.find("tolva.cache cannot be read (");
  ASSERT_NE(said, std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Lookup cache", said + 1), std::string::npos)
      << run.out;  // once, and nothing written
  EXPECT_NE(run.out.find("): it is left as it is.\n", said), std::string::npos) << run.out;
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "tolva.cache"));
  EXPECT_FALSE(testsupport::Exists(dir_ / "tolva.cache.new"));
}

}  // namespace

namespace {

// The HTTP library and its own dependencies are loaded by runs that look
// contacts up, never linked into every run.
TEST(LookupLibrary, TheProgramIsNotLinkedAgainstTheHttpLibrary) {
  std::string command = "ldd '" + testsupport::TolvaBinary() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string listed;
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) listed.append(buffer, got);
  ASSERT_EQ(pclose(pipe), 0) << listed;
  EXPECT_EQ(listed.find("libcurl"), std::string::npos) << listed;
  EXPECT_NE(listed.find("libc.so"), std::string::npos) << listed;
}

}  // namespace
