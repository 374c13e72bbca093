// Lookups against real servers on 127.0.0.1: an HTTP server serving the
// captured registry answers (tests/support/rdap_server.py) and a DNS server
// answering from a zone the test writes (tests/support/dns_server.py).
#include "lookup/resolver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "lookup/cache_file.h"
#include "support/peer_data.h"
#include "support/python_server.h"
#include "support/scratch.h"

namespace {

using nlohmann::json;

// The clock is a plain number put into the context, so the tests can step to the exact second at
// which a cache entry or a server's pause ends without waiting for it.
constexpr int64_t kNow = 1800000000;
const std::string kPeerRdap = std::string(TOLVA_PEER_DATA_DIR) + "/rdap/";

analysis::IpAddress Ip(const char* text) {
  analysis::IpAddress address;
  EXPECT_TRUE(analysis::ParseIpAddress(text, address)) << text;
  return address;
}

// Keeps the order of the texts, which the tests rely on: results[i] belongs to the i-th address
// given here.
std::vector<lookup::Query> Addresses(std::initializer_list<const char*> texts) {
  std::vector<lookup::Query> queries;
  for (const char* text : texts) queries.push_back(lookup::AddressQuery(Ip(text)));
  return queries;
}

// Each captured answer behind the path its registry's service would get.
struct Region {
  const char* prefix;
  // Path segment that tells the registries apart. They all live on one HTTP server, so one host
  // and port stands for every region.
  const char* service;
  const char* address;
  const char* file;
  // Empty where the captured answer holds no usable abuse address; the result's source is then
  // expected to be empty too.
  const char* contact;
};
constexpr Region kRegions[] = {
    {"193.0.0.0/8", "ripe", "193.0.6.139", "ripe-ip.json", "abuse@ripe.net"},
    {"203.0.0.0/8", "apnic", "203.119.101.1", "apnic-ip.json", "abuse@apnic.net"},
    {"104.0.0.0/8", "arin", "104.18.12.126", "arin-cloudflare-ip.json", "abuse@cloudflare.com"},
    {"200.0.0.0/8", "lacnic", "200.3.13.10", "lacnic-ip.json", "ipadmin@lacnic.net"},
    {"200.40.0.0/16", "lacnic-member", "200.40.3.25", "lacnic-member-ip.json",
     "ipadmin@antel.net.uy"},
    {"200.160.0.0/16", "registrobr", "200.160.2.3", "registrobr-ip.json", ""},
};

class ResolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVA_SKIP_WITHOUT_PEER_DATA();
    testsupport::MakeDir(serve_);
    testsupport::MakeDir(boot_);
    http_ = std::make_unique<testsupport::PythonServer>("rdap_server.py",
                                                        std::vector<std::string>{serve_});
    ASSERT_GT(http_->port(), 0) << http_->error();
    base_ = "http://127.0.0.1:" + std::to_string(http_->port()) + "/";
    json services = json::array();
    for (const Region& region : kRegions) {
      services.push_back({{region.prefix}, {base_ + region.service + "/"}});
      rules_["/" + std::string(region.service) + "/ip/" + region.address] = {
          {"file", kPeerRdap + region.file}};
    }
    WriteBootstrap(services, {{{"com"}, {base_ + "registry/"}}});
    rules_["/registry/domain/cloudflare.com"] = {{"file", kPeerRdap + "registry-domain.json"}};
    WriteRules();
    context_.options.bootstrap = boot_;
    context_.options.net.user_agent = "tolva/test";
    context_.options.net.limits.connect_timeout_ms = 2000;
    context_.options.net.limits.answer_timeout_ms = 5000;
    context_.now = kNow;
  }

  // Replaces all three registries at once. The IPv6 one lists no service, so in these tests an
  // IPv6 address can get a contact only from the DNS zone.
  void WriteBootstrap(const json& v4, const json& dns) {
    testsupport::WriteFile(boot_ + "/ipv4.json", json{{"version", "1.0"}, {"services", v4}}.dump());
    testsupport::WriteFile(boot_ + "/ipv6.json", json{{"services", json::array()}}.dump());
    testsupport::WriteFile(boot_ + "/dns.json", json{{"services", dns}}.dump());
  }
  // Changes to rules_ stay in memory until this is called. Tests call it while the server is
  // already running, but before the Resolve that depends on the new rules.
  void WriteRules() { testsupport::WriteFile(serve_ + "/rules.json", rules_.dump()); }

  // The paths the HTTP server was asked for, in order.
  std::vector<std::string> Asked() {
    std::vector<std::string> paths;
    std::string log = testsupport::Exists(serve_ + "/requests.log")
                          ? testsupport::ReadFile(serve_ + "/requests.log")
                          : "";
    for (size_t at = 0; at < log.size();) {
      size_t end = log.find('\n', at);
      std::string line = log.substr(at, end - at);
      paths.push_back(line.substr(0, line.find(' ')));
      at = end + 1;
    }
    return paths;
  }

  // The source expected for an answer from the HTTP server. It includes the port, which differs
  // between runs and so cannot be written into the tests.
  std::string Server() const { return "RDAP 127.0.0.1:" + std::to_string(http_->port()); }

  // A port nothing listens on.
  std::string ClosedPortUrl() {
    testsupport::PythonServer closed("rdap_server.py", {serve_});
    EXPECT_GT(closed.port(), 0) << closed.error();
    closed.Stop();
    return "http://127.0.0.1:" + std::to_string(closed.port()) + "/";
  }

  // Starts a DNS server answering from `zone` and points the lookups at it.
  void UseZone(const std::string& zone_text, std::vector<std::string> options = {}) {
    testsupport::WriteFile(dir_ / "zone", zone_text);
    options.insert(options.begin(), dir_ / "zone");
    dns_ = std::make_unique<testsupport::PythonServer>("dns_server.py", options);
    ASSERT_GT(dns_->port(), 0) << dns_->error();
    context_.options.zone = "abuse.test";
    context_.options.net.dns_server = "127.0.0.1:" + std::to_string(dns_->port());
  }

  // Has to stay the first member: serve_ and boot_ are built from it, and as members are destroyed
  // in reverse order, the servers go before the directory they work in.
  testsupport::ScratchDir dir_;
  std::string serve_ = dir_ / "serve";
  std::string boot_ = dir_ / "boot";
  std::unique_ptr<testsupport::PythonServer> http_;
  std::unique_ptr<testsupport::PythonServer> dns_;
  std::string base_;
  json rules_ = json::object();
  lookup::Context context_;
};

TEST_F(ResolverTest, EachRegistryAnswers) {
  std::vector<lookup::Query> queries;
  for (const Region& region : kRegions) queries.push_back(lookup::AddressQuery(Ip(region.address)));
  // Mixed case on purpose. The rule is stored under "cloudflare.com", so the answer arrives only
  // if the name is asked for in lower case.
  queries.push_back(lookup::DomainQuery("CloudFlare.com"));
  std::vector<lookup::Result> results = lookup::Resolve(queries, context_);
  ASSERT_EQ(results.size(), queries.size());
  for (size_t i = 0; i < std::size(kRegions); ++i) {
    EXPECT_EQ(results[i].contact, kRegions[i].contact) << kRegions[i].file;
    // The source goes with a contact: the one region without an address has to report no source
    // either, although its server did answer.
    EXPECT_EQ(results[i].source, *kRegions[i].contact ? Server() : "") << kRegions[i].file;
  }
  EXPECT_EQ(results.back().contact, "registrar-abuse@cloudflare.com");
  EXPECT_FALSE(context_.off) << context_.off_reason;
  // Asked with the RDAP media type, each once.
  std::string log = testsupport::ReadFile(serve_ + "/requests.log");
  EXPECT_NE(log.find("/ripe/ip/193.0.6.139 application/rdap+json"), std::string::npos) << log;
  EXPECT_EQ(Asked().size(), queries.size());
}

TEST_F(ResolverTest, DuplicatesAndPrivateAddressesAreNotAsked) {
  auto results = lookup::Resolve(Addresses({"193.0.6.139", "::ffff:193.0.6.139", "193.0.6.139",
                                            "10.1.2.3", "127.0.0.1", "192.0.2.1", "fe80::1"}),
                                 context_);
  EXPECT_EQ(results[0].contact, "abuse@ripe.net");
  EXPECT_EQ(results[1].contact, "abuse@ripe.net");
  EXPECT_EQ(results[2].contact, "abuse@ripe.net");
  for (size_t i = 3; i < results.size(); ++i) EXPECT_EQ(results[i].contact, "") << i;
  EXPECT_EQ(Asked(), std::vector<std::string>{"/ripe/ip/193.0.6.139"});
}

TEST_F(ResolverTest, CacheAnswersTheWholeNetworkInTheNextRun) {
  std::string cache_file = dir_ / "tolva.cache";
  ASSERT_EQ(lookup::Resolve(Addresses({"193.0.6.139", "200.160.2.3"}), context_)[0].contact,
            "abuse@ripe.net");
  ASSERT_EQ(lookup::SaveCache(cache_file, context_.cache, kNow), 0);
  size_t asked = Asked().size();

  // The next run, a day later: another address of the same network, and
  // the one whose registry gave no address, are answered from the file.
  lookup::Context next;
  next.options = context_.options;
  next.now = kNow + 24 * 3600 - 1;
  lookup::LoadCache(cache_file, next.cache, next.now);
  auto results = lookup::Resolve(Addresses({"193.0.1.1", "193.0.6.139", "200.160.9.9"}), next);
  EXPECT_EQ(results[0].contact, "abuse@ripe.net");
  EXPECT_EQ(results[0].source, Server());
  EXPECT_EQ(results[1].contact, "abuse@ripe.net");
  EXPECT_EQ(results[2].contact, "");
  EXPECT_EQ(Asked().size(), asked);
  EXPECT_EQ(next.requests, 0);

  // "No address" is kept one day, an address seven.
  next.now = kNow + 24 * 3600;
  lookup::Resolve(Addresses({"193.0.1.1", "200.160.9.9"}), next);
  EXPECT_EQ(Asked().size(), asked + 1);
  EXPECT_EQ(Asked().back(), "/registrobr/ip/200.160.9.9");
}

// Without sources shown, an answer, fresh or cached, carries its contact
// alone.
TEST_F(ResolverTest, SourcesLeftOutWhenNotShown) {
  context_.show_sources = false;
  // The first call fills the context's cache, and the second asks for another address of the same
  // network. The single request counted below proves that the second answer came from the cache.
  auto fresh = lookup::Resolve(Addresses({"193.0.6.139"}), context_);
  auto cached = lookup::Resolve(Addresses({"193.0.1.1"}), context_);
  EXPECT_EQ(Asked().size(), 1u);
  for (const auto& results : {fresh, cached}) {
    EXPECT_EQ(results[0].contact, "abuse@ripe.net");
    EXPECT_EQ(results[0].source, "");
  }
}

// A server naming a network beyond what the registry sent it is not
// believed for the other addresses of that network.
TEST_F(ResolverTest, NetworkBeyondTheServersPrefixIsNotKept) {
  json answer = json::parse(testsupport::ReadFile(kPeerRdap + "ripe-ip.json"));
  answer["startAddress"] = "0.0.0.0";
  answer["endAddress"] = "255.255.255.255";
  testsupport::WriteFile(dir_ / "greedy.json", answer.dump());
  rules_["/ripe/ip/193.0.6.139"] = {{"file", dir_ / "greedy.json"}};
  WriteRules();
  EXPECT_EQ(lookup::Resolve(Addresses({"193.0.6.139"}), context_)[0].contact, "abuse@ripe.net");
  ASSERT_EQ(context_.cache.entries.size(), 1u);
  EXPECT_EQ(context_.cache.entries[0].range,
            (lookup::AddressRange{Ip("193.0.6.139"), Ip("193.0.6.139")}));
  EXPECT_EQ(lookup::Resolve(Addresses({"104.18.12.126"}), context_)[0].contact,
            "abuse@cloudflare.com");
}

TEST_F(ResolverTest, ZoneComesBeforeRdap) {
  UseZone(
      "139.6.0.193.abuse.test. 300 IN TXT \"zone-desk@ripe.example\" \"\"\n"
      "10.13.3.200.abuse.test. 300 IN TXT \"REDACTED FOR PRIVACY,removed@lacnic.net\"\n"
      "1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.4.1.0.0.2.abuse.test. 300 IN TXT "
      "\"v6-desk@\" \"example.net, other@example.net\"\n");
  auto results = lookup::Resolve(
      Addresses({"193.0.6.139", "200.3.13.10", "203.119.101.1", "2001:4800::1"}), context_);
  EXPECT_EQ(results[0].contact, "zone-desk@ripe.example");
  EXPECT_EQ(results[0].source, "abuse.test");
  // Only placeholders in the zone: the registry answers.
  EXPECT_EQ(results[1].contact, "ipadmin@lacnic.net");
  EXPECT_EQ(results[1].source, Server());
  EXPECT_EQ(results[2].contact, "abuse@apnic.net");  // not in the zone
  EXPECT_EQ(results[3].contact, "v6-desk@example.net");
  std::vector<std::string> asked = Asked();
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "/ripe/ip/193.0.6.139"), 0);
  EXPECT_FALSE(context_.off) << context_.off_reason;
}

// What a Resolve call tells of its progress, with the requests sent by then.
struct RecordedStatus : lookup::ResolveStatus {
  explicit RecordedStatus(const lookup::Context& context) : context(context) {}
  void QueriesAnswered(size_t answered, size_t total) override {
    told.push_back({answered, total, context.requests});
  }
  struct Told {
    size_t answered, total;
    int requests;
  };
  const lookup::Context& context;
  std::vector<Told> told;
};

// Each distinct query is told answered once, after its last request: an
// address the zone leaves to the registry is not done before the registry
// answered, and a cached answer is not counted.
TEST_F(ResolverTest, ProgressCountsEachQueryOnceAfterItsLastRequest) {
  UseZone("139.6.0.193.abuse.test. 300 IN TXT \"zone-desk@ripe.example\"\n");
  RecordedStatus status(context_);
  context_.status = &status;
  auto results = lookup::Resolve(
      Addresses({"193.0.6.139", "203.119.101.1", "193.0.6.139", "10.1.2.3"}), context_);
  EXPECT_EQ(results[1].contact, "abuse@apnic.net");
  ASSERT_EQ(status.told.size(), 3u);
  for (size_t i = 0; i < status.told.size(); ++i) {
    EXPECT_EQ(status.told[i].answered, i);
    EXPECT_EQ(status.told[i].total, 2u);
  }
  EXPECT_EQ(status.told.back().requests, context_.requests) << "the last answer came last";

  // Answered from the cache: nothing to tell.
  status.told.clear();
  lookup::Resolve(Addresses({"203.119.101.1"}), context_);
  EXPECT_TRUE(status.told.empty());
}

TEST_F(ResolverTest, DomainFollowsTheRegistrarLinkOnce) {
  json registry = json::parse(testsupport::ReadFile(kPeerRdap + "registry-domain.json"));
  registry["entities"] = json::array();  // the registry names no abuse desk
  for (json& link : registry["links"]) {
    if (link["rel"] == "related") link["href"] = base_ + "registrar/domain/CLOUDFLARE.COM";
  }
  testsupport::WriteFile(dir_ / "registry.json", registry.dump());
  rules_["/registry/domain/cloudflare.com"] = {{"file", dir_ / "registry.json"}};
  rules_["/registrar/domain/CLOUDFLARE.COM"] = {{"file", kPeerRdap + "registrar-domain.json"}};
  // A registry answer without a desk whose link leads back to itself is
  // followed once, not round and round.
  json circular = registry;
  for (json& link : circular["links"]) {
    if (link["rel"] == "related") link["href"] = base_ + "registry/domain/loop.com";
  }
  testsupport::WriteFile(dir_ / "circular.json", circular.dump());
  rules_["/registry/domain/loop.com"] = {{"file", dir_ / "circular.json"}};
  WriteRules();
  auto results = lookup::Resolve(
      {lookup::DomainQuery("cloudflare.com"), lookup::DomainQuery("loop.com")}, context_);
  EXPECT_EQ(results[0].contact, "registrar-abuse@cloudflare.com");
  EXPECT_EQ(results[0].source, Server());
  EXPECT_EQ(results[1].contact, "");
  std::vector<std::string> asked = Asked();
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "/registrar/domain/CLOUDFLARE.COM"), 1);
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "/registry/domain/loop.com"), 2);
  EXPECT_EQ(asked.size(), 4u);
}

TEST_F(ResolverTest, TooManyRequestsPutsTheServerOff) {
  rules_["/ripe/ip/193.0.6.139"] = {{"status", 429}, {"retry_after", "120"}};
  WriteRules();
  auto results = lookup::Resolve(Addresses({"193.0.6.139"}), context_);
  EXPECT_EQ(results[0].contact, "");
  std::string server = "127.0.0.1:" + std::to_string(http_->port());
  // The pause is stored under host and port, not under the registry or the address asked for. As
  // all regions share one server here, it holds for them all.
  EXPECT_EQ(lookup::ServerOffUntil(context_.cache, server, kNow), kNow + 120);
  EXPECT_FALSE(context_.off);

  // Kept in the cache: the next run does not ask that server until then.
  std::string cache_file = dir_ / "tolva.cache";
  ASSERT_EQ(lookup::SaveCache(cache_file, context_.cache, kNow), 0);
  lookup::Context next;
  next.options = context_.options;
  next.now = kNow + 119;
  lookup::LoadCache(cache_file, next.cache, next.now);
  // A different registry's address, but on the paused server: at 119 seconds of 120 it gets no
  // contact, and the request count stays at one.
  EXPECT_EQ(lookup::Resolve(Addresses({"203.119.101.1"}), next)[0].contact, "");
  EXPECT_EQ(Asked().size(), 1u);
  // The end of the pause is exclusive: at exactly 120 seconds the server is asked again.
  next.now = kNow + 120;
  EXPECT_EQ(lookup::Resolve(Addresses({"203.119.101.1"}), next)[0].contact, "abuse@apnic.net");

  // Without Retry-After, 60 seconds.
  rules_["/apnic/ip/203.120.0.1"] = {{"status", 429}};
  WriteRules();
  lookup::Resolve(Addresses({"203.120.0.1"}), next);
  EXPECT_EQ(lookup::ServerOffUntil(next.cache, server, next.now), next.now + 60);
}

TEST_F(ResolverTest, OversizedBrokenAndMissingAnswersGiveNone) {
  rules_["/ripe/ip/193.0.6.139"] = {{"bytes", (1 << 20) + 100}};
  rules_["/apnic/ip/203.119.101.1"] = {{"status", 500}};
  testsupport::WriteFile(dir_ / "html", "<html>not json</html>");
  rules_["/arin/ip/104.18.12.126"] = {{"file", dir_ / "html"}};
  WriteRules();
  auto results = lookup::Resolve(
      Addresses({"193.0.6.139", "203.119.101.1", "104.18.12.126", "200.3.99.1"}), context_);
  for (const lookup::Result& result : results) EXPECT_EQ(result.contact, "");
  // Only the 404 is kept as "no record"; the others are asked again.
  ASSERT_EQ(context_.cache.entries.size(), 1u);
  EXPECT_EQ(lookup::CacheLine(context_.cache.entries[0]).substr(0, 35),
            "range 200.3.99.1-200.3.99.1 none ht");
  EXPECT_FALSE(context_.off);
}

TEST_F(ResolverTest, RedirectsFollowedAtMostFive) {
  rules_["/ripe/ip/193.0.6.139"] = {{"redirect", base_ + "moved/ripe"}};
  rules_["/moved/ripe"] = {{"file", kPeerRdap + "ripe-ip.json"}};
  // Builds a chain of six redirects: the address leads to /hop/1, that to /hop/2, and so on until
  // /hop/5 leads to /hop/6, where a good answer waits.
  for (int hop = 0; hop < 6; ++hop) {
    std::string from = hop == 0 ? "/apnic/ip/203.119.101.1" : "/hop/" + std::to_string(hop);
    rules_[from] = {{"redirect", base_ + "hop/" + std::to_string(hop + 1)}};
  }
  rules_["/hop/6"] = {{"file", kPeerRdap + "apnic-ip.json"}};
  WriteRules();
  auto results = lookup::Resolve(Addresses({"193.0.6.139", "203.119.101.1"}), context_);
  EXPECT_EQ(results[0].contact, "abuse@ripe.net");
  EXPECT_EQ(results[1].contact, "");  // six redirects are one too many
  std::vector<std::string> asked = Asked();
  // The lookup stops before the sixth redirect, so the final page is not even requested.
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "/hop/6"), 0);
}

TEST_F(ResolverTest, SilentServerIsBoundedByTheTimeouts) {
  rules_["/ripe/ip/193.0.6.139"] = {{"hang", true}};
  WriteRules();
  // Lowered from the fixture's 5000 ms. The 4 second bound below would be missed if this option
  // had no effect.
  context_.options.net.limits.answer_timeout_ms = 300;
  auto start = std::chrono::steady_clock::now();
  auto results = lookup::Resolve(Addresses({"193.0.6.139", "203.119.101.1"}), context_);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(results[0].contact, "");
  // The hanging request costs only its own query; another one to the same server is still
  // answered.
  EXPECT_EQ(results[1].contact, "abuse@apnic.net");
  EXPECT_LT(took, std::chrono::seconds(4));
  EXPECT_FALSE(context_.off);
}

TEST_F(ResolverTest, AtMostFourAtOnceToOneServer) {
  std::vector<lookup::Query> queries;
  for (int i = 1; i <= 12; ++i) {
    std::string address = "193.0." + std::to_string(i) + ".1";
    // The delay keeps requests open long enough to overlap. Without it the server might see them
    // one after another, and the lower bound of 2 would prove nothing.
    rules_["/ripe/ip/" + address] = {{"delay_ms", 150}, {"file", kPeerRdap + "ripe-ip.json"}};
    queries.push_back(lookup::AddressQuery(Ip(address.c_str())));
  }
  WriteRules();
  auto results = lookup::Resolve(queries, context_);
  for (const lookup::Result& result : results) EXPECT_EQ(result.contact, "abuse@ripe.net");
  // The HTTP server records the highest number of requests it had open together, so the limit is
  // measured from the receiving side.
  int most = std::stoi(testsupport::ReadFile(serve_ + "/most_at_once"));
  EXPECT_LE(most, 4);
  EXPECT_GE(most, 2);  // and they do run side by side
}

TEST_F(ResolverTest, RefusedConnectionSkipsThatServerOnly) {
  testsupport::PythonServer closed("rdap_server.py", {serve_});
  ASSERT_GT(closed.port(), 0) << closed.error();
  closed.Stop();
  std::string dead = "http://127.0.0.1:" + std::to_string(closed.port()) + "/";
  WriteBootstrap({{{"193.0.0.0/8"}, {dead}}, {{"203.0.0.0/8"}, {base_ + "apnic/"}}}, json::array());
  context_.options.net.limits.max_per_server = 1;
  auto results = lookup::Resolve(
      Addresses({"193.0.6.139", "193.0.6.140", "193.0.6.141", "203.119.101.1"}), context_);
  EXPECT_EQ(results[0].contact, "");
  EXPECT_EQ(results[3].contact, "abuse@apnic.net");
  EXPECT_FALSE(context_.off);
  // The closed port is given up after its second refusal: the third
  // address is not asked there.
  EXPECT_EQ(context_.requests, 3);
}

TEST_F(ResolverTest, UnresolvableRdapHostTurnsLookupsOff) {
  UseZone("other.abuse.test. 300 IN TXT \"x@example.net\"\n");
  context_.options.zone.clear();  // the DNS server only resolves host names here
  WriteBootstrap(
      {{{"193.0.0.0/8"}, {"http://rdap.invalid:" + std::to_string(http_->port()) + "/"}}},
      json::array());
  auto results = lookup::Resolve(Addresses({"193.0.6.139"}), context_);
  EXPECT_EQ(results[0].contact, "");
  EXPECT_TRUE(context_.off);
  EXPECT_NE(context_.off_reason.find("rdap.invalid"), std::string::npos) << context_.off_reason;
  // Nothing further is asked in this run.
  int requests = context_.requests;
  lookup::Resolve(Addresses({"193.0.6.140"}), context_);
  EXPECT_EQ(context_.requests, requests);
  EXPECT_TRUE(Asked().empty());
}

// A host name is resolved in the loop (here from the hosts file) and the
// request goes to the address found.
TEST_F(ResolverTest, ServiceByHostName) {
  WriteBootstrap(
      {{{"193.0.0.0/8"}, {"http://localhost:" + std::to_string(http_->port()) + "/ripe/"}}},
      json::array());
  auto results = lookup::Resolve(Addresses({"193.0.6.139"}), context_);
  EXPECT_EQ(results[0].contact, "abuse@ripe.net");
  EXPECT_EQ(results[0].source, "RDAP localhost:" + std::to_string(http_->port()));
  EXPECT_FALSE(context_.off) << context_.off_reason;
}

TEST_F(ResolverTest, UnreadableBootstrapTurnsLookupsOff) {
  testsupport::PythonServer closed("rdap_server.py", {serve_});
  ASSERT_GT(closed.port(), 0) << closed.error();
  closed.Stop();
  struct Case {
    std::string location;
    const char* reason;
  } cases[] = {
      {"http://127.0.0.1:" + std::to_string(closed.port()) + "/", "cannot be read"},
      {base_ + "no-registry-here/", "cannot be read"},
      {dir_ / "missing-dir", "cannot be read"},
      {serve_, "not a service registry"},  // rules.json is there, but no ipv4.json: see below
  };
  // Sound JSON but without a "services" list, so the last case fails on the content and gives a
  // different reason from the three that cannot be read.
  testsupport::WriteFile(serve_ + "/ipv4.json", "{\"no\": \"services\"}");
  for (const Case& c : cases) {
    // A new context for each case, because lookups once turned off stay off and would hide the
    // result of the next case.
    lookup::Context context;
    context.options = context_.options;
    context.options.bootstrap = c.location;
    context.now = kNow;
    EXPECT_EQ(lookup::Resolve(Addresses({"193.0.6.139"}), context)[0].contact, "");
    EXPECT_TRUE(context.off) << c.location;
    EXPECT_NE(context.off_reason.find(c.reason), std::string::npos) << context.off_reason;
  }
}

TEST_F(ResolverTest, BootstrapOverHttp) {
  testsupport::MakeDir(serve_ + "/iana");
  // Only the IPv4 registry is put on the server. The request list below shows that an IPv4 query
  // fetches just that file, and before it asks the service found in it.
  testsupport::WriteFile(serve_ + "/iana/ipv4.json", testsupport::ReadFile(boot_ + "/ipv4.json"));
  context_.options.bootstrap = base_ + "iana/";
  auto results = lookup::Resolve(Addresses({"193.0.6.139"}), context_);
  EXPECT_EQ(results[0].contact, "abuse@ripe.net");
  EXPECT_EQ(Asked(), (std::vector<std::string>{"/iana/ipv4.json", "/ripe/ip/193.0.6.139"}));
}

TEST_F(ResolverTest, SilentDnsServerTurnsLookupsOff) {
  dns_ = std::make_unique<testsupport::PythonServer>("dns_server.py",
                                                     std::vector<std::string>{"--silent"});
  ASSERT_GT(dns_->port(), 0) << dns_->error();
  context_.options.zone = "abuse.test";
  context_.options.net.dns_server = "127.0.0.1:" + std::to_string(dns_->port());
  context_.options.net.limits.connect_timeout_ms = 300;
  auto start = std::chrono::steady_clock::now();
  auto results = lookup::Resolve(Addresses({"193.0.6.139", "203.119.101.1"}), context_);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  EXPECT_EQ(results[0].contact, "");
  EXPECT_TRUE(context_.off);
  EXPECT_EQ(context_.off_reason, "the DNS server does not answer");
  EXPECT_TRUE(Asked().empty());
}

// A server that takes connections and never answers (a black hole or a
// stalled service look the same from here) is given up after its second
// timeout: the addresses still waiting for it fail at once, the other
// registries answer, and lookups stay on.
TEST_F(ResolverTest, ServerThatNeverAnswersIsGivenUpAfterTwoTimeouts) {
  std::string stalled_dir = dir_ / "stalled";
  testsupport::MakeDir(stalled_dir);
  testsupport::PythonServer stalled("rdap_server.py", {stalled_dir});
  ASSERT_GT(stalled.port(), 0) << stalled.error();
  std::vector<lookup::Query> queries;
  json hang = json::object();
  for (int i = 1; i <= 6; ++i) {
    std::string address = "193.0." + std::to_string(i) + ".1";
    hang["/ip/" + address] = {{"hang", true}};
    queries.push_back(lookup::AddressQuery(Ip(address.c_str())));
  }
  queries.push_back(lookup::AddressQuery(Ip("203.119.101.1")));
  testsupport::WriteFile(stalled_dir + "/rules.json", hang.dump());
  WriteBootstrap({{{"193.0.0.0/8"}, {"http://127.0.0.1:" + std::to_string(stalled.port()) + "/"}},
                  {{"203.0.0.0/8"}, {base_ + "apnic/"}}},
                 json::array());
  context_.options.net.limits.answer_timeout_ms = 300;
  context_.options.net.limits.max_per_server = 1;
  auto results = lookup::Resolve(queries, context_);
  std::string log = testsupport::ReadFile(stalled_dir + "/requests.log");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(results[i].contact, "") << i;
    EXPECT_TRUE(results[i].failed) << i;
  }
  EXPECT_EQ(results[6].contact, "abuse@apnic.net");
  EXPECT_FALSE(results[6].failed);
  EXPECT_FALSE(context_.off) << context_.off_reason;
  EXPECT_TRUE(context_.cache.entries.size() == 1u);  // a failure is not kept
}

// What an answer names (a redirect's target, a registrar's link) is
// resolved through the configured DNS server; when it cannot be resolved or
// reached, that lookup alone fails.
TEST_F(ResolverTest, ServersNamedByAnAnswerFailTheirLookupOnly) {
  UseZone("rdap-moved.test. 300 IN A 127.0.0.1\n");
  context_.options.zone.clear();  // the DNS server only resolves host names here
  std::string port = std::to_string(http_->port());
  rules_["/ripe/ip/193.0.6.139"] = {{"redirect", "http://rdap-moved.test:" + port + "/moved/ripe"}};
  rules_["/moved/ripe"] = {{"file", kPeerRdap + "ripe-ip.json"}};
  rules_["/apnic/ip/203.119.101.1"] = {{"redirect", "http://nowhere.test:" + port + "/x"}};
  rules_["/arin/ip/104.18.12.126"] = {{"redirect", ClosedPortUrl() + "arin"}};
  json registry = json::parse(testsupport::ReadFile(kPeerRdap + "registry-domain.json"));
  registry["entities"] = json::array();
  for (json& link : registry["links"]) {
    if (link["rel"] == "related")
      link["href"] = "http://registrar.nowhere.test:" + port + "/domain/x";
  }
  testsupport::WriteFile(dir_ / "registry.json", registry.dump());
  rules_["/registry/domain/lost.com"] = {{"file", dir_ / "registry.json"}};
  WriteRules();
  auto results = lookup::Resolve(
      {lookup::AddressQuery(Ip("193.0.6.139")), lookup::AddressQuery(Ip("203.119.101.1")),
       lookup::AddressQuery(Ip("104.18.12.126")), lookup::AddressQuery(Ip("200.3.13.10")),
       lookup::DomainQuery("lost.com"), lookup::DomainQuery("cloudflare.com")},
      context_);
  EXPECT_EQ(results[0].contact, "abuse@ripe.net");
  for (size_t i : {1, 2, 4}) {
    EXPECT_EQ(results[i].contact, "") << i;
    EXPECT_TRUE(results[i].failed) << i;
  }
  EXPECT_EQ(results[3].contact, "ipadmin@lacnic.net");
  EXPECT_EQ(results[5].contact, "registrar-abuse@cloudflare.com");
  EXPECT_FALSE(context_.off) << context_.off_reason;
}

// A name the zone's server fails (SERVFAIL, REFUSED) goes on to the
// registry; the server is not taken for silent.
TEST_F(ResolverTest, ZoneNameThatFailsGoesOnToTheRegistry) {
  UseZone("139.6.0.193.abuse.test. 300 IN TXT \"zone-desk@ripe.example\"\n",
          {"--rcode", "1.101.119.203.abuse.test=SERVFAIL", "--rcode",
           "10.13.3.200.abuse.test=REFUSED"});
  context_.options.net.limits.max_per_server = 1;  // the failures first
  auto results =
      lookup::Resolve(Addresses({"203.119.101.1", "200.3.13.10", "193.0.6.139"}), context_);
  EXPECT_EQ(results[0].contact, "abuse@apnic.net");
  EXPECT_EQ(results[1].contact, "ipadmin@lacnic.net");
  EXPECT_EQ(results[2].contact, "zone-desk@ripe.example");
  for (const lookup::Result& result : results) EXPECT_FALSE(result.failed);
  EXPECT_FALSE(context_.off) << context_.off_reason;
}

// Retry-After in seconds or as an HTTP date, never more than a day, 60
// seconds when it cannot be read.
TEST_F(ResolverTest, RetryAfterIsReadAndCapped) {
  struct Case {
    const char* field;
    int64_t seconds;
  } cases[] = {
      {"30", 30},
      {"9223372036854775807", 86400},
      {"99999999999999999999999", 60},           // past what a number holds: unreadable
      {"Fri, 01 Jan 2100 00:00:00 GMT", 86400},  // far ahead of any clock
      {"Mon, 01 Jan 2001 00:00:00 GMT", 60},     // gone by
      {"soon", 60},
      {"-5", 60},
  };
  std::string server = "127.0.0.1:" + std::to_string(http_->port());
  for (const Case& c : cases) {
    rules_["/ripe/ip/193.0.6.139"] = {{"status", 429}, {"retry_after", c.field}};
    WriteRules();
    lookup::Context context;
    context.options = context_.options;
    context.now = kNow;
    auto results = lookup::Resolve(Addresses({"193.0.6.139"}), context);
    EXPECT_TRUE(results[0].failed) << c.field;
    EXPECT_EQ(lookup::ServerOffUntil(context.cache, server, kNow), kNow + c.seconds) << c.field;
  }
}

// An answer's addresses are tried in order: those that are no plain
// address are passed over for the next, and an answer with none usable is
// an answer without a contact, not a failure.
TEST_F(ResolverTest, UnusableAddressesOfAnAnswerArePassedOver) {
  auto answer_with = [](std::vector<std::string> emails) {
    json properties = json::array({json::array({"version", json::object(), "text", "4.0"})});
    for (const std::string& email : emails)
      properties.push_back(json::array({"email", json::object(), "text", email}));
    return json{{"rdapConformance", {"rdap_level_0"}},
                {"objectClassName", "ip network"},
                {"entities", {{{"roles", {"abuse"}}, {"vcardArray", {"vcard", properties}}}}}}
        .dump();
  };
  testsupport::WriteFile(dir_ / "mixed.json",
                         answer_with({"x$(touch${IFS}PWNED)@shell-evil.example",
                                      "abuse@net-one.example,extra-recipient",
                                      "listed@net-one.example", "mailto:abuse@net-one.example"}));
  testsupport::WriteFile(dir_ / "hostile.json",
                         answer_with({"<abuse@net-two.example>", "abuse;@net-two.example"}));
  rules_["/ripe/ip/193.0.6.139"] = {{"file", dir_ / "mixed.json"}};
  rules_["/apnic/ip/203.119.101.1"] = {{"file", dir_ / "hostile.json"}};
  WriteRules();
  context_.allowed = [](std::string_view address) { return address != "listed@net-one.example"; };
  auto results = lookup::Resolve(Addresses({"193.0.6.139", "203.119.101.1"}), context_);
  EXPECT_EQ(results[0].contact, "abuse@net-one.example");
  EXPECT_EQ(results[1].contact, "");
  EXPECT_FALSE(results[1].failed);
}

// A cached address is checked when it is used, as if just answered: one
// that is no plain address, or that BADNAME now lists, sends the query to
// the registry again.
TEST_F(ResolverTest, CachedAddressesAreCheckedWhenUsed) {
  auto cached = [&](const char* address, const char* contact) {
    lookup::CacheEntry entry;
    entry.range = {Ip(address), Ip(address)};
    entry.contact = contact;
    entry.source = base_ + "cached";
    entry.expires = kNow + 3600;
    lookup::Remember(context_.cache, entry);
  };
  cached("193.0.6.139", "x$(touch${IFS}PWNED)@shell-evil.example");
  cached("203.119.101.1", "listed@apnic.example");
  cached("200.3.13.10", "kept@lacnic.example");
  context_.allowed = [](std::string_view address) { return address != "listed@apnic.example"; };
  auto results =
      lookup::Resolve(Addresses({"193.0.6.139", "203.119.101.1", "200.3.13.10"}), context_);
  EXPECT_EQ(results[0].contact, "abuse@ripe.net");
  EXPECT_EQ(results[1].contact, "abuse@apnic.net");
  EXPECT_EQ(results[2].contact, "kept@lacnic.example");
  EXPECT_EQ(Asked(), (std::vector<std::string>{"/ripe/ip/193.0.6.139", "/apnic/ip/203.119.101.1"}));
}

}  // namespace
