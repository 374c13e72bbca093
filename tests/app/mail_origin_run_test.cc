// "Mail origin" seen from outside: the Origin complaint after the other kinds,
// with and without a usable Path, never twice to one address, its log
// records, the review of its address, and its settings refused before any
// file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/mailbox_writer.h"
#include "support/complaint_text.h"
#include "support/expected_output.h"
#include "support/scratch.h"
#include "support/transcript.h"

namespace {

using testsupport::CrLf;
using testsupport::kBegin;
using testsupport::kEnd;
using testsupport::ListDir;
using testsupport::Log;
using testsupport::MakeDir;
using testsupport::ReadFile;
using testsupport::Record;
using testsupport::RunTolva;
using testsupport::ScratchDir;
using testsupport::WriteFile;
using Lines = std::vector<std::string>;

// The Trusted relays entry has to stay last: OriginAddressByTheSettings removes it with pop_back
// to run without one. The message text and both signatures come back in kHead, so a change here
// needs the same change there.
const Lines kSettingsLines = {
    "Spam copies in: spam",  "Put messages to postmaster in: out",
    "Log file: tolva.log",   "Message subject: Unsolicited mail",
    "Message lines: 1",      "Please look into this mail.",
    "Signature1: Jo Reader", "Signature2: jo@home.example",
    "Mail origin",           "Trusted relays: 192.0.2.0/24",
};

// What a complaint carries between its address and the forwarded copy: the Message subject, the
// message line and the two signatures from kSettingsLines, set apart by blank lines. The To line
// is not here because the address differs from test to test.
const Lines kHead = {
    "Subject: Unsolicited mail", "", "Please look into this mail.", "", "Jo Reader",
    "jo@home.example",           "",
};

// The call needs its namespace: this function hides the testsupport one of the same name, and an
// unqualified call would find this one, which takes no base lines.
std::string Settings(const Lines& extra = {}) {
  return testsupport::Settings(kSettingsLines, extra);
}

// Three hops: the user's own relay (192.0.2.25, trusted), the sender's relay
// (the origin), and a hop below it that may be forged.
const Lines kChain = {
    "Received: from mx1.home.example (mx1.home.example [192.0.2.25])",
    "\tby mail.home.example with LMTP; Tue, 10 Dec 1996 09:00:02 +0000",
    "Received: from relay.isp.example (relay.isp.example [203.0.113.9])",
    "\tby mx1.home.example with ESMTP; Tue, 10 Dec 1996 09:00:01 +0000",
    "Received: from forged.example (forged.example [198.51.100.66])",
    "\tby relay.isp.example with SMTP; Tue, 10 Dec 1996 09:00:00 +0000",
};

// The Received chain goes in front of the other fields, newest hop first, as a mail server would
// prepend it. The empty line ends the header, so whatever is in body can't be read as a field.
// Lines are joined with CRLF.
std::string Copy(const Lines& chain, const Lines& headers, const Lines& body = {"Buy now."}) {
  Lines lines = chain;
  lines.insert(lines.end(), headers.begin(), headers.end());
  lines.push_back("");
  lines.insert(lines.end(), body.begin(), body.end());
  return CrLf(lines);
}

// A complaint file of a kind with a marker ("" for Path).
std::string Complaint(const std::string& address, const std::string& marker, const Lines& forwarded,
                      const Lines& body = {"Buy now."}) {
  return testsupport::Complaint(address, kHead, marker, forwarded, body);
}

// What a test looks at after a run: exit code and output in run, and the names of the complaint
// files. The log lies outside out/, so it never shows up in files and is read separately.
struct Outcome {
  testsupport::RunResult run;
  std::vector<std::string> files;  // names in out/
};

// Everything the program reads must be on disk before RunTolva, so a test that needs ABUSE or
// BADNAME writes it into dir before calling this. It stores a single copy, spam/copy; tests with
// several copies, or with a check between setup and run, do these steps themselves.
Outcome RunWith(ScratchDir& dir, const std::string& settings, const std::string& copy,
                const testsupport::RunOptions& options = {}) {
  MakeDir(dir / "spam");
  MakeDir(dir / "out");
  WriteFile(dir / "TOLVA.CFG", settings);
  WriteFile(dir / "spam/copy", copy);
  Outcome outcome{RunTolva(dir.path(), options), {}};
  // Listed after the run, so it holds what the run created; out/ was made empty above.
  outcome.files = ListDir(dir / "out");
  return outcome;
}

// The order is that of the complaint, not of the copy: the first test writes Path before From, yet
// expects From first here.
const Lines kForwarded = {
    "From: seller@spam.example",
    "Path: news.spam.example!not-for-mail",
    "Subject: Offer",
    "Message-ID: <1@ids.spam.example>",
};
// A log record has four fixed places. A field the copy lacks leaves an empty string in its place
// instead of moving the others up, and Path has no place at all.
const Lines kSlots = {"From: seller@spam.example", "Subject: Offer", "",
                      "Message-ID: <1@ids.spam.example>"};

// The kinds a news copy gets, named: with "Mail origin" alone only Origin
// and Site are made.
const std::string kEveryKind = "Complaint kinds: Path Sender PostingHost MessageId Origin Site";

TEST(MailOriginRun, ThreeHopChainGivesTheOriginComplaintAfterTheOthers) {
  ScratchDir dir;
  Outcome o =
      RunWith(dir, Settings({kEveryKind}),
              Copy(kChain, {"Path: news.spam.example!not-for-mail", "From: seller@spam.example",
                            "Subject: Offer", "Message-ID: <1@ids.spam.example>"}));
  ASSERT_EQ(o.run.exit_code, 0) << o.run.err;
  // One copy reported, three mails created. Sender, PostingHost and Site are switched on too but
  // add no file for this copy.
  EXPECT_EQ(o.run.out, testsupport::Transcript(1, 3));
  ASSERT_EQ(o.files, (Lines{"A", "B", "C"}));
  EXPECT_EQ(ReadFile(dir / "out/A"), Complaint("postmaster@spam.example", "", kForwarded));
  EXPECT_EQ(ReadFile(dir / "out/B"), Complaint("postmaster@ids.spam.example", "/m", kForwarded));
  EXPECT_EQ(ReadFile(dir / "out/C"), Complaint("postmaster@relay.isp.example", "/r", kForwarded));
  // The records are expected in order of address (ids, relay, spam), whereas the files A, B and C
  // follow the order in which the kinds are handled: Path, Message-ID, Origin.
  EXPECT_EQ(ReadFile(dir / "tolva.log"),
            Log({Record("To: postmaster@ids.spam.example", false, "/m", kSlots),
                 Record("To: postmaster@relay.isp.example", false, "/r", kSlots),
                 Record("To: postmaster@spam.example", false, "", kSlots)}));
}

TEST(MailOriginRun, ComplaintKindsMakesOnlyTheNamedKinds) {
  const Lines headers = {"Path: news.spam.example!not-for-mail", "From: seller@spam.example",
                         "Subject: Offer", "Message-ID: <1@ids.spam.example>"};
  struct Case {
    const char* line;
    Lines address_lines;  // of the files made, in name order
  };
  // Kind names match in any letter case, and the order on the line does not matter: the files keep
  // the program's own order. An empty list is valid and gives no complaint, unlike an absent line,
  // which leaves the mail default in force.
  const Case cases[] = {
      // No line: the forgeable Path, Message-ID and Sender sites of mail
      // get no complaint.
      {"", {"To: postmaster@relay.isp.example"}},
      {"Complaint kinds: Origin", {"To: postmaster@relay.isp.example"}},
      // The Path site still admits the copy; only its own complaint is left out.
      {"Complaint kinds: messageid ORIGIN",
       {"To: postmaster@ids.spam.example", "To: postmaster@relay.isp.example"}},
      {"Complaint kinds: Path", {"To: postmaster@spam.example"}},
      // Naming a kind does not switch it on.
      {"Complaint kinds: Origin PostingHost Sender", {"To: postmaster@relay.isp.example"}},
      {"Complaint kinds: ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A new directory for each case, since files or log records left by the case before would be
    // counted again.
    ScratchDir dir;
    Outcome o = RunWith(dir, Settings({c.line}), Copy(kChain, headers));
    ASSERT_EQ(o.run.exit_code, 0) << o.run.out << o.run.err;
    Lines address_lines;
    for (const std::string& name : o.files) {
      std::string file = ReadFile(dir / ("out/" + name));
      // The first line without its line end. If the file had no CR, find would return npos and the
      // whole text would be compared, which makes the mismatch visible.
      address_lines.push_back(file.substr(0, file.find('\r')));
    }
    EXPECT_EQ(address_lines, c.address_lines);
    std::string log = ReadFile(dir / "tolva.log");
    size_t records = 0;
    // Counts the records by their fixed phrase. The ++at steps past the start of the last hit;
    // without it find would return the same place forever. The count must equal the number of
    // files, so a kind that is left out may not leave a record either.
    for (size_t at = 0; (at = log.find("reporting spam:", at)) != std::string::npos; ++at) {
      ++records;
    }
    EXPECT_EQ(records, c.address_lines.size()) << log;
  }
  ScratchDir dir;
  // One unknown name refuses the whole line, although Origin beside it is valid: exit code 1 and
  // nothing in out/.
  Outcome o = RunWith(dir, Settings({"Complaint kinds: Origin Url"}), Copy(kChain, headers));
  EXPECT_EQ(o.run.exit_code, 1);
  EXPECT_NE(o.run.out.find("Invalid setting \"Complaint kinds: \" with the value \"Origin Url\": "
                           "no kind is named Url"),
            std::string::npos)
      << o.run.out;
  EXPECT_TRUE(o.files.empty());
}

TEST(MailOriginRun, OriginAddressByTheSettings) {
  // Without a Trusted relays line the user's relay at 192.0.2.25 is the
  // origin (it is no private address).
  struct Case {
    const char* name;
    Lines settings;
    std::string address;
  };
  const Case cases[] = {
      {"abuse contact by address", {"Abuse contacts in: ABUSE"}, "net-abuse@isp.example"},
      {"abuse@ the registrable domain", {"Complain to: abuse"}, "abuse@isp.example"},
      {"the last Complain to line wins",
       {"Complain to: abuse", "Complain to: postmaster"},
       "postmaster@relay.isp.example"},
      {"trusted relays add", {"Trusted relays: 203.0.113.9"}, "postmaster@forged.example"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    // Written for each case, but it has an effect just where an Abuse contacts in line names it;
    // the other cases show that its mere presence changes nothing.
    WriteFile(dir / "ABUSE", "# invented\n203.0.113.0/24 net-abuse@isp.example\n");
    Outcome o = RunWith(dir, Settings(c.settings),
                        Copy(kChain, {"From: seller@spam.example", "Subject: Offer"}));
    ASSERT_EQ(o.run.exit_code, 0) << o.run.out << o.run.err;
    ASSERT_EQ(o.files, Lines{"A"});
    EXPECT_EQ(ReadFile(dir / "out/A"),
              Complaint(c.address, "/r", {"From: seller@spam.example", "Subject: Offer"}));
  }
  ScratchDir dir;
  // Settings() starts from the full kSettingsLines, so leaving a line out takes a copy of the list
  // and a direct CrLf.
  Lines settings = kSettingsLines;
  settings.pop_back();
  MakeDir(dir / "spam");
  Outcome o = RunWith(dir, CrLf(settings), Copy(kChain, {"Subject: Offer"}));
  ASSERT_EQ(o.files, Lines{"A"});
  // "To: " has 4 characters, "postmaster@" 11 and "mx1.home.example" 16; with the CR that makes
  // 32. Including the CR proves that the address ends there.
  EXPECT_EQ(ReadFile(dir / "out/A").substr(0, 32), "To: postmaster@mx1.home.example\r");
}

TEST(MailOriginRun, CopyWithoutPathOrUsableMessageIdGetsItsOriginComplaint) {
  ScratchDir dir;
  // localhost gives no site to complain to, yet the Message-ID is still forwarded and logged as it
  // stands. The same list serves as input and as expected output, so no Path line may be made up
  // for a copy that has none.
  const Lines headers = {"From: seller@spam.example", "Subject: Offer",
                         "Message-ID: <1234@localhost>"};
  Outcome o = RunWith(dir, Settings(), Copy(kChain, headers, {"Buy now.", "Today only."}));
  ASSERT_EQ(o.run.exit_code, 0) << o.run.err;
  EXPECT_EQ(o.run.out, testsupport::Transcript(1, 1));
  ASSERT_EQ(o.files, Lines{"A"});
  EXPECT_EQ(ReadFile(dir / "out/A"),
            Complaint("postmaster@relay.isp.example", "/r", headers, {"Buy now.", "Today only."}));
  EXPECT_EQ(ReadFile(dir / "tolva.log"),
            Log({Record("To: postmaster@relay.isp.example", false, "/r",
                        {"From: seller@spam.example", "Subject: Offer", "",
                         "Message-ID: <1234@localhost>"})}));
}

TEST(MailOriginRun, NoSecondComplaintToAnAddressAlreadyUsed) {
  struct Case {
    const char* name;
    Lines headers;
    Lines address_lines;  // of the files made, in name order
    Lines settings = {};
  };
  const Case cases[] = {
      {"the Path complaint's address",
       {"Path: relay.isp.example!not-for-mail"},
       {"To: postmaster@relay.isp.example"}},
      {"the Message-ID complaint's address",
       {"Path: news.spam.example!not-for-mail", "Message-ID: <1@relay.isp.example>"},
       {"To: postmaster@spam.example", "To: postmaster@relay.isp.example"}},
      {"a different address gets its complaint",
       {"Path: news.spam.example!not-for-mail"},
       {"To: postmaster@spam.example", "To: postmaster@relay.isp.example"}},
      // Two sites, one registrable domain: the Message-ID complaint would
      // go to the Path complaint's address.
      {"two sites that abuse@ makes one address",
       {"Path: news.spam.example!not-for-mail", "Message-ID: <1@ids.spam.example>"},
       {"To: abuse@spam.example", "To: abuse@isp.example"},
       {"Complain to: abuse"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    Lines settings = c.settings;
    // Path and Message-ID complaints are off for mail by default. Without this line there would be
    // no earlier address for the origin to collide with.
    settings.push_back(kEveryKind);
    Outcome o = RunWith(dir, Settings(settings), Copy(kChain, c.headers));
    ASSERT_EQ(o.run.exit_code, 0) << o.run.err;
    EXPECT_EQ(o.run.out, testsupport::Transcript(1, static_cast<int>(c.address_lines.size())));
    Lines address_lines;
    for (const std::string& name : o.files) {
      const std::string text = ReadFile(dir / ("out/" + name));
      address_lines.push_back(text.substr(0, text.find("\r\n")));
    }
    EXPECT_EQ(address_lines, c.address_lines);
  }
}

TEST(MailOriginRun, LogRecordsOfAnOriginWithoutComplaint) {
  // With no contact the record says so, without "Bad address."; a refused
  // reverse name is a bad address.
  struct Case {
    const char* name;
    std::string hop;
    std::string badname;
    Lines record;
  };
  // The copies in this test carry a Subject and nothing else to log, so the other three places
  // stay empty.
  const Lines slots = {"", "Subject: Offer", "", ""};
  // Each copy has a single hop outside the trusted range, which is therefore the origin. The HELO
  // name friend is never used as a site, because the sender chooses it freely. The IPv6: tag is
  // dropped in the record, and a BADNAME entry may be a host name or an address; the record shows
  // whichever one matched.
  const Case cases[] = {
      {"no reverse name, no contact",
       "Received: from unknown (HELO friend) (198.51.100.7) by mx1.home.example", "",
       Record("No contact for 198.51.100.7", false, "/r", slots)},
      {"IPv6 without reverse name",
       "Received: from [IPv6:2001:db8::7] (helo=friend) by mx1.home.example", "",
       Record("No contact for 2001:db8::7", false, "/r", slots)},
      {"reverse name in BADNAME",
       "Received: from relay.isp.example (relay.isp.example [203.0.113.9]) by mx1.home.example",
       "relay.isp.example\r\n", Record("relay.isp.example", true, "/r", slots)},
      {"IPv6 address in BADNAME",
       "Received: from v6.isp.example (v6.isp.example [IPv6:2001:db8::9]) by mx1.home.example",
       "2001:db8::9\r\n", Record("2001:db8::9", true, "/r", slots)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    // No setting names BADNAME, so the file itself switches the check on; the cases with an empty
    // string run without it.
    if (!c.badname.empty()) WriteFile(dir / "BADNAME", c.badname);
    Outcome o = RunWith(dir, Settings(), Copy({c.hop}, {"Subject: Offer"}));
    ASSERT_EQ(o.run.exit_code, 0) << o.run.err;
    // The copy counts as reported although no mail is created for it.
    EXPECT_EQ(o.run.out, testsupport::Transcript(1, 0));
    EXPECT_TRUE(o.files.empty());
    EXPECT_EQ(ReadFile(dir / "tolva.log"), Log({c.record}));
  }
}

TEST(MailOriginRun, InvalidSettingsAreRefusedBeforeAnyFile) {
  struct Case {
    const char* name;
    std::string line;
    std::string message;
  };
  // A prefix for IPv4 can be 32 bits at most, so /33 is refused. One bad item refuses a Trusted
  // relays line even after a good one, and the message quotes the whole value.
  const Case cases[] = {
      {"trusted relay item", "Trusted relays: 192.0.2.0/24 mx1.home.example",
       "Invalid setting \"Trusted relays: \" with the value \"192.0.2.0/24 mx1.home.example\": "
       "not an address or CIDR prefix."},
      {"trusted relay prefix too long", "Trusted relays: 192.0.2.0/33",
       "Invalid setting \"Trusted relays: \" with the value \"192.0.2.0/33\": "
       "not an address or CIDR prefix."},
      {"malformed abuse contacts line", "Abuse contacts in: ABUSE",
       "Invalid setting \"Abuse contacts in: \" with the value \"ABUSE\": "
       "line 3 is malformed."},
      {"missing abuse contacts file", "Abuse contacts in: NOWHERE",
       "Invalid setting \"Abuse contacts in: \" with the value \"NOWHERE\": "
       "No such file or directory."},
      {"complain to whom", "Complain to: hostmaster",
       "Invalid setting \"Complain to: \" with the value \"hostmaster\": "
       "neither abuse nor postmaster."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    MakeDir(dir / "spam");
    MakeDir(dir / "out");
    WriteFile(dir / "TOLVA.CFG", Settings({c.line}));
    WriteFile(dir / "spam/copy", Copy(kChain, {"Path: news.spam.example!not-for-mail"}));
    WriteFile(dir / "ABUSE", "# invented\n203.0.113.0/24 net-abuse@isp.example\nspam.example\n");
    // Taken after the setup and before the run, which is why RunWith is not used here. An equal
    // snapshot afterwards shows that neither a complaint nor a log was written.
    const auto before = mailtest::Snapshot(dir.path());
    auto run = RunTolva(dir.path());
    EXPECT_EQ(run.exit_code, 1) << run.err;
    // The whole output is compared: after the message nothing more may follow, no counts and no
    // closing lines.
    EXPECT_EQ(run.out, testsupport::kTitleBlock + "Reading TOLVA.CFG\n" + c.message + "\n");
    EXPECT_EQ(mailtest::Snapshot(dir.path()), before);
  }
}

TEST(MailOriginRun, ReviewShowsTheOriginAndTakesANewAddress) {
  // No Path: the summary comes before the origin line; "N" and a typed
  // mailbox replace the completed address.
  ScratchDir dir;
  // With mail keys in use the Subject is shown too, and the Received field
  // the origin was read from.
  const std::string review =
      "\nFrom: seller@spam.example\nSubject: Offer\n\n"
      "Received: from relay.isp.example (relay.isp.example [203.0.113.9]) by mx1.home.example "
      "with ESMTP; Tue, 10 Dec 1996 09:00:01 +0000\n"
      "Origin: 203.0.113.9 (relay.isp.example)\n"
      "postmaster@relay.isp.example   OK?  Y/n\n"
      "New address = \n";
  const Lines headers = {"From: seller@spam.example", "Subject: Offer"};
  // N answers the prompt as a single key without Enter; the rest up to the line feed is then read
  // as the new address. The answers are not part of the expected output.
  Outcome o = RunWith(dir, Settings(), Copy(kChain, headers),
                      {.args = {"/M"}, .input = "Nabuse@isp.example\n"});
  ASSERT_EQ(o.run.exit_code, 0) << o.run.err;
  EXPECT_EQ(o.run.out, testsupport::kTitleBlock + "Reading TOLVA.CFG\n" + review +
                           "1 spam articles reported.\n1 email messages created.\n\n" +
                           testsupport::kClosingLines);
  ASSERT_EQ(o.files, Lines{"A"});
  // A typed address changes the To line alone; the marker stays /r and the forwarded fields are
  // the same.
  EXPECT_EQ(ReadFile(dir / "out/A"), Complaint("abuse@isp.example", "/r", headers));
}

TEST(MailOriginRun, ReviewDeclinesAnOriginOrGivesOneWithoutContactAnAddress) {
  // An origin without a reverse name has no contact: the prompt comes with
  // nothing proposed. An empty answer declines: no file and no record.
  const Lines chain = {
      "Received: from mx1.home.example (mx1.home.example [192.0.2.25])",
      "\tby mail.home.example with LMTP; Tue, 10 Dec 1996 09:00:02 +0000",
      "Received: from helo.example ([203.0.113.9])",
      "\tby mx1.home.example with ESMTP; Tue, 10 Dec 1996 09:00:01 +0000",
  };
  const Lines headers = {"From: seller@spam.example", "Subject: Offer"};
  // The Received field is shown unfolded, its continuation joined by one space. helo.example is
  // just the name the sender gave, so the Origin line has no name in parentheses, and the prompt
  // reads "Address = " rather than "New address = " because there is nothing to replace.
  const std::string shown =
      "\nFrom: seller@spam.example\nSubject: Offer\n\nReceived: from helo.example ([203.0.113.9]) "
      "by mx1.home.example with ESMTP; Tue, 10 Dec 1996 09:00:01 +0000\nOrigin: 203.0.113.9\n"
      "Address = \n";
  struct Case {
    const char* name;
    Lines chain;
    std::string input;
    std::string review;
    Lines files;  // address lines
    bool record;
  };
  // A typed name without @ is completed to its postmaster. In the last case n takes back the
  // proposed address and the empty line after it gives no other, which declines the complaint.
  const Case cases[] = {
      {"an address typed by hand",
       chain,
       "abuse@isp.example\n",
       shown,
       {"To: abuse@isp.example"},
       true},
      {"a site typed by hand is completed",
       chain,
       "isp.example\n",
       shown,
       {"To: postmaster@isp.example"},
       true},
      {"no address: declined", chain, "\n", shown, {}, false},
      {"a proposed address replaced by nothing: declined",
       kChain,
       "n\n",
       "\nFrom: seller@spam.example\nSubject: Offer\n\nReceived: from relay.isp.example "
       "(relay.isp.example [203.0.113.9]) by mx1.home.example with ESMTP; Tue, 10 Dec 1996 "
       "09:00:01 +0000\nOrigin: 203.0.113.9 (relay.isp.example)\n"
       "postmaster@relay.isp.example   OK?  Y/n\nNew address = \n",
       {},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    Outcome o =
        RunWith(dir, Settings(), Copy(c.chain, headers), {.args = {"/M"}, .input = c.input});
    ASSERT_EQ(o.run.exit_code, 0) << o.run.err;
    // A declined copy still counts as reported; just the number of mails drops to 0.
    EXPECT_EQ(o.run.out, testsupport::kTitleBlock + "Reading TOLVA.CFG\n" + c.review +
                             "1 spam articles reported.\n" + std::to_string(c.files.size()) +
                             " email messages created.\n\n" + testsupport::kClosingLines);
    Lines address_lines;
    for (const std::string& name : o.files) {
      std::string file = ReadFile(dir / ("out/" + name));
      address_lines.push_back(file.substr(0, file.find('\r')));
    }
    EXPECT_EQ(address_lines, c.files);
    // Declining leaves no record at all, whereas without a review an origin that has no contact is
    // logged as "No contact for".
    EXPECT_EQ(ReadFile(dir / "tolva.log").find("reporting spam:") != std::string::npos, c.record);
  }
}

TEST(MailOriginRun, ReviewShowsAFoldedMessageIdWhole) {
  // The kept line of a folded Message-ID holds no identifier; with mail keys
  // in use the review shows the field's unfolded value after it.
  ScratchDir dir;
  // The blank after the colon matters: it makes the first line one that is kept, though without an
  // identifier. The second run below has the colon alone.
  const Lines headers = {"From: seller@spam.example", "Subject: Offer",
                         "Message-ID: ", "\t<20261217.42@bulk.spam.example>"};
  Outcome o = RunWith(dir, Settings(), Copy(kChain, headers), {.args = {"/M"}, .input = "\n"});
  ASSERT_EQ(o.run.exit_code, 0) << o.run.err;
  // The line feeds on both sides require the field to stand on a line of its own, with name and
  // identifier together.
  EXPECT_NE(o.run.out.find("\nMessage-ID: <20261217.42@bulk.spam.example>\n"), std::string::npos)
      << o.run.out;
  // Folded without a blank after the colon the line is not kept at all.
  ScratchDir bare;
  Outcome b = RunWith(bare, Settings(),
                      Copy(kChain, {"From: seller@spam.example",
                                    "Message-ID:", " <20261217.43@bulk.spam.example>"}),
                      {.args = {"/M"}, .input = "\n"});
  EXPECT_NE(b.run.out.find("\nMessage-ID: <20261217.43@bulk.spam.example>\n"), std::string::npos)
      << b.run.out;
}

}  // namespace

namespace {

// A "Trusted relays: " line replaces the default ranges: a relay of the
// user's own network left out of it becomes the origin. Such an origin gets
// no complaint, even from a table entry, and the run says once why.
TEST(MailOriginRun, PrivateOriginGetsNoComplaintAndOneWarning) {
  ScratchDir dir;
  MakeDir(dir / "spam");
  MakeDir(dir / "out");
  WriteFile(dir / "ABUSE", "10.0.0.0/8 desk@home.example\nfd00::/8 desk@home.example\n");
  WriteFile(dir / "TOLVA.CFG", Settings({"Abuse contacts in: ABUSE"}));
  const std::string top =
      "Received: from mx1.home.example (mx1.home.example [192.0.2.25]) by mail.home.example";
  const struct {
    const char* name;
    std::string hop;
  } copies[] = {
      {"a",
       "Received: from inner.home.example (inner.home.example [10.1.2.3]) by mx1.home.example"},
      {"b",
       "Received: from cgnat.isp.example (cgnat.isp.example [100.64.0.7]) by mx1.home.example"},
      {"c",
       "Received: from relay.isp.example (relay.isp.example [203.0.113.9]) by mx1.home.example"},
      {"d", "Received: from v6.home.example (v6.home.example [IPv6:fd00::25]) by mx1.home.example"},
  };
  // Four copies in one run are needed to see that the warning comes once with a total, hence no
  // RunWith, which stores one.
  for (const auto& copy : copies) {
    WriteFile(dir / ("spam/" + std::string(copy.name)), Copy({top, copy.hop}, {"Subject: Offer"}));
  }
  auto run = RunTolva(dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Four copies reported, one mail: c alone has a public origin. The other three are the "3
  // copies" of the warning, which names a as the first. It is inserted right after the count of
  // mails.
  std::string expected = testsupport::Transcript(4, 1);
  const std::string created = "1 email messages created.";
  expected.insert(
      expected.find(created) + created.size(),
      "\nWarning: the origin of 3 copies is a private address (first: 10.1.2.3 in spam/a); "
      "add your own relays to \"Trusted relays: \" (tolva --relays)\n");
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(ListDir(dir / "out"), (Lines{"A"}));
  // 4 + 11 characters, 17 for relay.isp.example and 2 for the line end make 34.
  EXPECT_EQ(ReadFile(dir / "out/A").substr(0, 34), "To: postmaster@relay.isp.example\r\n");
  const std::string log = ReadFile(dir / "tolva.log");
  for (const char* told :
       {"No contact for 10.1.2.3", "No contact for 100.64.0.7", "No contact for fd00::25"}) {
    EXPECT_NE(log.find(told), std::string::npos) << told << "\n" << log;
  }
  // The contact from the table may not appear in the log either, not even as an address that was
  // considered.
  EXPECT_EQ(log.find("desk@home.example"), std::string::npos) << log;

  // One such copy: the warning speaks of one copy; --explain names the reason.
  std::filesystem::remove(dir / "spam/b");
  std::filesystem::remove(dir / "spam/d");
  // Leaves out/ empty for the second run. The copies a and c are still in spam/, as a run does not
  // remove them.
  std::filesystem::remove(dir / "out/A");
  run = RunTolva(dir.path());
  EXPECT_NE(run.out.find(
                "Warning: the origin of 1 copy is a private address (first: 10.1.2.3 in spam/a)"),
            std::string::npos)
      << run.out;
  // The path is relative to the run's directory. The reverse name is shown although it leads to no
  // address, so the user can recognise the relay to add.
  run = RunTolva(dir.path(), {.args = {"--explain", "spam/a"}});
  EXPECT_NE(
      run.out.find(
          "Origin: 10.1.2.3 (inner.home.example) -> No contact for 10.1.2.3 (a private address: "
          "a relay of yours that \"Trusted relays: \" leaves out)\n"),
      std::string::npos)
      << run.out;
}

}  // namespace
