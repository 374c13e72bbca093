/*
 * Checks how the keys for contact lookups are read: which values are accepted and in what form
 * they are stored, which are refused, and what a refused value does to a whole run. Two tests pass
 * single lines to the settings reader through Read and tell acceptance from refusal by whether the
 * problem's key stays empty. The last runs the program on a settings file in a scratch directory
 * and looks at its exit code, its output and the files left behind.
 */
#include <gtest/gtest.h>

#include <string>

#include "settings/mail_settings.h"
#include "support/scratch.h"

namespace {

using testsupport::CrLf;
using testsupport::RunTolva;
using testsupport::ScratchDir;

// True is expected for refused values too, so only `problem` tells a bad value from a good one.
// Callers pass a new one for each line, so that no key is left over from the line before.
settings::MailSettings Read(const std::string& line, settings::SettingProblem& problem) {
  settings::MailSettings mail;
  EXPECT_TRUE(settings::ReadMailSettingLine(line, mail, problem)) << line;
  return mail;
}

TEST(LookupSettings, ValuesAsStored) {
  ScratchDir dir;
  struct Case {
    std::string line;
    std::string settings::MailSettings::*field;
    // Not always the text as written: a zone loses its final dot, and a server without a port gets
    // 53. So 2001:db8::53 becomes [2001:db8::53]:53, the brackets keeping address and port apart.
    std::string stored;
  } cases[] = {
      {"RDAP bootstrap: https://data.example/rdap/", &settings::MailSettings::RdapBootstrap,
       "https://data.example/rdap/"},
      {"RDAP bootstrap: " + dir.path(), &settings::MailSettings::RdapBootstrap, dir.path()},
      {"Abuse zone: abuse.example.", &settings::MailSettings::AbuseZone, "abuse.example"},
      {"Abuse zone: _abuse.x-1.example", &settings::MailSettings::AbuseZone, "_abuse.x-1.example"},
      {"DNS server: 127.0.0.1:5353", &settings::MailSettings::DnsServer, "127.0.0.1:5353"},
      {"DNS server: 192.0.2.53", &settings::MailSettings::DnsServer, "192.0.2.53:53"},
      {"DNS server: [::1]:5353", &settings::MailSettings::DnsServer, "[::1]:5353"},
      {"DNS server: 2001:db8::53", &settings::MailSettings::DnsServer, "[2001:db8::53]:53"},
      {"Lookup cache: cache/lookups", &settings::MailSettings::LookupCacheFile, "cache/lookups"},
  };
  for (const Case& c : cases) {
    settings::SettingProblem problem;
    settings::MailSettings mail = Read(c.line, problem);
    EXPECT_TRUE(problem.key.empty()) << c.line << ": " << problem.reason;
    EXPECT_EQ(mail.*c.field, c.stored) << c.line;
  }
  settings::SettingProblem problem;
  EXPECT_TRUE(Read("Look up contacts", problem).LookUpContacts);
}

// Several values are one step from a good one: the first lacks only its final slash, and ports 0
// and 65536 lie just outside 1 to 65535. The long row of nines exceeds even 64 bits.
TEST(LookupSettings, InvalidValuesAreRefused) {
  for (const char* line : {"RDAP bootstrap: https://data.example/rdap",
                           "RDAP bootstrap: https:///rdap/",
                           "RDAP bootstrap: ftp://data.example/",
                           "RDAP bootstrap: no/such/directory",
                           "RDAP bootstrap: ",
                           "RDAP bootstrap: http://x.example/a b/",
                           "Abuse zone: ",
                           "Abuse zone: a..example",
                           "Abuse zone: abuse example",
                           "Abuse zone: .example",
                           "DNS server: ",
                           "DNS server: localhost",
                           "DNS server: 127.0.0.1:0",
                           "DNS server: 127.0.0.1:65536",
                           "DNS server: 127.0.0.1:x",
                           "DNS server: [127.0.0.1]:53",
                           "DNS server: [::1",
                           "DNS server: [::1]5353",
                           "DNS server: 1.2.3.4:",
                           "DNS server: 1.2.3.4:99999999999999999999999",
                           "Lookup cache: ",
                           "Lookup cache: dir/"}) {
    settings::SettingProblem problem;
    Read(line, problem);
    EXPECT_FALSE(problem.key.empty()) << line;
    EXPECT_FALSE(problem.reason.empty()) << line;
  }
}

// As every mail key's: one line naming key and value, exit 1, nothing made.
TEST(LookupSettings, InvalidValueEndsTheRunBeforeAnyFile) {
  ScratchDir dir;
  testsupport::MakeDir(dir / "out");
  // The bad line comes last, so a run that acted on each line as it read it would already have the
  // output directory and log file to work with.
  testsupport::WriteFile(dir / "TOLVA.CFG",
                         CrLf({"Put messages to postmaster in: out", "Log file: tolva.log",
                               "Look up contacts", "DNS server: 10.0.0.1:99999"}));
  auto run = RunTolva(dir.path());
  EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
  EXPECT_NE(
      run.out.find("\nInvalid setting \"DNS server: \" with the value \"10.0.0.1:99999\": not "
                   "ADDRESS[:PORT] with an IP address and a port from 1 to 65535.\n"),
      std::string::npos)
      << run.out;
  EXPECT_TRUE(testsupport::ListDir(dir / "out").empty());
  EXPECT_FALSE(testsupport::Exists(dir / "tolva.log"));
  EXPECT_FALSE(testsupport::Exists(dir / "tolva.cache"));
}

}  // namespace
