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
  // Taken before the run, so that a log or any other new file would show in the comparison at the
  // end.
  const auto before = ListDir(dir.path());
  auto run = RunTolva(dir.path(), {.args = {"--urls", "copy"}});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // The link in the HTML part repeats the first address of the plain part and is not printed
  // again, while the bare host is an address of its own. Host names come out in lower case,
  // without the sentence's full stop.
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
  auto run =
      RunTolva(dir.path(), {.args = {"--urls", "news", "missing", "empty", "folder", "news"}});
  EXPECT_EQ(run.exit_code, 1);
  // A read error stands under its file's heading on standard output, and the files after it are
  // still handled; the exit code alone tells of the failure. An empty file leaves just its
  // heading.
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

TEST(UrlsRun, WithoutFilesSaysHowToUseIt) {
  ScratchDir dir;
  auto run = RunTolva(dir.path(), {.args = {"--urls"}});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "usage: tolva --urls FILE...\n");
  EXPECT_TRUE(ListDir(dir.path()).empty());
}

}  // namespace
