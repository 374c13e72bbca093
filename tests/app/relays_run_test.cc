// tolva --relays seen from outside, on messages written like real provider
// chains (tests/fixtures/relays): what it shows and proposes, that the
// proposal finds each sender's own server as the origin, and its refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/mail_origin.h"
#include "support/scratch.h"

namespace {

using testsupport::ListDir;
using testsupport::ReadFile;
using testsupport::RunTolva;
using testsupport::ScratchDir;
using testsupport::WriteFile;

// Fixtures are read from the source tree, while the runs work on copies in a scratch directory.
// The std::string around the macro is needed so that + joins strings.
std::string Fixture(const std::string& name) {
  return std::string(TOLVA_SOURCE_DIR) + "/tests/fixtures/relays/" + name;
}

// A scratch directory holding copies of the fixtures and a settings file
// the mode must not read.
struct RelaysScene {
  ScratchDir dir;
  // The copies lie directly in the scratch directory, so a test can pass a bare name such as
  // "one.eml" to the run and find the same bare name in its output.
  RelaysScene() {
    // Most tests name only some of these files on the command line; the others must leave no trace
    // in the output. A file added here also has to be added to the exact directory listing that
    // the first test expects.
    for (const char* name : {"one.eml", "two.eml", "three.eml"}) {
      WriteFile(dir / name, ReadFile(Fixture(name)));
    }
    // The value is no number, so a run that did read the settings could hardly pass unnoticed.
    WriteFile(dir / "TOLVA.CFG", "Message lines: x\r\n");
  }
};

// The line of `out` that starts with `prefix`, without its line end.
std::string LineStarting(const std::string& out, const std::string& prefix) {
  // The search includes the newline before the prefix, so text in the middle of a line does not
  // match, and neither does the very first line of `out`. With several matches the last one wins.
  size_t at = out.rfind("\n" + prefix);
  if (at == std::string::npos) return {};
  // `at` is the newline before the line. For "a\nTrusted relays: x\n" it is 1 and the next newline
  // is 19, so 19 - 1 - 1 = 17 characters are taken from index 2. Without a closing newline, substr
  // stops at the end of the text.
  return out.substr(at + 1, out.find('\n', at + 1) - at - 1);
}

// The origin the run would find in the message `name` with `line` as the
// only "Trusted relays: " line.
std::string OriginWith(const std::string& line, const std::string& name) {
  analysis::TrustedRelays relays;
  // "Trusted relays: " is 16 characters long; what follows is the list of addresses. `line` must
  // have at least that length, since substr throws when it starts past the end.
  EXPECT_TRUE(analysis::AddTrustedRelays(line.substr(16), relays)) << line;
  analysis::OriginWalk walk;
  std::string field;
  std::string text = ReadFile(Fixture(name));
  // Hands over the field collected so far and empties it. With nothing collected it does nothing,
  // so it can be called at every new header, whether or not the one before was a Received field.
  auto feed = [&] {
    if (!field.empty()) analysis::FeedReceivedField(walk, relays, field);
    field.clear();
  };
  // A field may continue on the next line, so it is kept in `field` until a line shows that it is
  // complete. Fields reach the walk in file order, the topmost hop first.
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    std::string part = text.substr(start, end - start);
    // The empty line ends the headers, so nothing in the body is taken for a hop. This expects LF
    // line ends: with CRLF the line would hold "\r" and not be empty.
    if (part.empty()) break;
    if (part[0] == '\t' || part[0] == ' ') {
      // Unfolds the field: "Received: from a" followed by "\tby b" becomes "from a by b".
      // Continuations of other headers are dropped, because `field` is empty while they pass.
      if (!field.empty()) field += " " + part.substr(1);
      continue;
    }
    feed();
    if (part.rfind("Received: ", 0) == 0) field = part.substr(10);
  }
  // A Received field that is the last header has no header after it to trigger the feed, so it is
  // handed over here.
  feed();
  return walk.origin_found ? std::string(analysis::FormatIpAddress(walk.origin.address).view())
                           : "none";
}

TEST(RelaysRun, ShowsTheHopsAndProposesTheSharedPathsRelays) {
  RelaysScene scene;
  auto run = RunTolva(scene.dir.path(), {.args = {"--relays", "one.eml", "two.eml"}});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The fetch by the user's laptop names no sender and is not a hop; the
  // provider's two hops in a row in two.eml are one step of the path.
  EXPECT_EQ(run.out,
            "Received hops of one.eml, top down:\n"
            "    1. by mail.home.example from 2001:db8:5::22 (out2.isp.example)\n"
            "    2. by out2.isp.example from 10.20.0.7\n"
            "    3. by 10.20.0.7 from 10.20.0.11 (mx1.isp.example)\n"
            "    4. by mx1.isp.example from 203.0.113.40 (relay.fwd.example)\n"
            "  * 5. by relay.fwd.example from 192.0.2.10 (mail.sender-one.example)\n"
            "    6. by mail.sender-one.example from 10.1.1.5\n"
            "\n"
            "Received hops of two.eml, top down:\n"
            "    1. by mail.home.example from 198.51.100.21 (out1.isp.example)\n"
            "    2. by out1.isp.example from 10.20.1.3\n"
            "    3. by relay-int.isp.example from 10.20.0.8\n"
            "    4. by 10.20.0.8 from 10.20.0.12 (mx2.isp.example)\n"
            "    5. by mx2.isp.example from 203.0.113.41 (relay2.fwd.example)\n"
            "  * 6. by relay2.fwd.example from 192.0.2.20 (smtp.sender-two.example)\n"
            "    7. by smtp.sender-two.example from 198.18.7.77 (dsl-77.access.example)\n"
            "\n"
            "Received in every message, from the top: home.example, isp.example, a private "
            "network, isp.example, fwd.example.\n"
            "The hops above each deepest shared one (*) came from relays of yours:\n"
            "Trusted relays: 2001:db8:5::22 10.0.0.0/8 203.0.113.40 198.51.100.21 "
            "203.0.113.41\n");
  // Nothing made, nothing read beyond the messages.
  EXPECT_EQ(ListDir(scene.dir.path()),
            (std::vector<std::string>{"TOLVA.CFG", "one.eml", "three.eml", "two.eml"}));
}

TEST(RelaysRun, TheProposalMakesEachSendersServerTheOrigin) {
  struct Case {
    std::vector<std::string> messages;
    std::string line;
    std::vector<std::string> origins;  // per message of `messages`
  };
  const Case cases[] = {
      // Both through the forwarder: the forwarder's relays are the user's.
      {{"one.eml", "two.eml"},
       "Trusted relays: 2001:db8:5::22 10.0.0.0/8 203.0.113.40 198.51.100.21 203.0.113.41",
       {"192.0.2.10", "192.0.2.20"}},
      // One message came straight to the provider: the forwarder is not on
      // the shared path, so it stays the origin of forwarded mail.
      {{"one.eml", "three.eml"},
       "Trusted relays: 2001:db8:5::22 10.0.0.0/8",
       {"203.0.113.40", "192.0.2.30"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.messages[0] + " " + c.messages[1]);
    RelaysScene scene;
    std::vector<std::string> args = {"--relays"};
    args.insert(args.end(), c.messages.begin(), c.messages.end());
    auto run = RunTolva(scene.dir.path(), {.args = args});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::string line = LineStarting(run.out, "Trusted relays: ");
    // Not fatal, so that a changed proposal also shows which origins it changes.
    EXPECT_EQ(line, c.line);
    for (size_t i = 0; i < c.messages.size(); ++i) {
      EXPECT_EQ(OriginWith(line, c.messages[i]), c.origins[i]) << c.messages[i];
    }
  }
}

// The user's own server and a fetched mailbox: each path is read on its
// own, the proposal trusts the relays of both, and a message that shows a
// path no other message shows is named with the reason.
TEST(RelaysRun, MessagesByTwoPathsProposeTheRelaysOfBoth) {
  RelaysScene scene;
  // Copied here and not in RelaysScene, whose exact contents the first test checks.
  for (const char* name : {"four.eml", "five.eml", "six.eml"}) {
    WriteFile(scene.dir / name, ReadFile(Fixture(name)));
  }
  // The two paths are interleaved on purpose: hops are shown in the order of the arguments, while
  // the messages must be grouped by path even when they are not neighbours.
  auto run =
      RunTolva(scene.dir.path(),
               {.args = {"--relays", "one.eml", "four.eml", "two.eml", "six.eml", "five.eml"}});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // The first block with the empty line after it, hence + 2 for both newlines. Its full text is
  // checked in the first test, so here only its starred hop is.
  const std::string hops_of_one = run.out.substr(0, run.out.find("\n\n") + 2);
  EXPECT_EQ(run.out.substr(hops_of_one.size()),
            "Received hops of four.eml, top down:\n"
            "    1. by store1.mbox.example from 198.51.100.140 (mx-in2.mbox.example)\n"
            "  * 2. by mx-in2.mbox.example from 192.0.2.40 (mail.sender-four.example)\n"
            "\n"
            "Received hops of two.eml, top down:\n"
            "    1. by mail.home.example from 198.51.100.21 (out1.isp.example)\n"
            "    2. by out1.isp.example from 10.20.1.3\n"
            "    3. by relay-int.isp.example from 10.20.0.8\n"
            "    4. by 10.20.0.8 from 10.20.0.12 (mx2.isp.example)\n"
            "    5. by mx2.isp.example from 203.0.113.41 (relay2.fwd.example)\n"
            "  * 6. by relay2.fwd.example from 192.0.2.20 (smtp.sender-two.example)\n"
            "    7. by smtp.sender-two.example from 198.18.7.77 (dsl-77.access.example)\n"
            "\n"
            "Received hops of six.eml, top down:\n"
            "    1. by mx.isp.example from 192.0.2.60 (mail.sender-six.example)\n"
            "\n"
            "Received hops of five.eml, top down:\n"
            "    1. by store2.mbox.example from 198.51.100.139 (mx-in1.mbox.example)\n"
            "  * 2. by mx-in1.mbox.example from 192.0.2.50 (out.sender-five.example)\n"
            "\n"
            "Path by home.example: one.eml, two.eml.\n"
            "  Received in every message of it, from the top: home.example, isp.example, a private "
            "network, isp.example, fwd.example.\n"
            "Path by mbox.example: four.eml, five.eml.\n"
            "  Received in every message of it, from the top: mbox.example.\n"
            "Not on a path: six.eml: only one message came by mx.isp.example.\n"
            "The hops above each deepest shared one (*) came from relays of yours:\n"
            "Trusted relays: 2001:db8:5::22 10.0.0.0/8 203.0.113.40 198.51.100.21 203.0.113.41 "
            "198.51.100.140 198.51.100.139\n");
  // The deepest shared hop of one.eml is marked as it is without the others.
  EXPECT_NE(hops_of_one.find("  * 5. by relay.fwd.example from 192.0.2.10"), std::string::npos)
      << hops_of_one;
  const std::string line = LineStarting(run.out, "Trusted relays: ");
  const std::pair<const char*, const char*> origins[] = {{"one.eml", "192.0.2.10"},
                                                         {"two.eml", "192.0.2.20"},
                                                         {"four.eml", "192.0.2.40"},
                                                         {"five.eml", "192.0.2.50"},
                                                         {"six.eml", "192.0.2.60"}};
  for (const auto& [name, origin] : origins) EXPECT_EQ(OriginWith(line, name), origin) << name;
}

// Two unusable messages stand between two good ones. They must neither stop the run nor change the
// proposal, which is the same as for one.eml and two.eml alone.
TEST(RelaysRun, MessagesOnNoSharedPathAreNamedWithTheReason) {
  RelaysScene scene;
  WriteFile(scene.dir / "nohops.eml", "Subject: hi\r\n\r\nbody\r\n");
  // After "by" there is only a comment in parentheses, so the hop has a sending address but no
  // receiving host to group it by.
  WriteFile(scene.dir / "nohost.eml",
            "Received: from a.example (a.example [192.0.2.50]) by (x); Tue, 10 Dec 1996 10:00:00 "
            "+0100\r\n"
            "Subject: hi\r\n\r\nbody\r\n");
  auto run = RunTolva(scene.dir.path(),
                      {.args = {"--relays", "one.eml", "nohops.eml", "nohost.eml", "two.eml"}});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("Path by home.example: one.eml, two.eml.\n"), std::string::npos)
      << run.out;
  // The text runs on into "The hops above" to fix the order too: the reasons follow the arguments
  // and stand directly before the proposal.
  EXPECT_NE(run.out.find("Not on a path: nohops.eml: it has no Received hop.\n"
                         "Not on a path: nohost.eml: its top hop names no receiving host.\n"
                         "The hops above"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(LineStarting(run.out, "Trusted relays: "),
            "Trusted relays: 2001:db8:5::22 10.0.0.0/8 203.0.113.40 198.51.100.21 203.0.113.41");
}

TEST(RelaysRun, MessagesWithoutASharedTopProposeNothing) {
  RelaysScene scene;
  // The receiving host belongs to another domain than the top hop of one.eml, so each message is
  // alone on its path.
  WriteFile(scene.dir / "other.eml",
            "Received: from a.example (a.example [192.0.2.50])\r\n"
            "\tby mx.elsewhere.example (Postfix) with ESMTP id 1;\r\n"
            "\tTue, 10 Dec 1996 10:00:00 +0100\r\n"
            "Subject: hi\r\n\r\nbody\r\n");
  auto run = RunTolva(scene.dir.path(), {.args = {"--relays", "one.eml", "other.eml"}});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // Four spaces and no star before the number: without a shared hop there is none to mark.
  EXPECT_NE(run.out.find("Received hops of other.eml, top down:\n"
                         "    1. by mx.elsewhere.example from 192.0.2.50 (a.example)\n"),
            std::string::npos)
      << run.out;
  // LineStarting returns an empty string when no line matches, so this demands that the proposal
  // line be absent. Finding nothing to propose still counts as success, with exit code 0.
  EXPECT_EQ(LineStarting(run.out, "Trusted relays: "), "");
  EXPECT_NE(
      run.out.find("\nNot on a path: one.eml: only one message came by mail.home.example.\n"
                   "Not on a path: other.eml: only one message came by mx.elsewhere.example.\n"
                   "The messages share no receiving host from the top: no relays to "
                   "propose.\n"),
      std::string::npos)
      << run.out;
}

// The output is compared whole, so a refusal must come alone, without hops of the files that could
// be read. The escape byte in the last file name has to appear as ^[ and not reach the terminal
// raw.
TEST(RelaysRun, RefusesWithOneLine) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"--relays"},
       "tolva --relays needs two or more messages from different senders: tolva --relays "
       "FILE FILE...\n"},
      {{"--relays", "one.eml"},
       "tolva --relays needs two or more messages from different senders: tolva --relays "
       "FILE FILE...\n"},
      // Nothing is shown before every file is read.
      {{"--relays", "one.eml", "two.eml", "missing.eml"},
       "Cannot read missing.eml: No such file or directory.\n"},
      {{"--relays", "one.eml", "sub"}, "Cannot read sub: Is a directory.\n"},
      {{"--relays", "one.eml", "bad\x1b[2J.eml"},
       "Cannot read bad^[[2J.eml: No such file or directory.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    RelaysScene scene;
    // Made for the case that passes a directory as a message; the other cases do not name it.
    testsupport::MakeDir(scene.dir / "sub");
    auto run = RunTolva(scene.dir.path(), {.args = c.args});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, c.out);
  }
}

}  // namespace
