// "Advertised sites" seen from outside: the Site complaints after the
// Origin one, which sites are skipped, never a second complaint to one
// address, the log's records (with "No contact for"), the review, and the
// feedback-report form read back by Python's email package.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/mailbox_writer.h"
#include "support/arf_read_back.h"
#include "support/complaint_text.h"
#include "support/expected_output.h"
#include "support/peer_data.h"
#include "support/python_server.h"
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
using testsupport::RunTolva;
using testsupport::ScratchDir;
using testsupport::WriteFile;
using Lines = std::vector<std::string>;

// "Advertised sites" has to stay the last line. The tests add their site options after it, and one
// test takes the switch away again with pop_back(). The texts of the message, subject and
// signatures come back word for word in kHead, so change them together.
const Lines kSettingsLines = {
    "Spam copies in: spam",
    "Put messages to postmaster in: out",
    "Log file: tolva.log",
    "Message subject: Unsolicited mail",
    "Message lines: 1",
    "Please look into this mail.",
    "Signature1: Jo Reader",
    "Signature2: jo@home.example",
    "Mail origin",
    "Trusted relays: 192.0.2.0/24",
    "Abuse contacts in: ABUSE",
    "Reporter: Jo Reader <jo@home.example>",
    "Advertised sites",
};

// The upper Received line names a host inside the trusted relays' /24, so the search for the
// origin goes on to the lower one, where relay.isp.example handed the message over. That is the
// address the origin's complaint is about, and its network is the first entry of kAbuse.
const Lines kHeaders = {
    "Received: from mx1.home.example (mx1.home.example [192.0.2.25])",
    "\tby mail.home.example with LMTP; Tue, 10 Dec 1996 09:00:02 +0000",
    "Received: from relay.isp.example (relay.isp.example [203.0.113.9])",
    "\tby mx1.home.example with ESMTP; Tue, 10 Dec 1996 09:00:01 +0000",
    "From: seller@pills-shop.com",
    "Subject: Offer",
    "MIME-Version: 1.0",
    "Content-Type: text/html",
};

// In order: the reporter's own domain, a private address, a shortener in
// BADNAME, then the sites that count: one hosted where its table entry
// says, a numeric host, a second host of the first domain, a site whose
// desk is the origin's, and one nobody is known for.
const Lines kBody = {
    "<p>From <a href=\"http://www.home.example/\">me</a> and http://10.0.0.1/x</p>",
    "<p><a href=\"https://bit.ly/abc\">short</a> <a href=\"mailto:orders@pills-shop.com\">mail</a>",
    "<a href=\"http://www.pills-shop.com/buy?id=7\">Buy</a> or http://1113515555/ or",
    "http://shop.pills-shop.com/x, http://cheap-meds.net and www.nocontact-pharma.biz!</p>",
};

// Entries are keyed by network or by host name, and the body needs both: the numeric host is found
// through its /24, the others by name. The origin's network and cheap-meds.net share one desk on
// purpose, to show that the second complaint is dropped. There is no entry for
// nocontact-pharma.biz, which gives the "No contact for" record.
const std::string kAbuse =
    "203.0.113.0/24 net-abuse@isp.example\n"
    "www.pills-shop.com hosting-abuse@hoster.example\n"
    "66.94.230.0/24 numeric-desk@other-hoster.example\n"
    "cheap-meds.net net-abuse@isp.example\n";

// The headers of the copy that a complaint is expected to quote: the Received lines and
// MIME-Version of kHeaders are not among them.
const Lines kForwarded = {"From: seller@pills-shop.com", "Subject: Offer",
                          "Content-Type: text/html"};
// What each record says of the copy. The two empty strings hold their places, because a site's
// record has its "Site:" line as a fifth slot after them.
const Lines kSlots = {"From: seller@pills-shop.com", "Subject: Offer", "", ""};

// Built from kSettingsLines: the subject, the single line of text that "Message lines: 1"
// announces, then both signatures.
const Lines kHead = {
    "Subject: Unsolicited mail", "", "Please look into this mail.", "", "Jo Reader",
    "jo@home.example",           ""};

// The whole file expected in out/. The tests pass "/r" as marker for the origin's complaint and
// "/u" for a site's, whether it goes to a hosting network or a registrar. A test that swaps the
// copy's body must pass the same body here, or the quoted part won't match.
std::string Complaint(const std::string& address, const std::string& marker,
                      const Lines& body = kBody) {
  return testsupport::Complaint(address, kHead, marker, kForwarded, body);
}

// The marker kinds are those of Complaint(). A site's record passes its "Site: domain link" line
// in last, and the origin's leaves it empty, so its slots end with the two blanks.
Lines Record(const std::string& address_line, const std::string& kind, const Lines& last = {}) {
  Lines slots = kSlots;
  slots.insert(slots.end(), last.begin(), last.end());
  return testsupport::Record(address_line, false, kind, slots);
}

struct Outcome {
  testsupport::RunResult run;
  std::vector<std::string> files;  // names in out/
};

// The parts of the spam a test may swap. A default Copy is the standard body with only the
// shortener in BADNAME; one that sets its own BADNAME replaces that entry and has to repeat it if
// it is still wanted.
struct Copy {
  Lines body = kBody;
  std::string badname = "bit.ly\n";
};

// Lays out a complete working directory, runs the program in it once and lists what it made. The
// input files are written afresh on each call, but out/ and the log are not emptied here, so a
// test that runs twice in one directory has to remove them in between.
Outcome RunWith(ScratchDir& dir, const Lines& extra, const testsupport::RunOptions& options = {},
                const std::string& abuse = kAbuse, const Copy& spam = {}) {
  MakeDir(dir / "spam");
  MakeDir(dir / "out");
  WriteFile(dir / "TOLVA.CFG", testsupport::Settings(kSettingsLines, extra));
  WriteFile(dir / "ABUSE", abuse);
  WriteFile(dir / "BADNAME", spam.badname);
  Lines copy = kHeaders;
  // The empty line ends the headers; without it the body's first lines would be taken as part of
  // them.
  copy.push_back("");
  copy.insert(copy.end(), spam.body.begin(), spam.body.end());
  WriteFile(dir / "spam/copy", CrLf(copy));
  // The list starts empty and is filled on the next line, since out/ has its files only once the
  // program has ended.
  Outcome outcome{RunTolva(dir.path(), options), {}};
  outcome.files = ListDir(dir / "out");
  return outcome;
}

TEST(SiteRun, EachSitesHostingNetworkAfterTheOriginOncePerAddress) {
  ScratchDir dir;
  // Four is just enough to reach the last site: pills-shop.com, the numeric host, cheap-meds.net
  // and nocontact-pharma.biz. The reporter's domain, the private address and the shortener use up
  // none of the limit, nor does shop.pills-shop.com, whose domain was already counted.
  Outcome o = RunWith(dir, {"Site limit: 4"});
  ASSERT_EQ(o.run.exit_code, 0) << o.run.out << o.run.err;
  // One copy and three messages: four sites and the origin give five candidates, less the desk
  // that was already written to and the site without a contact.
  EXPECT_EQ(o.run.out, testsupport::Transcript(1, 3));
  ASSERT_EQ(o.files, (Lines{"A", "B", "C"}));
  EXPECT_EQ(ReadFile(dir / "out/A"), Complaint("net-abuse@isp.example", "/r"));
  EXPECT_EQ(ReadFile(dir / "out/B"), Complaint("hosting-abuse@hoster.example", "/u"));
  // The link's host 1113515555 is an IPv4 address written as one number: 66*16777216 + 94*65536 +
  // 230*256 + 35. It must be turned into dotted form before the /24 entry of the table can match.
  EXPECT_EQ(ReadFile(dir / "out/C"), Complaint("numeric-desk@other-hoster.example", "/u"));
  // cheap-meds.net's desk already has the origin's complaint: no record.
  EXPECT_EQ(ReadFile(dir / "tolva.log"),
            Log({Record("To: net-abuse@isp.example", "/r"),
                 Record("To: hosting-abuse@hoster.example", "/u",
                        {"Site: pills-shop.com http://www.pills-shop.com/buy?id=7"}),
                 Record("To: numeric-desk@other-hoster.example", "/u",
                        {"Site: 66.94.230.35 http://66.94.230.35/"}),
                 Record("No contact for nocontact-pharma.biz", "/u",
                        {"Site: nocontact-pharma.biz http://www.nocontact-pharma.biz"})}));
}

TEST(SiteRun, LimitKindsAndTheSwitchChooseWhatIsMade) {
  struct Case {
    const char* name;
    Lines extra;
    Lines address_lines;  // of the files made, in name order
  };
  // The limit counts sites, not complaints. By default the third site is cheap-meds.net, whose
  // desk has the origin's complaint, so three sites still give only two site complaints. With
  // "Complaint kinds: Site" there is no origin's complaint to clash with, and the same desk gets
  // its message last. A limit of 2 after a limit of 1 gives three files, where the first limit
  // alone would give two.
  const Case cases[] = {
      {"the default limit: three sites",
       {},
       {"To: net-abuse@isp.example", "To: hosting-abuse@hoster.example",
        "To: numeric-desk@other-hoster.example"}},
      {"one site",
       {"Site limit: 1"},
       {"To: net-abuse@isp.example", "To: hosting-abuse@hoster.example"}},
      {"the last limit wins",
       {"Site limit: 1", "Site limit: 2"},
       {"To: net-abuse@isp.example", "To: hosting-abuse@hoster.example",
        "To: numeric-desk@other-hoster.example"}},
      {"without the origin's complaint its desk gets the site's",
       {"Complaint kinds: Site"},
       {"To: hosting-abuse@hoster.example", "To: numeric-desk@other-hoster.example",
        "To: net-abuse@isp.example"}},
      {"a domain of the reporter's own addresses",
       {"Redact: jo@pills-shop.com"},
       {"To: net-abuse@isp.example", "To: numeric-desk@other-hoster.example"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    Outcome o = RunWith(dir, c.extra);
    ASSERT_EQ(o.run.exit_code, 0) << o.run.out << o.run.err;
    Lines address_lines;
    for (const std::string& name : o.files) {
      std::string file = ReadFile(dir / ("out/" + name));
      // Files end their lines with CR LF, so cutting at the first CR leaves just the "To:" line.
      address_lines.push_back(file.substr(0, file.find('\r')));
    }
    EXPECT_EQ(address_lines, c.address_lines);
  }
  // Without the switch the body is not read at all.
  ScratchDir dir;
  Lines settings = kSettingsLines;
  // Drops "Advertised sites" and nothing else. This run writes its files by hand because RunWith()
  // always puts the switch in.
  settings.pop_back();
  MakeDir(dir / "spam");
  MakeDir(dir / "out");
  WriteFile(dir / "TOLVA.CFG", CrLf(settings));
  WriteFile(dir / "ABUSE", kAbuse);
  Lines copy = kHeaders;
  copy.insert(copy.end(), {"", "http://www.pills-shop.com/"});
  WriteFile(dir / "spam/copy", CrLf(copy));
  ASSERT_EQ(RunTolva(dir.path()).exit_code, 0);
  // The link in the body has a desk in kAbuse, so a second file would show up here if the site
  // were looked at; A is the origin's complaint.
  EXPECT_EQ(ListDir(dir / "out"), Lines{"A"});
}

// Compares whole lines, not parts of them. An expected fact must therefore match to the last
// character, as with the trailing space in "defects: 0 ", and an absent one is only noticed when
// it is spelled exactly as the report would have it.
bool Holds(const Lines& facts, const std::string& fact) {
  for (const std::string& line : facts) {
    if (line == fact) return true;
  }
  return false;
}

TEST(SiteRun, FeedbackReportsNameTheSiteItsAddressAndTheContactsSource) {
  ScratchDir dir;
  Outcome o = RunWith(dir, {"Report format: ARF", "Site limit: 4"});
  ASSERT_EQ(o.run.exit_code, 0) << o.run.out << o.run.err;
  ASSERT_EQ(o.files, (Lines{"A", "B", "C"}));
  struct Expected {
    const char* name;
    Lines facts;
    Lines absent;
  };
  // Source-IP remains the origin's address even in a site's report, while Reported-Domain and
  // Reported-URI describe the site. The domain is the shortened one, pills-shop.com, but the URI
  // keeps the full host and query. A's desk also comes from the table, yet its report is not to
  // say so.
  const Expected expected[] = {
      {"A",
       {"To (1): net-abuse@isp.example", "feedback| Source-IP: 203.0.113.9",
        "feedback| Reported-Domain: relay.isp.example", "defects: 0 "},
       {"text| Contact from the contacts table."}},
      {"B",
       {"To (1): hosting-abuse@hoster.example", "defects: 0 ",
        "text| This message advertises a site at pills-shop.com, which your network hosts.",
        "text| Contact from the contacts table.", "feedback| Reported-Domain: pills-shop.com",
        "feedback| Reported-URI: http://www.pills-shop.com/buy?id=7",
        "feedback| Source-IP: 203.0.113.9"},
       {}},
      {"C",
       {"To (1): numeric-desk@other-hoster.example", "feedback| Reported-Domain: 66.94.230.35",
        "feedback| Reported-URI: http://66.94.230.35/"},
       {}},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    Lines facts = testsupport::ReadArfReport(dir, dir / (std::string("out/") + e.name)).facts;
    // Collects all the facts only to print them when one is missing, so a failure shows what the
    // report really said.
    std::string all;
    for (const std::string& fact : facts) all += fact + "\n";
    for (const std::string& fact : e.facts) EXPECT_TRUE(Holds(facts, fact)) << fact << "\n" << all;
    for (const std::string& fact : e.absent) EXPECT_FALSE(Holds(facts, fact)) << fact;
  }
}

TEST(SiteRun, ReviewShowsEachSiteAndItsContactAndTakesTheAnswers) {
  // What the user sees for the one site: the domain with the link's host in brackets, the link,
  // where the contact came from, and the question. The origin is not asked about, because the runs
  // below ask for complaints of kind Site only.
  const std::string shown =
      "\nFrom: seller@pills-shop.com\nSubject: Offer\n\n"
      "Site: pills-shop.com (www.pills-shop.com)\n"
      "Link: http://www.pills-shop.com/buy?id=7\n"
      "Contact from the contacts table\n"
      "hosting-abuse@hoster.example   OK?  Y/n\n";
  struct Case {
    const char* name;
    std::string input;
    std::string review;
    Lines address_lines;
    bool record;
  };
  const Case cases[] = {
      {"confirmed", "y", shown, {"To: hosting-abuse@hoster.example"}, true},
      {"replaced",
       "nabuse@hoster.example\n",
       shown + "New address = \n",
       {"To: abuse@hoster.example"},
       true},
      {"declined: no file and no record", "n\n", shown + "New address = \n", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    Outcome o = RunWith(dir, {"Complaint kinds: Site", "Site limit: 1"},
                        {.args = {"/M"}, .input = c.input});
    ASSERT_EQ(o.run.exit_code, 0) << o.run.err;
    // The copy counts as reported even when its only complaint is declined; just the number of
    // messages falls to 0.
    EXPECT_EQ(o.run.out, testsupport::kTitleBlock + "Reading TOLVA.CFG\n" + c.review +
                             "1 spam articles reported.\n" +
                             std::to_string(c.address_lines.size()) +
                             " email messages created.\n\n" + testsupport::kClosingLines);
    Lines address_lines;
    for (const std::string& name : o.files) {
      std::string file = ReadFile(dir / ("out/" + name));
      address_lines.push_back(file.substr(0, file.find('\r')));
    }
    EXPECT_EQ(address_lines, c.address_lines);
    // The marker and its spacing are those of a log record, so this tells whether a site's record
    // was written without comparing the whole log.
    EXPECT_EQ(ReadFile(dir / "tolva.log").find("/u     reporting spam:") != std::string::npos,
              c.record);
  }
  // A site nobody is known for: the user may give an address.
  ScratchDir dir;
  // The empty table leaves no contact to confirm, so the program goes straight to "Address = "
  // without the Y/n question.
  Outcome o = RunWith(dir, {"Complaint kinds: Site", "Site limit: 1"},
                      {.args = {"/M"}, .input = "desk@hoster.example\n"}, "");
  EXPECT_NE(o.run.out.find("Site: pills-shop.com (www.pills-shop.com)\n"
                           "Link: http://www.pills-shop.com/buy?id=7\nAddress = \n"),
            std::string::npos)
      << o.run.out;
  ASSERT_EQ(o.files, Lines{"A"});
  // 27 characters are the 23 of the address line, its CR LF and the first two of "Subject", which
  // shows that the header goes on directly after the typed address.
  EXPECT_EQ(ReadFile(dir / "out/A").substr(0, 27), "To: desk@hoster.example\r\nSu");
}

// With "Look up contacts" the sites' hosts are resolved by a DNS server and
// their networks and registrars asked of a registry, both on 127.0.0.1: the
// complaints, names and log are those of a run whose answers were known.
class SiteLookupRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before anything is started, since the registries' answers used below are read from the
    // peer data directory.
    TOLVA_SKIP_WITHOUT_PEER_DATA();
    const std::string peer = std::string(TOLVA_PEER_DATA_DIR) + "/rdap/";
    for (const char* sub : {"boot", "serve"}) MakeDir(dir_ / sub);
    // The hosts a copy only names or loads pictures from have addresses
    // too: were they chosen, their network would get a complaint.
    WriteFile(dir_ / "zone",
              "www.pills-shop.com. 300 IN A 193.0.6.139\n"
              "cheap-meds.net. 300 IN A 104.18.12.126\n"
              "cdn.brand-images.com. 300 IN A 104.18.12.126\n"
              "ready.click. 300 IN A 104.18.12.126\n"
              "a.menu. 300 IN A 104.18.12.126\n"
              "relays.ordb.org. 300 IN A 104.18.12.126\n");
    dns_ = std::make_unique<testsupport::PythonServer>("dns_server.py", Lines{dir_ / "zone"});
    // Port 0 means the server did not start. A fatal failure in SetUp() keeps the test body from
    // running, so no test goes on with a server that isn't there.
    ASSERT_GT(dns_->port(), 0) << dns_->error();
    http_ = std::make_unique<testsupport::PythonServer>("rdap_server.py", Lines{dir_ / "serve"});
    ASSERT_GT(http_->port(), 0) << http_->error();
    // The port is known only once the server runs, which is why the bootstrap files, the
    // registrar's link and the rules are all written after it has started.
    const std::string base = "http://127.0.0.1:" + std::to_string(http_->port()) + "/";
    using nlohmann::json;
    WriteFile(dir_ / "boot/ipv4.json", json{{"services",
                                             {{{"193.0.0.0/8"}, {base + "ripe/"}},
                                              {{"66.0.0.0/8", "104.0.0.0/8"}, {base + "arin/"}}}}}
                                           .dump());
    // Only "com" has a registry. So pills-shop.com is the one site with a registrar to ask for,
    // and cheap-meds.net and nocontact-pharma.biz get no complaint of that kind.
    WriteFile(dir_ / "boot/dns.json", json{{"services", {{{"com"}, {base + "registry/"}}}}}.dump());
    // The registry names no abuse desk, only the registrar's own service.
    json registry = json::parse(ReadFile(peer + "registry-domain.json"));
    // With no entities left, the registry's answer holds no contact, and the abuse address can
    // only come from following the "related" link.
    registry["entities"] = json::array();
    // Taken by reference so that the new address lands in the document itself. The link then leads
    // to this test's own server, where the rules below answer for the registrar.
    for (json& link : registry["links"]) {
      if (link["rel"] == "related") link["href"] = base + "registrar/domain/pills-shop.com";
    }
    WriteFile(dir_ / "registry.json", registry.dump());
    // Each path is the base a bootstrap file gives plus "ip/" or "domain/" and what is asked for;
    // a name is asked for by its domain, pills-shop.com, not by the link's host. Both addresses
    // under /arin/ get the same answer, so the numeric host and cheap-meds.net end up with one
    // desk.
    json rules = {
        {"/ripe/ip/193.0.6.139", {{"file", peer + "ripe-ip.json"}}},
        {"/arin/ip/66.94.230.35", {{"file", peer + "arin-cloudflare-ip.json"}}},
        {"/arin/ip/104.18.12.126", {{"file", peer + "arin-cloudflare-ip.json"}}},
        {"/registry/domain/pills-shop.com", {{"file", dir_ / "registry.json"}}},
        {"/registrar/domain/pills-shop.com", {{"file", peer + "registrar-domain.json"}}},
    };
    WriteFile(dir_ / "serve/rules.json", rules.dump());
    // How the reports name the source of a contact; the port differs from run to run, so the
    // expected text must be put together here.
    server_ = "RDAP 127.0.0.1:" + std::to_string(http_->port());
  }

  // Runs with an empty contacts table, so that an address can only come from the registries or be
  // guessed from a name. Extra settings go last.
  Outcome Run(const Lines& extra, const Copy& spam = {}) {
    Lines settings = {"Look up contacts", "Report registrars", "Site limit: 4",
                      "RDAP bootstrap: boot",
                      "DNS server: 127.0.0.1:" + std::to_string(dns_->port())};
    settings.insert(settings.end(), extra.begin(), extra.end());
    return RunWith(dir_, settings, {}, "", spam);
  }

  ScratchDir dir_;
  std::unique_ptr<testsupport::PythonServer> dns_;
  std::unique_ptr<testsupport::PythonServer> http_;
  std::string server_;
};

TEST_F(SiteLookupRun, HostingNetworksAndRegistrarsFromTheRegistries) {
  Outcome o = Run({});
  ASSERT_EQ(o.run.exit_code, 0) << o.run.out << o.run.err;
  // Four messages: the origin's, two for pills-shop.com (its network and its registrar) and one
  // for the numeric host, which has no name and so no registrar.
  EXPECT_EQ(o.run.out, testsupport::Transcript(1, 4));
  ASSERT_EQ(o.files, (Lines{"A", "B", "C", "D"}));
  // The origin's address is documentation space: never asked about.
  EXPECT_EQ(ReadFile(dir_ / "out/A"), Complaint("postmaster@relay.isp.example", "/r"));
  // The network's desk comes before the registrar's for the same site, and both before the next
  // site's. The file names and the log depend on this order.
  EXPECT_EQ(ReadFile(dir_ / "out/B"), Complaint("abuse@ripe.net", "/u"));
  EXPECT_EQ(ReadFile(dir_ / "out/C"), Complaint("registrar-abuse@cloudflare.com", "/u"));
  EXPECT_EQ(ReadFile(dir_ / "out/D"), Complaint("abuse@cloudflare.com", "/u"));
  // cheap-meds.net is hosted by the network D went to; nocontact-pharma.biz
  // has no address and its name no registry.
  EXPECT_EQ(
      ReadFile(dir_ / "tolva.log"),
      Log({Record("To: postmaster@relay.isp.example", "/r"),
           Record("To: abuse@ripe.net", "/u",
                  {"Site: pills-shop.com http://www.pills-shop.com/buy?id=7"}),
           Record("To: registrar-abuse@cloudflare.com", "/u",
                  {"Site: pills-shop.com http://www.pills-shop.com/buy?id=7"}),
           Record("To: abuse@cloudflare.com", "/u", {"Site: 66.94.230.35 http://66.94.230.35/"}),
           Record("No contact for nocontact-pharma.biz", "/u",
                  {"Site: nocontact-pharma.biz http://www.nocontact-pharma.biz"})}));
}

TEST_F(SiteLookupRun, FeedbackReportsSayWhichRegistryGaveTheAddress) {
  Outcome o = Run({"Report format: ARF"});
  ASSERT_EQ(o.run.exit_code, 0) << o.run.out << o.run.err;
  ASSERT_EQ(o.files, (Lines{"A", "B", "C", "D"}));
  const std::string contact = "text| Contact from " + server_ + ".";
  // A's desk was not given by any registry, so its report must say it was guessed. B and C are
  // about the same site and differ in what they tell the desk: C is addressed as the registrar of
  // the name, not as its host.
  const struct {
    const char* name;
    Lines facts;
  } expected[] = {
      {"A", {"To (1): postmaster@relay.isp.example", "text| Contact guessed from the name."}},
      {"B", {"To (1): abuse@ripe.net", contact, "feedback| Reported-Domain: pills-shop.com"}},
      {"C",
       {"To (1): registrar-abuse@cloudflare.com", contact,
        "text| This message advertises a site at pills-shop.com, a name registered through you."}},
      {"D",
       {"To (1): abuse@cloudflare.com", contact, "feedback| Reported-URI: http://66.94.230.35/"}},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.name);
    Lines facts = testsupport::ReadArfReport(dir_, dir_ / (std::string("out/") + e.name)).facts;
    for (const std::string& fact : e.facts) EXPECT_TRUE(Holds(facts, fact)) << fact;
  }
}

// Messages of an mbox after the directory's copy: their sites are read
// ahead of both passes, the lookups' and the walk's, as the copy's are.
TEST_F(SiteLookupRun, MailboxMessagesGetTheirSitesAsTheDirectorysCopyDoes) {
  Lines copy = kHeaders;
  copy.push_back("");
  copy.insert(copy.end(), kBody.begin(), kBody.end());
  // The mailbox has to be in place before Run(), which starts the program at once. Both messages
  // are the same as the directory's copy, so each should give the same complaints.
  mailtest::WriteMailbox(dir_, "mbox", "spam.mbox", {{"", CrLf(copy)}, {"", CrLf(copy)}});
  Outcome o = Run({"Mailbox: spam.mbox"});
  ASSERT_EQ(o.run.exit_code, 0) << o.run.out << o.run.err;
  // Three messages with four desks each. Writing to an address only once holds within a message:
  // the same desks are written to again for the next one.
  ASSERT_EQ(o.files.size(), 12u);
  const Lines desks = {"To: postmaster@relay.isp.example", "To: abuse@ripe.net",
                       "To: registrar-abuse@cloudflare.com", "To: abuse@cloudflare.com"};
  // The files follow the order of the messages, so the desks repeat every four files: files 0, 4
  // and 8 are the origin's complaints.
  for (size_t i = 0; i < o.files.size(); ++i) {
    const std::string text = ReadFile(dir_ / ("out/" + o.files[i]));
    EXPECT_EQ(text.substr(0, text.find("\r\n")), desks[i % desks.size()]) << o.files[i];
  }
}

// A phish that names hosts in its text and in a style rule shown as text,
// borrows a logo and hides its own site behind a redirect: of all these
// only the redirect and the site it carries are links, and the redirecting
// service is in BADNAME.
const Copy kPhish = {
    {
        "<p>Dear customer, your account is ready.Click here:",
        "<a href=\"https://www.google.com/url?q=https%3A%2F%2Fwww.pills-shop.com%2Fbuy&amp;sa=D\">"
        "log in</a></p>",
        "<img src=\"http://cdn.brand-images.com/logo.png\" alt=\"Bank\">",
        "<p>a.menu { background: url(http://cdn.brand-images.com/bg.png) }</p>",
        "<p>Spam filter report: listed by relays.ordb.org</p>",
    },
    "bit.ly\ngoogle.com\n",
};

TEST_F(SiteLookupRun, OnlyTheSitesTheCopyLinksToGetComplaints) {
  // The link inside the redirect's q parameter: "&amp;" stands for "&" and ends the value before
  // "sa=D", and %3A and %2F decode to ":" and "/".
  const std::string url = "https://www.pills-shop.com/buy";
  {
    Outcome o = Run({}, kPhish);
    ASSERT_EQ(o.run.exit_code, 0) << o.run.out << o.run.err;
    // The origin, the network and the registrar of pills-shop.com. The zone gives addresses to the
    // hosts that are merely named, such as ready.click from "ready.Click here", so choosing one of
    // them would add a fourth message.
    EXPECT_EQ(o.run.out, testsupport::Transcript(1, 3));
    ASSERT_EQ(o.files, (Lines{"A", "B", "C"}));
    EXPECT_EQ(ReadFile(dir_ / "out/A"),
              Complaint("postmaster@relay.isp.example", "/r", kPhish.body));
    EXPECT_EQ(ReadFile(dir_ / "out/B"), Complaint("abuse@ripe.net", "/u", kPhish.body));
    EXPECT_EQ(ReadFile(dir_ / "out/C"),
              Complaint("registrar-abuse@cloudflare.com", "/u", kPhish.body));
    EXPECT_EQ(
        ReadFile(dir_ / "tolva.log"),
        Log({Record("To: postmaster@relay.isp.example", "/r"),
             Record("To: abuse@ripe.net", "/u", {"Site: pills-shop.com " + url}),
             Record("To: registrar-abuse@cloudflare.com", "/u", {"Site: pills-shop.com " + url})}));
  }
  // The second run uses the same directory; complaints left from the first would be listed along
  // with its own.
  for (const char* name : {"out", "tolva.log"}) std::filesystem::remove_all(dir_ / name);
  Outcome o = Run({"Report format: ARF"}, kPhish);
  ASSERT_EQ(o.run.exit_code, 0) << o.run.out << o.run.err;
  ASSERT_EQ(o.files, (Lines{"A", "B", "C"}));
  // Network and registrar are both told of the site behind the redirect, not of the redirecting
  // service, though the link in the copy starts with the latter.
  for (const char* name : {"B", "C"}) {
    SCOPED_TRACE(name);
    Lines facts = testsupport::ReadArfReport(dir_, dir_ / (std::string("out/") + name)).facts;
    EXPECT_TRUE(Holds(facts, "feedback| Reported-Domain: pills-shop.com"));
    EXPECT_TRUE(Holds(facts, "feedback| Reported-URI: " + url));
    EXPECT_TRUE(Holds(facts, "defects: 0 "));
  }
}

}  // namespace
