// A phish links to the brand it imitates far more often than to its own
// young domain. With "Look up contacts" every candidate domain is asked of
// the registry (DNS and RDAP servers on 127.0.0.1): a domain registered
// long before the run, or through a brand-protection registrar, gets no
// complaint and a log record saying why; a domain the registries say
// nothing of is chosen as before. The run's date is the test clock's.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/arf_read_back.h"
#include "support/complaint_text.h"
#include "support/pty.h"
#include "support/python_server.h"
#include "support/scratch.h"
#include "support/transcript.h"

namespace {

using nlohmann::json;
using testsupport::CrLf;
using testsupport::ListDir;
using testsupport::MakeDir;
using testsupport::ReadFile;
using testsupport::ScratchDir;
using testsupport::WriteFile;
using Lines = std::vector<std::string>;

// Eleven links to the bank, one to the phish's own domain, then a shop
// registered long ago through an ordinary registrar and one under a
// top-level domain the registry file names no service for.
const Lines kCopy = {
    "From: security@northbank.com",
    "Subject: Your account is locked",
    "Content-Type: text/html",
    "",
    "<p><a href=\"https://www.northbank.com/\"><img "
    "src=\"https://www.northbank.com/logo.png\"></a>",
    "<a href=\"https://www.northbank.com/privacy\">Privacy</a> <a "
    "href=\"https://www.northbank.com/help\">Help</a>",
    "<a href=\"https://www.northbank.com/a\">1</a><a href=\"https://www.northbank.com/b\">2</a>",
    "<a href=\"https://www.northbank.com/c\">3</a><a href=\"https://www.northbank.com/d\">4</a>",
    "<a href=\"https://www.northbank.com/e\">5</a><a href=\"https://www.northbank.com/f\">6</a>",
    "<a href=\"https://www.northbank.com/g\">7</a><a href=\"https://www.northbank.com/h\">8</a>",
    "<p><a href=\"https://northbank-login.com/verify?id=1\">Unlock your account</a>",
    "<p><a href=\"http://www.grandma-pies.com/\">pies</a> <a "
    "href=\"http://www.shop-deals.de/\">deals</a>",
};

const Lines kSettings = {
    "Spam copies in: spam", "Put messages to postmaster in: out",
    "Log file: tolva.log",  "Message subject: Phish",
    "Message lines: 1",     "Please look into this.",
    "Advertised sites",     "Complaint kinds: Site",
    "Look up contacts",     "Report registrars",
    "Site limit: 2",        "RDAP bootstrap: boot",
};

json DomainAnswer(const std::string& name, const std::string& registered, int registrar_id,
                  const std::string& registrar, const std::string& abuse) {
  json vcard =
      json::array({"vcard", json::array({json::array({"version", json::object(), "text", "4.0"}),
                                         json::array({"fn", json::object(), "text", registrar})})});
  json abuse_card =
      json::array({"vcard", json::array({json::array({"email", json::object(), "text", abuse})})});
  return {
      {"rdapConformance", {"rdap_level_0"}},
      {"objectClassName", "domain"},
      {"ldhName", name},
      {"events",
       {{{"eventAction", "registration"}, {"eventDate", registered + "T04:00:00Z"}},
        {{"eventAction", "expiration"}, {"eventDate", "2030-01-01T00:00:00Z"}}}},
      {"entities",
       {{{"objectClassName", "entity"},
         {"roles", {"registrar"}},
         {"publicIds",
          {{{"type", "IANA Registrar ID"}, {"identifier", std::to_string(registrar_id)}}}},
         {"vcardArray", vcard},
         {"entities",
          {{{"objectClassName", "entity"}, {"roles", {"abuse"}}, {"vcardArray", abuse_card}}}}}}}};
}

class BrandSiteRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string peer = std::string(TOLVA_PEER_DATA_DIR) + "/rdap/";
    for (const char* sub : {"boot", "serve", "spam", "out"}) MakeDir(dir_ / sub);
    WriteFile(dir_ / "zone",
              "www.northbank.com. 300 IN A 193.0.6.140\n"
              "northbank-login.com. 300 IN A 104.18.12.126\n"
              "www.grandma-pies.com. 300 IN A 203.119.100.5\n"
              "www.shop-deals.de. 300 IN A 193.0.6.139\n");
    dns_ = std::make_unique<testsupport::PythonServer>("dns_server.py", Lines{dir_ / "zone"});
    ASSERT_GT(dns_->port(), 0) << dns_->error();
    http_ = std::make_unique<testsupport::PythonServer>("rdap_server.py", Lines{dir_ / "serve"});
    ASSERT_GT(http_->port(), 0) << http_->error();
    const std::string base = "http://127.0.0.1:" + std::to_string(http_->port()) + "/";
    WriteFile(dir_ / "boot/ipv4.json", json{{"services",
                                             {{{"193.0.0.0/8"}, {base + "ripe/"}},
                                              {{"104.0.0.0/8"}, {base + "arin/"}},
                                              {{"203.0.0.0/8"}, {base + "apnic/"}}}}}
                                           .dump());
    // No service for "de": its domains are chosen as before.
    WriteFile(dir_ / "boot/dns.json", json{{"services", {{{"com"}, {base + "registry/"}}}}}.dump());
    WriteFile(dir_ / "bank.json", DomainAnswer("northbank.com", "1994-05-02", 292,
                                               "MarkMonitor Inc.", "abuse@brand-registrar.example")
                                      .dump());
    WriteFile(dir_ / "phish.json", DomainAnswer("northbank-login.com", "1996-11-30", 1910,
                                                "Cheap Names LLC", "abuse@cheap-names.example")
                                       .dump());
    WriteFile(dir_ / "pies.json", DomainAnswer("grandma-pies.com", "1995-06-01", 1910,
                                               "Cheap Names LLC", "abuse@cheap-names.example")
                                      .dump());
    json rules = {
        {"/ripe/ip/193.0.6.139", {{"file", peer + "ripe-ip.json"}}},
        {"/ripe/ip/193.0.6.140", {{"file", peer + "ripe-ip.json"}}},
        {"/arin/ip/104.18.12.126", {{"file", peer + "arin-cloudflare-ip.json"}}},
        {"/apnic/ip/203.119.100.5", {{"file", peer + "apnic-ip.json"}}},
        {"/registry/domain/northbank.com", {{"file", dir_ / "bank.json"}}},
        {"/registry/domain/northbank-login.com", {{"file", dir_ / "phish.json"}}},
        {"/registry/domain/grandma-pies.com", {{"file", dir_ / "pies.json"}}},
    };
    WriteFile(dir_ / "serve/rules.json", rules.dump());
    WriteFile(dir_ / "spam/copy", CrLf(kCopy));
  }

  // What a run left behind, gone before the next.
  void ClearRun() {
    std::filesystem::remove_all(dir_ / "out");
    MakeDir(dir_ / "out");
    std::filesystem::remove(dir_ / "tolva.log");
  }

  void WriteSettings(const Lines& extra) {
    Lines settings = kSettings;
    settings.push_back("DNS server: 127.0.0.1:" + std::to_string(dns_->port()));
    settings.insert(settings.end(), extra.begin(), extra.end());
    WriteFile(dir_ / "TOLVA.CFG", CrLf(settings));
  }

  testsupport::RunResult Run(const Lines& extra, const testsupport::RunOptions& options = {}) {
    WriteSettings(extra);
    ClearRun();
    std::filesystem::remove(dir_ / "tolva.cache");
    return testsupport::RunTolva(dir_.path(), options);
  }

  // The first line of each complaint file, in name order.
  Lines AddressLines() {
    Lines lines;
    for (const std::string& name : ListDir(dir_ / "out")) {
      std::string file = ReadFile(dir_ / ("out/" + name));
      lines.push_back(file.substr(0, file.find('\r')));
    }
    return lines;
  }

  ScratchDir dir_;
  std::unique_ptr<testsupport::PythonServer> dns_;
  std::unique_ptr<testsupport::PythonServer> http_;
};

Lines Record(const std::string& first_line, const std::string& site) {
  return {"",
          "Tue, 10 Dec 1996 14:03:07 ",
          first_line,
          "/u     reporting spam:",
          "          From: security@northbank.com",
          "          Subject: Your account is locked",
          "          ",
          "          ",
          "          Site: " + site};
}

std::string Log(const std::vector<Lines>& records) {
  Lines lines;
  for (const Lines& record : records) lines.insert(lines.end(), record.begin(), record.end());
  return CrLf(lines);
}

const std::string kBankSite = "northbank.com https://www.northbank.com/";
const std::string kPhishSite = "northbank-login.com https://northbank-login.com/verify?id=1";
const std::string kPiesSite = "grandma-pies.com http://www.grandma-pies.com/";
const std::string kDealsSite = "shop-deals.de http://www.shop-deals.de/";

TEST_F(BrandSiteRun, ThePhishsOwnYoungDomainIsReportedAndTheBrandItImitatesIsNot) {
  testsupport::RunResult run = Run({});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(run.out, testsupport::Transcript(1, 3));
  // The domains passed over take no place under "Site limit: 2": the
  // ccTLD's shop without a registry service still gets its complaint.
  EXPECT_EQ(AddressLines(), (Lines{"To: abuse@cloudflare.com", "To: abuse@cheap-names.example",
                                   "To: abuse@ripe.net"}));
  Lines complaint = {"To: abuse@cheap-names.example",
                     "Subject: Phish",
                     "",
                     "Please look into this.",
                     "",
                     "",
                     "",
                     "",
                     "/u",
                     testsupport::kBegin,
                     "",
                     "From: security@northbank.com",
                     "Subject: Your account is locked",
                     "Content-Type: text/html",
                     "",
                     ""};
  complaint.insert(complaint.end(), kCopy.begin() + 4, kCopy.end());
  complaint.insert(complaint.end(), {"", testsupport::kEnd, ""});
  EXPECT_EQ(ReadFile(dir_ / "out/B"), CrLf(complaint));
  EXPECT_EQ(
      ReadFile(dir_ / "tolva.log"),
      Log({Record("Not reported: northbank.com (registered 1994-05-02 through MarkMonitor Inc.)",
                  kBankSite),
           Record("To: abuse@cloudflare.com", kPhishSite),
           Record("To: abuse@cheap-names.example", kPhishSite),
           Record("Not reported: grandma-pies.com (registered 1995-06-01 through Cheap Names LLC)",
                  kPiesSite),
           Record("To: abuse@ripe.net", kDealsSite)}));
  // The sites passed over are not looked up beyond their domains, and the
  // cache keeps what the registry said of each.
  const std::string requests = ReadFile(dir_ / "serve/requests.log");
  EXPECT_EQ(requests.find("193.0.6.140"), std::string::npos) << requests;
  EXPECT_EQ(requests.find("203.119.100.5"), std::string::npos) << requests;
  EXPECT_NE(ReadFile(dir_ / "tolva.cache").find(" 1994-05-02 292 MarkMonitor%20Inc.\n"),
            std::string::npos);

  // A second run asks nobody about the domains and decides the same.
  WriteFile(dir_ / "serve/requests.log", "");
  ClearRun();
  ASSERT_EQ(testsupport::RunTolva(dir_.path()).exit_code, 0);
  EXPECT_EQ(ReadFile(dir_ / "serve/requests.log").find("/registry/"), std::string::npos);
  EXPECT_EQ(AddressLines(), (Lines{"To: abuse@cloudflare.com", "To: abuse@cheap-names.example",
                                   "To: abuse@ripe.net"}));
}

// In the feedback-report form, read back by Python's email package: the
// reports name the phish's own domain and the ccTLD's shop, never the
// brand's domain passed over.
TEST_F(BrandSiteRun, FeedbackReportsNameOnlyTheSitesReported) {
  testsupport::RunResult run = Run({"Report format: ARF", "Reporter: Jo Reader <jo@home.example>"});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  ASSERT_EQ(ListDir(dir_ / "out"), (Lines{"A", "B", "C"}));
  const struct {
    const char* name;
    const char* to;
    const char* domain;
  } expected[] = {
      {"A", "To (1): abuse@cloudflare.com", "feedback| Reported-Domain: northbank-login.com"},
      {"B", "To (1): abuse@cheap-names.example", "feedback| Reported-Domain: northbank-login.com"},
      {"C", "To (1): abuse@ripe.net", "feedback| Reported-Domain: shop-deals.de"},
  };
  ScratchDir work;
  for (const auto& e : expected) {
    SCOPED_TRACE(e.name);
    Lines facts = testsupport::ReadArfReport(work, dir_ / (std::string("out/") + e.name)).facts;
    std::string all;
    for (const std::string& fact : facts) all += fact + "\n";
    EXPECT_NE(all.find(std::string(e.to) + "\n"), std::string::npos) << all;
    EXPECT_NE(all.find(std::string(e.domain) + "\n"), std::string::npos) << all;
    EXPECT_EQ(all.find("Reported-Domain: northbank.com"), std::string::npos) << all;
    EXPECT_EQ(all.find("Reported-Domain: grandma-pies.com"), std::string::npos) << all;
  }
}

// The age limit and the run's date, each moved across the line; the brand
// registrar's domain is never reported, whatever its age.
TEST_F(BrandSiteRun, TheAgeLimitCountsWholeDaysBeforeTheRunsDate) {
  const Lines phish_and_deals = {"To: abuse@cloudflare.com", "To: abuse@cheap-names.example",
                                 "To: abuse@ripe.net"};
  const Lines phish_and_pies = {"To: abuse@cloudflare.com", "To: abuse@cheap-names.example",
                                "To: abuse@apnic.net"};
  const Lines deals_alone = {"To: abuse@ripe.net"};
  struct Case {
    const char* name;
    Lines extra;
    const char* clock;  // empty: the tests' own
    Lines address_lines;
  } cases[] = {
      {"the phish's domain ten days old, limit 10", {"Site age limit: 10"}, "", phish_and_deals},
      {"the same, limit 9", {"Site age limit: 9"}, "", deals_alone},
      {"the shop exactly 365 days old", {}, "1996-05-31 12:00:00.00", phish_and_pies},
      {"the shop 366 days old",
       {},
       "1996-06-01 12:00:00.00",
       {"To: abuse@cloudflare.com", "To: abuse@cheap-names.example", "To: abuse@ripe.net"}},
      {"a hundred years allowed", {"Site age limit: 36500"}, "", phish_and_pies},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::RunOptions options;
    if (*c.clock != '\0') options.env = {std::string("TOLVA_TEST_CLOCK=") + c.clock};
    testsupport::RunResult run = Run(c.extra, options);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(AddressLines(), c.address_lines);
    EXPECT_NE(
        ReadFile(dir_ / "tolva.log").find("Not reported: northbank.com (registered 1994-05-02"),
        std::string::npos);
  }
  // The registration after the run's date is no evidence of age: the
  // phish's domain is reported, the shop (375 days old by then) is not.
  testsupport::RunOptions before;
  before.env = {"TOLVA_TEST_CLOCK=1996-06-10 12:00:00.00"};
  ASSERT_EQ(Run({}, before).exit_code, 0);
  EXPECT_EQ(AddressLines(), phish_and_deals);

  testsupport::RunResult bad = Run({"Site age limit: 1 year"});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_EQ(
      bad.out,
      testsupport::kTitleBlock + "Reading TOLVA.CFG\n" +
          "Invalid setting \"Site age limit: \" with the value \"1 year\": not a number of days "
          "from 1 to 36500.\n");
  EXPECT_TRUE(ListDir(dir_ / "out").empty());
}

// The review on a terminal: a real organisation's site is shown with why
// it is not reported and asked about with "Report it? y/N"; a chosen
// site's host and registrar are asked about together, and one "n"
// declines both.
TEST_F(BrandSiteRun, TheReviewAsksAboutEachSiteWhole) {
  WriteSettings({});
  const std::string contact =
      "Contact from RDAP 127.0.0.1:" + std::to_string(http_->port()) + "\r\n";
  testsupport::PtySession pty(dir_.path(), {"/M"});
  const std::string prompts_and_keys[][2] = {
      {"\r\nFrom: security@northbank.com\r\nSubject: Your account is locked\r\n\r\n"
       "Site: northbank.com (www.northbank.com 193.0.6.140)\r\nLink: https://www.northbank.com/\r\n"
       "Not reported: northbank.com (registered 1994-05-02 through MarkMonitor Inc.)\r\nReport it? "
       "y/N",
       "\r"},  // anything but "y" keeps it unreported
      {"\r\nSite: northbank-login.com (northbank-login.com 104.18.12.126)\r\n"
       "Link: https://northbank-login.com/verify?id=1\r\n"
       "Report northbank-login.com to its host and registrar? Y/n",
       "n"},
      {"\r\nSite: grandma-pies.com (www.grandma-pies.com 203.119.100.5)\r\nLink: "
       "http://www.grandma-pies.com/\r\n"
       "Not reported: grandma-pies.com (registered 1995-06-01 through Cheap Names LLC)\r\nReport "
       "it? y/N",
       "y"},
      {"\r\n" + contact + "abuse@apnic.net   OK?  Y/n", "y"},
      {"\r\nSite: grandma-pies.com (registrar)\r\n" + contact +
           "abuse@cheap-names.example   OK?  Y/n",
       "y"},
      {"\r\nSite: shop-deals.de (www.shop-deals.de 193.0.6.139)\r\nLink: "
       "http://www.shop-deals.de/\r\n" +
           contact + "abuse@ripe.net   OK?  Y/n",
       "y"},
  };
  bool first = true;
  for (const auto& [prompt, key] : prompts_and_keys) {
    // Each screen follows the answer before it with nothing in between.
    std::string shown = pty.WaitFor(prompt);
    ASSERT_NE(shown, "") << pty.error() << pty.screen();
    if (!first) {
      EXPECT_EQ(shown, prompt);
    }
    first = false;
    pty.Type(key);
  }
  EXPECT_EQ(pty.Finish(), 0) << pty.screen();
  EXPECT_EQ(AddressLines(),
            (Lines{"To: abuse@apnic.net", "To: abuse@cheap-names.example", "To: abuse@ripe.net"}));
  // The declined site leaves no record; the one not reported says why.
  EXPECT_EQ(
      ReadFile(dir_ / "tolva.log"),
      Log({Record("Not reported: northbank.com (registered 1994-05-02 through MarkMonitor Inc.)",
                  kBankSite),
           Record("To: abuse@apnic.net", kPiesSite),
           Record("To: abuse@cheap-names.example", kPiesSite),
           Record("To: abuse@ripe.net", kDealsSite)}));
}

// --explain shows every site's registration, and for the sites passed over
// the contacts they would have had, each line saying so.
TEST_F(BrandSiteRun, ExplainShowsEachSitesRegistration) {
  testsupport::RunResult run = Run({}, {.args = {"--explain", "spam/copy"}});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  const std::string server = "RDAP 127.0.0.1:" + std::to_string(http_->port());
  const std::string expected =
      "Site: northbank.com (www.northbank.com 193.0.6.140) https://www.northbank.com/\n"
      "  domain: registered 1994-05-02 through MarkMonitor Inc. (not reported)\n"
      "  hosting: abuse@ripe.net (from " +
      server +
      ") (not reported)\n"
      "  registrar: abuse@brand-registrar.example (from " +
      server +
      ") (not reported)\n"
      "Site: northbank-login.com (northbank-login.com 104.18.12.126) "
      "https://northbank-login.com/verify?id=1\n"
      "  domain: registered 1996-11-30 through Cheap Names LLC\n"
      "  hosting: abuse@cloudflare.com (from " +
      server +
      ")\n"
      "  registrar: abuse@cheap-names.example (from " +
      server +
      ")\n"
      "Site: grandma-pies.com (www.grandma-pies.com 203.119.100.5) http://www.grandma-pies.com/\n"
      "  domain: registered 1995-06-01 through Cheap Names LLC (not reported)\n"
      "  hosting: abuse@apnic.net (from " +
      server +
      ") (not reported)\n"
      "  registrar: abuse@cheap-names.example (from " +
      server +
      ") (not reported)\n"
      "Site: shop-deals.de (www.shop-deals.de 193.0.6.139) http://www.shop-deals.de/\n"
      "  domain: no registration known\n"
      "  hosting: abuse@ripe.net (from " +
      server +
      ")\n"
      "  registrar: No contact for shop-deals.de\n";
  EXPECT_NE(run.out.find(expected), std::string::npos) << run.out;
  EXPECT_TRUE(ListDir(dir_ / "out").empty());
}

}  // namespace
