// "Look up contacts" before the walk, with "Advertised sites": each
// advertised host's first public address, its network's abuse desk, and
// ("Report registrars") its domain's registrar, asked of a DNS server and a
// registry served on 127.0.0.1.
#include "app/contact_lookup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "analysis/site_contacts.h"
#include "app/site_choice.h"
#include "platform/clock.h"
#include "support/peer_data.h"
#include "support/python_server.h"
#include "support/scratch.h"

namespace {

using nlohmann::json;
using testsupport::ReadFile;
using testsupport::WriteFile;

const std::string kPeerRdap = std::string(TOLVA_PEER_DATA_DIR) + "/rdap/";

// Replaces the platform clock while a test runs, so that the date seen by the lookup does not
// depend on the day of the test run. Only the date is set; the other fields stay as ClockReading
// leaves them.
platform::ClockReading FixedClock() {
  platform::ClockReading now;
  now.year = 2026;
  now.month = 12;
  now.day = 1;
  return now;
}

// A text that does not parse is recorded as a test failure but does not stop the test, so the
// comparison with the returned address still runs.
analysis::IpAddress Ip(const char* text) {
  analysis::IpAddress address;
  EXPECT_TRUE(analysis::ParseIpAddress(text, address)) << text;
  return address;
}

// The origin 203.119.101.1, then sites: a host with a private A and a
// public AAAA, a numeric one, a host without an address, one the contacts
// table answers, one whose registrar the registry points to, one with only
// an IPv4-mapped AAAA beside a native one.
const std::string kCopy = testsupport::CrLf({
    "Received: from sender.example (sender.example [203.119.101.1])",
    "\tby mx1.home.example with ESMTP; Tue, 10 Dec 1996 09:00:01 +0000",
    "Subject: cheap",
    "",
    "Buy at http://www.pills.com/buy or http://193.0.6.139/x or www.noaddr.com,",
    "or http://www.tabled.com/ or http://www.cloudflare.com/ or www.mapped.com.",
});

constexpr char kZone[] =
    "www.pills.com. 300 IN A 10.0.0.5\n"
    "www.pills.com. 300 IN AAAA 2001:4800::1\n"
    "www.tabled.com. 300 IN A 203.119.101.2\n"
    "www.cloudflare.com. 300 IN A 104.18.12.126\n"
    "www.mapped.com. 300 IN AAAA 2001:4800::2\n"
    "www.mapped.com. 300 IN AAAA ::ffff:c803:d0a\n";  // ::ffff:200.3.13.10

// Gives each test its own directory, its own pair of servers and its own run context, so that no
// cache, log or answer carries over from one test to the next.
class ContactLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registry answers come from the peer data, so this check stands before anything that
    // opens those files.
    TOLVA_SKIP_WITHOUT_PEER_DATA();
    platform::SetClockForTests(FixedClock);
    for (const char* sub : {"spam", "boot", "serve"}) testsupport::MakeDir(dir_ / sub);
    WriteFile(dir_ / "spam/one", kCopy);
    WriteFile(dir_ / "zone", kZone);
    dns_ = std::make_unique<testsupport::PythonServer>("dns_server.py",
                                                       std::vector<std::string>{dir_ / "zone"});
    // A port of 0 means the server did not start. The assertion ends SetUp here, before an
    // unusable port gets into the bootstrap files and settings.
    ASSERT_GT(dns_->port(), 0) << dns_->error();
    http_ = std::make_unique<testsupport::PythonServer>("rdap_server.py",
                                                        std::vector<std::string>{dir_ / "serve"});
    ASSERT_GT(http_->port(), 0) << http_->error();
    // The port is known only once the server runs, so the bootstrap files and the registry's link,
    // which contain this address, have to be written after it.
    std::string base = "http://127.0.0.1:" + std::to_string(http_->port()) + "/";
    json v4 = {{"services",
                {{{"193.0.0.0/8"}, {base + "ripe/"}},
                 {{"203.0.0.0/8"}, {base + "apnic/"}},
                 {{"104.0.0.0/8"}, {base + "arin/"}},
                 {{"200.0.0.0/8"}, {base + "lacnic/"}}}}};
    WriteFile(dir_ / "boot/ipv4.json", v4.dump());
    // Both IPv6 addresses in the zone, 2001:4800::1 and 2001:4800::2, fall in this one network.
    WriteFile(dir_ / "boot/ipv6.json",
              json{{"services", {{{"2001:4800::/32"}, {base + "arin/"}}}}}.dump());
    WriteFile(dir_ / "boot/dns.json", json{{"services", {{{"com"}, {base + "registry/"}}}}}.dump());
    // The registry names no abuse desk, only the registrar's own service.
    json registry = json::parse(ReadFile(kPeerRdap + "registry-domain.json"));
    registry["entities"] = json::array();
    // Pointing the "related" link at this server keeps the second question local; the rule for
    // /registrar/domain/cloudflare.com below answers it.
    for (json& link : registry["links"]) {
      if (link["rel"] == "related") link["href"] = base + "registrar/domain/cloudflare.com";
    }
    WriteFile(dir_ / "registry.json", registry.dump());
    json rules = {
        {"/ripe/ip/193.0.6.139", {{"file", kPeerRdap + "ripe-ip.json"}}},
        {"/apnic/ip/203.119.101.1", {{"file", kPeerRdap + "apnic-ip.json"}}},
        {"/apnic/ip/203.119.101.2", {{"file", kPeerRdap + "apnic-ip.json"}}},
        {"/arin/ip/104.18.12.126", {{"file", kPeerRdap + "arin-cloudflare-ip.json"}}},
        {"/arin/ip/2001:4800::1", {{"file", kPeerRdap + "arin-cloudflare-ip.json"}}},
        {"/lacnic/ip/200.3.13.10", {{"file", kPeerRdap + "lacnic-ip.json"}}},
        {"/registry/domain/cloudflare.com", {{"file", dir_ / "registry.json"}}},
        {"/registrar/domain/cloudflare.com", {{"file", kPeerRdap + "registrar-domain.json"}}},
    };
    // The server was started on this directory before the rules existed, so it has to read them
    // later than at its start.
    WriteFile(dir_ / "serve/rules.json", rules.dump());
    server_ = "RDAP 127.0.0.1:" + std::to_string(http_->port());

    settings::Settings& s = run_.settings;
    s.ProgramDir = util::ShortText((dir_.path() + "/").c_str());
    s.SpamCopyDir = util::ShortText((dir_ / "spam/").c_str());
    s.Mail.LookUpContacts = true;
    s.Mail.MailOrigin = true;
    s.Mail.AdvertisedSites = true;
    s.Mail.ReportRegistrars = true;
    // The copy advertises six sites, so a limit of 10 cuts none of them off.
    s.Mail.SiteLimit = 10;
    run_.interactive_mode = true;  // the review names where each answer came from
    s.Mail.RdapBootstrap = dir_ / "boot";
    s.Mail.DnsServer = "127.0.0.1:" + std::to_string(dns_->port());
    ASSERT_EQ(analysis::ParseAbuseContacts("tabled.com desk@tabled.example\n", run_.contacts), 0u);
    // The rules hold a pointer into the same run context, so the table lives as long as the rules
    // that use it.
    run_.rules.contacts = &run_.contacts;
  }
  // The replacement clock is set outside the fixture and would otherwise stay in force for later
  // tests in the same process.
  void TearDown() override { platform::SetClockForTests(nullptr); }

  // Returns the registry's request log, or an empty text if there is none, so that a search for a
  // question that must not be asked also works when nothing was asked.
  std::string Asked() {
    return testsupport::Exists(dir_ / "serve/requests.log") ? ReadFile(dir_ / "serve/requests.log")
                                                            : "";
  }

  // Members are destroyed in reverse order, so the directory outlives the two servers that were
  // given paths in it.
  testsupport::ScratchDir dir_;
  std::unique_ptr<testsupport::PythonServer> dns_;
  std::unique_ptr<testsupport::PythonServer> http_;
  std::string server_;
  // The context is kept on the heap because of its size. The reference below is bound to it at
  // construction, so held_ has to be declared first.
  std::unique_ptr<app::RunContext> held_ = std::make_unique<app::RunContext>();
  app::RunContext& run_ = *held_;
};

TEST_F(ContactLookupTest, AdvertisedHostsTheirNetworksAndRegistrars) {
  app::LookUpContacts(run_);

  std::vector<std::pair<std::string, std::string>> hosts;
  for (const analysis::LookedUpHost& host : run_.looked_up_hosts) {
    hosts.emplace_back(host.host, analysis::FormatIpAddress(host.address).view());
  }
  // No address for www.noaddr.com; the table answers www.tabled.com.
  EXPECT_EQ(hosts, (std::vector<std::pair<std::string, std::string>>{
                       {"www.pills.com", "2001:4800::1"},
                       {"www.cloudflare.com", "104.18.12.126"},
                       {"www.mapped.com", "200.3.13.10"}}));

  std::vector<std::string> contacts;
  for (const analysis::LookedUpContact& found : run_.looked_up) {
    EXPECT_EQ(found.source, server_);
    contacts.push_back(std::string(analysis::FormatIpAddress(found.address).view()) + " " +
                       found.contact);
  }
  // Sorted by address for the walk's searches: IPv4 (mapped) first.
  EXPECT_EQ(contacts, (std::vector<std::string>{
                          "104.18.12.126 abuse@cloudflare.com", "193.0.6.139 abuse@ripe.net",
                          "200.3.13.10 ipadmin@lacnic.net",
                          "203.119.101.1 abuse@apnic.net",  // the origin, as before
                          "2001:4800::1 abuse@cloudflare.com"}));

  // The registry's own answer had its entities emptied, so this contact can come only from the
  // second question, put to the registrar's service.
  ASSERT_EQ(run_.looked_up_registrars.size(), 1u);
  EXPECT_EQ(run_.looked_up_registrars[0].domain, "cloudflare.com");
  EXPECT_EQ(run_.looked_up_registrars[0].contact, "registrar-abuse@cloudflare.com");
  EXPECT_EQ(run_.looked_up_registrars[0].source, server_);

  std::string asked = Asked();
  EXPECT_NE(asked.find("/registrar/domain/cloudflare.com"), std::string::npos) << asked;
  // This address has both a bootstrap entry and a rule, so its absence from the log shows that the
  // contacts table settled the site before the registry was asked.
  EXPECT_EQ(asked.find("/ip/203.119.101.2"), std::string::npos) << asked;
  EXPECT_EQ(asked.find("/ip/10.0.0.5"), std::string::npos) << asked;
  EXPECT_TRUE(testsupport::Exists(dir_ / "tolva.cache"));

  // The walk's sites find these answers through the run's rules.
  input::SpamCopyRef copy;
  copy.path = dir_ / "spam/one";
  std::vector<analysis::AdvertisedSite> sites = app::ChooseAdvertisedSites(run_, copy);
  // This has to be an assertion: the loop below indexes the six expected entries by site, and a
  // seventh site would read past their end.
  ASSERT_EQ(sites.size(), 6u);
  struct Expected {
    const char* hosting;
    const char* hosting_source;
    const char* registrar;
  };
  const Expected expected[] = {
      {"abuse@cloudflare.com", "from RDAP", ""},
      {"abuse@ripe.net", "from RDAP", ""},
      {"", "", ""},
      {"desk@tabled.example", "from the contacts table", ""},
      {"abuse@cloudflare.com", "from RDAP", "registrar-abuse@cloudflare.com"},
      {"ipadmin@lacnic.net", "from RDAP", ""},
  };
  for (size_t i = 0; i < sites.size(); ++i) {
    analysis::SiteContact hosting = analysis::HostingContact(run_.rules, sites[i]);
    EXPECT_EQ(hosting.address, expected[i].hosting) << sites[i].name;
    // With position 0, rfind returns 0 only if the source starts with the expected text; an empty
    // expectation matches any source.
    EXPECT_EQ(hosting.source.rfind(expected[i].hosting_source, 0), 0u)
        << sites[i].name << ": " << hosting.source;
    EXPECT_EQ(analysis::RegistrarContact(run_.rules, sites[i]).address, expected[i].registrar)
        << sites[i].name;
  }
}

// "tolva --explain" asks for the same copies' contacts but leaves the cache
// as it was; without "Advertised sites" no body is read and no host asked.
TEST_F(ContactLookupTest, ExplainKeepsNoCacheAndSitesNeedTheirKey) {
  // The second path does not exist. The counts are those the first test gets from the one real
  // copy, so an unreadable copy must neither stop the lookup nor add to it.
  app::LookUpContactsOf(run_, {dir_ / "spam/one", dir_ / "missing"});
  EXPECT_EQ(run_.looked_up_hosts.size(), 3u);
  EXPECT_EQ(run_.looked_up_registrars.size(), 1u);
  EXPECT_FALSE(testsupport::Exists(dir_ / "tolva.cache"));

  auto held = std::make_unique<app::RunContext>();  // too large for the stack
  app::RunContext& plain = *held;
  // Only the settings are copied; the contacts table and the rules stay as a new context has them.
  // MailOrigin therefore remains on, and the origin is still looked up.
  plain.settings = run_.settings;
  plain.settings.Mail.AdvertisedSites = false;
  // A cache file of its own, not yet written, leaves this run no stored answers to start from.
  plain.settings.Mail.LookupCacheFile = dir_ / "plain.cache";
  // Removing the log before the second lookup makes Asked() show that run's questions alone; the
  // first lookup did ask about 193.0.6.139.
  std::remove((dir_ / "serve/requests.log").c_str());
  app::LookUpContacts(plain);
  EXPECT_TRUE(plain.looked_up_hosts.empty());
  EXPECT_TRUE(plain.looked_up_registrars.empty());
  // One contact is left, that of the origin in the Received line. ReportRegistrars is still on,
  // but without advertised sites there is no domain to ask about.
  ASSERT_EQ(plain.looked_up.size(), 1u);
  EXPECT_EQ(plain.looked_up[0].address, Ip("203.119.101.1"));
  // The body names this address directly, so it would be asked about without any DNS answer if the
  // body were read.
  EXPECT_EQ(Asked().find("/ip/193.0.6.139"), std::string::npos);
}

}  // namespace
