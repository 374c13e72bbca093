// "Move reported to: " seen from outside: whole runs over a Maildir whose
// reported messages leave it, messages kept for a reason the run names,
// values refused before any file, and runs killed at random points, after
// which no message is ever lost or kept twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/mailbox_writer.h"
#include "support/other_file_system.h"
#include "support/scratch.h"

namespace {

using mailtest::kFromLine;
using mailtest::Snapshot;
using mailtest::WriteMailbox;
using testsupport::CrLf;
using testsupport::Exists;
using testsupport::ListDir;
using testsupport::MakeDir;
using testsupport::OtherFileSystemDir;
using testsupport::ReadFile;
using testsupport::RunResult;
using testsupport::RunTolva;
using testsupport::ScratchDir;
using testsupport::WriteFile;
using Lines = std::vector<std::string>;

const Lines kSettingsLines = {
    "Put messages to postmaster in: out",
    "Log file: tolva.log",
    "Message subject: Unsolicited mail from your site",
    "Message lines: 1",
    "Please look into this message.",
    "Signature1: Pat Example",
    "Signature2: pat@example.org",
    "Reporter: Pat Example <pat@example.org>",
    "Mailbox: Junk",
};

const std::string kSend = "Send with: dd of=/dev/null status=none";

// A mail whose Path site gets one complaint; without a site, none.
std::string Mail(const std::string& site, const std::string& subject) {
  std::string path = site.empty() ? "" : "Path: " + site + "!not-for-mail\n";
  return path + "From: seller@spam.example\nSubject: " + subject + "\n\nBuy now.\n";
}

void MakeMaildir(const std::string& path) {
  MakeDir(path);
  for (const char* sub : {"/cur", "/new", "/tmp"}) MakeDir(path + sub);
}

// The lines of standard output that the moving writes.
Lines MoveLines(const std::string& out) {
  Lines lines;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(start, end - start);
    if (line.starts_with("Not moved: ") || line.starts_with("Moved ") ||
        line.starts_with("Finished moving ")) {
      lines.push_back(line);
    }
    start = end + 1;
  }
  return lines;
}

struct MoveScene {
  ScratchDir dir;
  explicit MoveScene(const Lines& extra) {
    MakeDir(dir / "out");
    MakeMaildir(dir / "Junk");
    Lines lines = kSettingsLines;
    lines.insert(lines.end(), extra.begin(), extra.end());
    WriteFile(dir / "TOLVA.CFG", CrLf(lines));
  }
  void Put(const std::string& place, const std::string& bytes) const {
    WriteFile(dir / ("Junk/" + place), bytes);
  }
};

TEST(MoveRun, ReportedMessagesLeaveTheMaildirAndTheRestStaysNamed) {
  MoveScene scene({"Mailbox: spam.mbox", "Move reported to: Reported"});
  // As mbsync names them: the number in the folder after ",U=".
  scene.Put("new/1700000003.5_1.host,U=3", Mail("relay.example.net", "ink"));
  scene.Put("cur/1700000001.5_1.host,U=1:2,F", Mail("gw.example.org", "pills"));
  scene.Put("cur/1700000002.5_1.host,U=2:2,", Mail("", "no site"));
  WriteMailbox(scene.dir, "mbox", "spam.mbox", {{"", kFromLine + Mail("mx.example.com", "x")}});
  const auto mbox = Snapshot(scene.dir / "spam.mbox");

  RunResult run = RunTolva(scene.dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(ListDir(scene.dir / "out"), (Lines{"A", "B", "C"}));
  const Lines said = {"Not moved: Junk/cur/1700000002.5_1.host,U=2:2, (no complaint made)",
                      "Moved 2 messages to Reported."};
  EXPECT_EQ(MoveLines(run.out), said);
  EXPECT_EQ(ListDir(scene.dir / "Reported/cur"),
            (Lines{"1700000001.5_1.host:2,F", "1700000003.5_1.host:2,"}));
  EXPECT_EQ(ReadFile(scene.dir / "Reported/cur/1700000001.5_1.host:2,F"),
            Mail("gw.example.org", "pills"));
  EXPECT_EQ(ListDir(scene.dir / "Junk/new"), Lines{});
  EXPECT_EQ(ListDir(scene.dir / "Junk/cur"), Lines{"1700000002.5_1.host,U=2:2,"});
  EXPECT_EQ(Snapshot(scene.dir / "spam.mbox"), mbox);
  const std::string log = ReadFile(scene.dir / "tolva.log");
  EXPECT_NE(log.find(said[0] + "\r\n"), std::string::npos);

  // The next run sees only the message it could not report, and says so again.
  RunResult again = RunTolva(scene.dir.path());
  ASSERT_EQ(again.exit_code, 0) << again.out << again.err;
  EXPECT_EQ(MoveLines(again.out), (Lines{said[0], "Moved 0 messages to Reported."}));
  EXPECT_NE(again.out.find("2 spam articles reported.\n1 email messages created."),
            std::string::npos);
  EXPECT_EQ(ListDir(scene.dir / "Reported/cur").size(), 2u);
}

TEST(MoveRun, AMessageWithAComplaintNotSentStays) {
  const struct {
    const char* name;
    Lines extra;
    int exit_code;
    Lines said;
    Lines reported;
  } cases[] = {
      {"all sent", {kSend}, 0, {"Moved 2 messages to Reported."}, {"1:2,", "2:2,"}},
      {"the second held back by the send limit",
       {kSend, "Send limit: 1"},
       0,
       {"Not moved: Junk/cur/2:2, (a complaint not sent)", "Moved 1 message to Reported."},
       {"1:2,"}},
      {"the command fails",
       {"Send with: false"},
       4,
       {"Not moved: Junk/cur/1:2, (a complaint not sent)",
        "Not moved: Junk/cur/2:2, (a complaint not sent)", "Moved 0 messages to Reported."},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Lines extra = c.extra;
    extra.push_back("Move reported to: Reported");
    MoveScene scene(extra);
    scene.Put("cur/1:2,", Mail("relay.example.net", "ink"));
    scene.Put("cur/2:2,", Mail("relay.example.net", "pills"));  // the same address
    RunResult run = RunTolva(scene.dir.path());
    EXPECT_EQ(run.exit_code, c.exit_code) << run.out << run.err;
    EXPECT_EQ(MoveLines(run.out), c.said);
    EXPECT_EQ(ListDir(scene.dir / "Reported/cur"), c.reported);
    EXPECT_EQ(ListDir(scene.dir / "Junk/cur").size(), 2 - c.reported.size());
  }
  // Held back in one run, sent and moved in the next; the one sent before is
  // not sent again.
  MoveScene scene({kSend, "Send limit: 1", "Move reported to: Reported"});
  scene.Put("cur/1:2,", Mail("relay.example.net", "ink"));
  scene.Put("cur/2:2,", Mail("relay.example.net", "pills"));  // the same address
  ASSERT_EQ(RunTolva(scene.dir.path()).exit_code, 0);
  RunResult next = RunTolva(scene.dir.path());
  EXPECT_EQ(next.exit_code, 0) << next.out << next.err;
  EXPECT_EQ(MoveLines(next.out), Lines{"Moved 1 message to Reported."});
  EXPECT_EQ(ListDir(scene.dir / "Reported/cur"), (Lines{"1:2,", "2:2,"}));
  EXPECT_EQ(ListDir(scene.dir / "Junk/cur"), Lines{});
}

TEST(MoveRun, AnUnusableDestinationIsRefusedBeforeAnyFile) {
  const std::string head = "Invalid setting \"Move reported to: \" with the value \"";
  const struct {
    std::string value;
    std::string line;
  } cases[] = {
      {"", head + "\": no path."},
      {"TOLVA.CFG", head + "TOLVA.CFG\": not a directory."},
      {"out", head + "out\": a directory without cur/."},
      {"Junk", head + "Junk\": the Maildir of a \"Mailbox: \" line."},
      {"./Junk/", head + "./Junk/\": the Maildir of a \"Mailbox: \" line."},
      {"gone/Reported", head + "gone/Reported\": the directory it would be made in is missing."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    MoveScene scene({"Move reported to: " + c.value});
    scene.Put("cur/1:2,", Mail("relay.example.net", "ink"));
    RunResult run = RunTolva(scene.dir.path());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.out.find("\n" + c.line + "\n"), std::string::npos) << run.out;
    EXPECT_EQ(ListDir(scene.dir / "out"), Lines{});
    EXPECT_FALSE(Exists(scene.dir / "tolva.log"));
    EXPECT_EQ(ListDir(scene.dir / "Junk/cur"), Lines{"1:2,"});
  }
}

// Every message of the Junk Maildir, wherever it is now: the files in Junk's
// new/ and cur/ and Reported's cur/ by the subject they hold.
std::map<std::string, Lines> WhereMessagesAre(const std::string& junk,
                                              const std::string& reported) {
  std::map<std::string, Lines> places;
  for (const std::string& dir : {junk + "/new", junk + "/cur", reported + "/cur"}) {
    if (!Exists(dir)) continue;
    for (const std::string& name : ListDir(dir)) {
      const std::string bytes = ReadFile(dir + "/" + name);
      places[bytes].push_back(dir + "/" + name);
    }
  }
  return places;
}

// Runs killed with SIGKILL just before a random change to the file system
// (a seeded choice among about as many as a run makes): the complaint files, the
// log, the sending and each step of each move. After every run each message
// is whole in Junk or in Reported, in both only while the copy of a move
// across file systems that was cut short is still in Reported's tmp/; the
// next whole run settles that, and every reported message is in Reported
// once.
TEST(MoveRun, RunsKilledAtRandomPointsNeverLoseOrDoubleAMessage) {
  constexpr int kMessages = 12;
  constexpr int kRounds = 8;
  constexpr int kRunsPerRound = 6;
  for (bool across : {false, true}) {
    SCOPED_TRACE(across ? "across file systems" : "on one file system");
    std::mt19937 random(20261217);
    int killed = 0;
    int moves_cut_short = 0;
    for (int round = 0; round < kRounds; ++round) {
      MoveScene scene({kSend});
      OtherFileSystemDir other(scene.dir.path());
      if (across && other.path().empty()) GTEST_SKIP() << "no second file system at /dev/shm";
      const std::string reported = across ? other.path() + "/Reported" : scene.dir / "Reported";
      WriteFile(scene.dir / "TOLVA.CFG",
                ReadFile(scene.dir / "TOLVA.CFG") + CrLf({"Move reported to: " + reported}));
      std::vector<std::string> mails;
      for (int i = 0; i < kMessages; ++i) {
        // Every fifth message has no site and stays in Junk.
        const std::string site = i % 5 == 4 ? "" : "relay" + std::to_string(i) + ".example.net";
        mails.push_back(Mail(site, "offer " + std::to_string(i)) + std::string(i * 700, 'x') +
                        "\n");
        const std::string place = i % 2 == 0 ? "new/" : "cur/";
        scene.Put(place + "17000000" + std::to_string(10 + i) +
                      ".1_1.host,U=" + std::to_string(i + 1) + (i % 2 == 0 ? "" : ":2,S"),
                  mails.back());
      }
      auto check = [&](bool settled) {
        auto places = WhereMessagesAre(scene.dir / "Junk", reported);
        size_t in_tmp = 0;
        for (const std::string& name : ListDir(reported + "/tmp")) {
          if (name.starts_with("tolva-move-")) ++in_tmp;
        }
        size_t doubled = 0;
        for (const std::string& mail : mails) {
          ASSERT_GE(places[mail].size(), 1u) << "lost: " << mail.substr(0, 60);
          ASSERT_LE(places[mail].size(), 2u);
          if (places[mail].size() == 2) ++doubled;
        }
        // Nothing but whole messages: no partial copy anywhere.
        EXPECT_EQ(places.size(), mails.size());
        EXPECT_LE(doubled, in_tmp);
        if (settled) {
          EXPECT_EQ(doubled, 0u);
        }
        moves_cut_short += static_cast<int>(doubled);
      };
      // Killed runs until one ends by itself, each killed anywhere in about
      // as many changes as a first run makes (a move across file systems
      // takes several).
      for (int i = 0; i < kRunsPerRound; ++i) {
        const int at = std::uniform_int_distribution<int>(1, across ? 100 : 60)(random);
        RunResult run =
            RunTolva(scene.dir.path(), {.env = {"TOLVA_TEST_KILL_AT=" + std::to_string(at)}});
        check(false);
        if (run.exit_code != 128 + 9) break;
        ++killed;
      }
      RunResult whole = RunTolva(scene.dir.path());
      ASSERT_EQ(whole.exit_code, 0) << whole.out << whole.err;
      check(true);
      auto places = WhereMessagesAre(scene.dir / "Junk", reported);
      for (int i = 0; i < kMessages; ++i) {
        const bool stays = i % 5 == 4;
        EXPECT_EQ(places[mails[i]][0].starts_with(reported), !stays) << places[mails[i]][0];
      }
    }
    EXPECT_GE(killed, kRounds);
    if (across) {
      EXPECT_GT(moves_cut_short, 0);
    }
  }
}

}  // namespace
