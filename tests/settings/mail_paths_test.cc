// "~/" in the paths of the mail keys stands for the home directory, as in the
// mail tools' own settings; nowhere else in a value, and never "~user/".
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "settings/mail_settings.h"
#include "support/scratch.h"

namespace {

using Mail = settings::MailSettings;

// Sets HOME for one test and puts the old value back.
class HomeSet {
 public:
  explicit HomeSet(const char* value) {
    const char* old = std::getenv("HOME");
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value != nullptr) {
      setenv("HOME", value, 1);
    } else {
      unsetenv("HOME");
    }
  }
  ~HomeSet() {
    if (had_) {
      setenv("HOME", old_.c_str(), 1);
    } else {
      unsetenv("HOME");
    }
  }

 private:
  bool had_ = false;
  std::string old_;
};

std::string Stored(const std::string& line, std::string Mail::*field,
                   settings::SettingProblem& problem) {
  Mail mail;
  EXPECT_TRUE(settings::ReadMailSettingLine(line, mail, problem)) << line;
  return mail.*field;
}

TEST(MailPaths, LeadingTildeSlashIsTheHomeDirectory) {
  testsupport::ScratchDir home;
  testsupport::MakeDir(home / "rdap");
  HomeSet set((home.path() + "/").c_str());  // a trailing "/" is not doubled
  struct Case {
    std::string line;
    std::string Mail::*field;
    std::string stored;
  } cases[] = {
      {"Move reported to: ~/Mail/Reported", &Mail::MoveReportedTo, home / "Mail/Reported"},
      {"Abuse contacts in: ~/ABUSE", &Mail::AbuseContactsFile, home / "ABUSE"},
      {"Lookup cache: ~/.cache/tolva", &Mail::LookupCacheFile, home / ".cache/tolva"},
      {"RDAP bootstrap: ~/rdap", &Mail::RdapBootstrap, home / "rdap"},
      // Only a leading "~/".
      {"Abuse contacts in: ~pat/ABUSE", &Mail::AbuseContactsFile, "~pat/ABUSE"},
      {"Abuse contacts in: ~", &Mail::AbuseContactsFile, "~"},
      {"Lookup cache: cache/~/x", &Mail::LookupCacheFile, "cache/~/x"},
  };
  for (const Case& c : cases) {
    settings::SettingProblem problem;
    EXPECT_EQ(Stored(c.line, c.field, problem), c.stored) << c.line;
    EXPECT_TRUE(problem.key.empty()) << c.line << ": " << problem.reason;
  }
  Mail mail;
  settings::SettingProblem problem;
  ASSERT_TRUE(settings::ReadMailSettingLine("Mailbox: ~/Mail/Junk", mail, problem));
  EXPECT_EQ(mail.Mailboxes, std::vector<std::string>{home / "Mail/Junk"});
}

// Without a home directory "~/" stands for nothing: the value is refused
// rather than read as a directory named "~" below the current one.
TEST(MailPaths, TildeWithoutAHomeIsRefused) {
  for (const char* home : {static_cast<const char*>(nullptr), "", "relative/home"}) {
    HomeSet set(home);
    for (const char* line :
         {"Mailbox: ~/Mail/Junk", "Move reported to: ~/Mail/Reported", "Abuse contacts in: ~/ABUSE",
          "Lookup cache: ~/tolva.cache", "RDAP bootstrap: ~/rdap/"}) {
      Mail mail;
      settings::SettingProblem problem;
      ASSERT_TRUE(settings::ReadMailSettingLine(line, mail, problem)) << line;
      EXPECT_FALSE(problem.key.empty()) << line;
      EXPECT_NE(problem.reason.find("no home directory"), std::string::npos) << problem.reason;
      EXPECT_EQ(problem.value.substr(0, 2), "~/") << "the value as written";
    }
  }
}

}  // namespace
