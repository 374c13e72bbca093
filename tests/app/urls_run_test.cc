// tolva --urls seen from outside: the addresses of each file in order, each
// once, how several files are parted, files that cannot be read; no
// settings read and no file made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scratch.h"

namespace {

using testsupport::ListDir;
using testsupport::MakeDir;
using testsupport::RunTolva;
using testsupport::ScratchDir;
using testsupport::WriteFile;

const std::string kMimeCopy =
    "From: deals@example.com\r\n"
    "Subject: Cheap pills\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/alternative; boundary=\"b1\"\r\n"
    "\r\n"
    "--b1\r\n"
    "Content-Type: text/plain; charset=iso-8859-1\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n"
    "\r\n"
    "Buy at http://www.pills.exam=\r\nple.com/buy?id=3D7, or www.Pills.Example.com.\r\n"
    "Write to orders@Pills.Example.com; see http://1113515555/ (our mirror).\r\n"
    "--b1\r\n"
    "Content-Type: text/html\r\n"
    "\r\n"
    "<a href=\"http://www.pills.example.com/buy?id=7\">Buy</a>"
    "<img src=\"http://0x425ee623/logo.png\"> caf\xC3\xA9.example.com\r\n"
    "--b1--\r\n";

const std::string kNewsCopy =
    "Path: news.example.net!spam.example.org\r\n"
    "Subject: Make money fast\r\n"
    "\r\n"
    "Details at ftp.money.example.net/plan.txt and www.money.example.net!\r\n";

TEST(UrlsRun, OneFileGivesItsAddressesAndNothingElse) {
  ScratchDir dir;
  WriteFile(dir / "copy", kMimeCopy);
  // Settings that a run would refuse are never read.
  WriteFile(dir / "TOLVA.CFG", "Mailbox: missing.mbox\r\n");
  // Taken after both files are written, so an equal listing at the end means the run added and
  // removed nothing.
  const auto before = ListDir(dir.path());
  auto run = RunTolva(dir.path(), {.args = {"--urls", "copy"}});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "http://www.pills.example.com/buy?id=7\n"
            "http://www.pills.example.com\n"
            "mailto:orders@pills.example.com\n"
            "http://66.94.230.35/\n"
            "http://66.94.230.35/logo.png\n"
            "http://xn--caf-dma.example.com\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ListDir(dir.path()), before);
}

TEST(UrlsRun, SeveralFilesArePartedAndAnUnreadableOneFailsTheRun) {
  ScratchDir dir;
  WriteFile(dir / "news", kNewsCopy);
  WriteFile(dir / "mime", kMimeCopy);
  WriteFile(dir / "empty", "");
  MakeDir(dir / "folder");
  // Repeats are dropped within a file, not across files, so news gives its whole block both times.
  // The unreadable names stand between readable ones, which shows that the run goes on past them.
  auto run =
      RunTolva(dir.path(), {.args = {"--urls", "news", "missing", "empty", "folder", "news"}});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out,
            "==> news <==\n"
            "ftp://ftp.money.example.net/plan.txt\n"
            "http://www.money.example.net\n"
            "\n"
            "==> missing <==\n"
            "Cannot read missing: No such file or directory\n"
            "\n"
            "==> empty <==\n"
            "\n"
            "==> folder <==\n"
            "Cannot read folder: Is a directory\n"
            "\n"
            "==> news <==\n"
            "ftp://ftp.money.example.net/plan.txt\n"
            "http://www.money.example.net\n");
}

// The reading rules as --urls shows them: each case is a copy's body, as
// plain text or an HTML part, and the lines printed for it.
TEST(UrlsRun, ReadingRulesTable) {
  const struct {
    const char* type;  // of the copy's one part
    const char* body;
    const char* lines;
  } cases[] = {
      {"text/plain", "your account is ready.Click here", "http://ready.click\n"},
      {"text/plain",
       "-----www.a.example-----\r\n....www.b.example....\r\n@www.c.example .www.d.example",
       "http://www.a.example\nhttp://www.b.example\nhttp://www.c.example\nhttp://www.d.example\n"},
      {"text/plain", "http://shop.example.com/deal- a-.example.com www.-b.example.com",
       "http://shop.example.com/deal\n"},
      {"text/plain", "sentto-4934-foo=addr.com@verper.com",
       "mailto:sentto-4934-foo=addr.com@verper.com\n"},
      {"text/plain", "https://maps.example.com/url?q=https%3A%2F%2Fevil.example.org%2F&sa=D",
       "https://maps.example.com/url?q=https%3A%2F%2Fevil.example.org%2F&sa=D\n"
       "https://evil.example.org/\n"},
      {"text/html",
       "<base href='http://spam.example.com/catalog/'><a href='../map.html'>map</a>"
       "<a href='/catalog/./a/../b.html'>b</a>",
       "http://spam.example.com/map.html\nhttp://spam.example.com/catalog/b.html\n"},
      {"text/html",
       "<a href='http://l.example.com/l.php?u=http%3A%2F%2Fland.example.net%2Fx'>x</a>"
       "<img src='http://cdn.example.org/logo.png'> a.menu {",
       "http://l.example.com/l.php?u=http%3A%2F%2Fland.example.net%2Fx\n"
       "http://land.example.net/x\nhttp://cdn.example.org/logo.png\nhttp://a.menu\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    ScratchDir dir;
    // The std::string has to come first, since a literal and a char pointer cannot be added. The
    // empty line after the type ends the headers.
    WriteFile(dir / "copy", std::string("Subject: x\r\nMIME-Version: 1.0\r\nContent-Type: ") +
                                c.type + "\r\n\r\n" + c.body + "\r\n");
    auto run = RunTolva(dir.path(), {.args = {"--urls", "copy"}});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, c.lines);
  }
}

TEST(UrlsRun, WithoutFilesSaysHowToUseIt) {
  ScratchDir dir;
  auto run = RunTolva(dir.path(), {.args = {"--urls"}});
  // The code is that of a failure, yet the usage line goes to standard output.
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "usage: tolva --urls FILE...\n");
  EXPECT_TRUE(ListDir(dir.path()).empty());
}

}  // namespace
