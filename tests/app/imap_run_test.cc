// Reporting from a mail server's Junk folder against a real Dovecot server
// and mbsync, from a copy of examples/imap, with mbsync's default Maildir
// names (the folder's number in each name) and with "AltMap yes" (numbers
// kept apart): the server has no Reported folder, and the first sync makes
// it; the three spams in Junk are reported once, to their origin's abuse
// desk, and end up in Reported on the server, unread; INBOX is untouched; a
// second round reports and changes nothing. The server, its configuration
// and the syncs are run by tests/app/imap_run.py.
#include <gtest/gtest.h>

#include <string>

#include "support/scratch.h"

namespace {

using testsupport::RunResult;
using testsupport::RunTolva;
using testsupport::ScratchDir;
using testsupport::TolvaBinary;

TEST(ImapRun, JunkIsReportedOnceAndMovedToReportedOnTheServer) {
  for (const char* altmap : {"no", "yes"}) {
    SCOPED_TRACE(std::string("AltMap ") + altmap);
    ScratchDir dir;
    RunResult run =
        RunTolva(dir.path(), {.args = {std::string(TOLVA_SOURCE_DIR) + "/tests/app/imap_run.py",
                                       TolvaBinary(), dir.path(), altmap, TOLVA_PEER_DATA_DIR},
                              .program = "/usr/bin/python3"});
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  }
}

}  // namespace
