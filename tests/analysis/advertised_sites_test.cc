// Which advertised addresses become sites for complaints: one per
// registrable domain or public address, in order, skipping what the user
// and the address ranges rule out, up to the limit.
#include "analysis/advertised_sites.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/html_links.h"

namespace {

using Names = std::vector<std::string>;

analysis::LinkList Links(std::string_view text) {
  analysis::LinkList list;
  analysis::LinkScanner scanner(list);
  analysis::ScanText(scanner, text);
  analysis::EndText(scanner);
  return list;
}

// The sites kept of the links of `text`, found as far as screening asks.
std::vector<analysis::AdvertisedSite> Select(std::string_view text,
                                             const std::function<bool(std::string_view)>& skip,
                                             int limit) {
  analysis::SiteFinder finder(Links(text));
  return analysis::KeepAdvertisedSites(finder, skip, limit);
}

Names SiteNames(const std::vector<analysis::AdvertisedSite>& sites) {
  Names names;
  for (const analysis::AdvertisedSite& site : sites) names.push_back(site.name);
  return names;
}

TEST(AdvertisedSites, OnePerDomainOrPublicAddress) {
  const auto none = [](std::string_view) { return false; };
  const struct {
    const char* text;
    Names sites;
  } cases[] = {
      {"http://a.shop.example.co.uk/x www.shop.example.co.uk http://pills.example.com",
       {"example.co.uk", "example.com"}},
      // A company's customer suffix is the company's domain.
      {"http://spammer.blogspot.com/", {"blogspot.com"}},
      // Numeric hosts: public ones by address, the rest skipped.
      {"http://1113515555/ http://66.94.230.35:80/b http://10.0.0.1/ http://192.168.1.1/ "
       "http://127.0.0.1/ http://192.0.2.7/ http://[fe80::1]/ http://[2606:4700::1]/",
       {"66.94.230.35", "[2606:4700::1]"}},
      // No registrable domain: a single label, a public suffix itself.
      {"http://localhost/ http://co.uk/ http://www.intranet/", {}},
      // Mail addresses are no sites.
      {"sales@example.com www.example.org", {"example.org"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SiteNames(Select(c.text, none, 10)), c.sites) << c.text;
  }
}

TEST(AdvertisedSites, SkipsWhatTheCallerRefusesAndStopsAtTheLimit) {
  const std::string_view list =
      "http://bit.example.com/r www.one.example.org http://bit.example.com/s 66.94.230.35 "
      "http://66.94.230.35/ http://two.example.net/x http://three.example.info "
      "www.four.example.biz";
  std::vector<std::string> asked;
  const auto refused = [&](std::string_view name) {
    asked.emplace_back(name);
    return name == "example.com" || name == "66.94.230.35";
  };
  const auto sites = Select(list, refused, 3);
  EXPECT_EQ(SiteNames(sites), (Names{"example.org", "example.net", "example.info"}));
  // The caller sees domains and addresses, never hosts or URLs, each once.
  EXPECT_EQ(asked,
            (Names{"example.com", "example.org", "66.94.230.35", "example.net", "example.info"}));
  ASSERT_EQ(sites.size(), 3u);
  EXPECT_EQ(sites[1].host, "two.example.net");
  EXPECT_EQ(sites[1].url, "http://two.example.net/x");
  EXPECT_TRUE(Select(list, refused, 0).empty());
}

TEST(AdvertisedSites, OnlyLinksAreCandidatesAndTheRestTakeNoPlace) {
  // A borrowed logo, a frame, a host named in text and in a style rule,
  // a mail address: none of them is chosen nor counts under the limit. A
  // domain with a picture and a link is chosen by its link, where the link is.
  analysis::LinkList list;
  analysis::ScanHtml(
      "<img src='http://img.brand.example.com/logo.png'><iframe src='http://frame.example.net/'>"
      "</iframe><p>your account is ready.Click here, a.menu { } mirror.example.org "
      "jo@mail.example.info</p><img src='http://cdn.spam.example.biz/t.gif'>"
      "<a href='https://www.google.com/url?q=https%3A%2F%2Fland.example.co.uk%2F'>x</a>"
      "<a href='http://spam.example.biz/buy'>buy</a>",
      list);
  analysis::SiteFinder finder(std::move(list));
  const auto sites = analysis::KeepAdvertisedSites(
      finder, [](std::string_view name) { return name == "google.com"; }, 2);
  EXPECT_EQ(SiteNames(sites), (Names{"example.co.uk", "example.biz"}));
  ASSERT_EQ(sites.size(), 2u);
  EXPECT_EQ(sites[0].url, "https://land.example.co.uk/");
  EXPECT_EQ(sites[1].url, "http://spam.example.biz/buy");
  EXPECT_EQ(sites[1].host, "spam.example.biz");
}

TEST(AdvertisedSites, KeepsTheFirstHostAndAddressOfASite) {
  const auto sites = Select("http://0x425ee623/a http://66.94.230.35/b", nullptr, 3);
  ASSERT_EQ(sites.size(), 1u);
  EXPECT_TRUE(sites[0].numeric);
  EXPECT_EQ(sites[0].url, "http://66.94.230.35/a");
  analysis::IpAddress expected;
  ASSERT_TRUE(analysis::ParseIpAddress("66.94.230.35", expected));
  EXPECT_EQ(sites[0].address, expected);
}

}  // namespace

TEST(AdvertisedSites, FoundAheadThenSkippedLeavesPlacesForLaterSites) {
  analysis::SiteFinder finder(Links(
      "http://a.example.com/ http://b.example.org/ http://c.example.net/ http://a.example.com/2 "
      "http://d.example.info/ http://e.example.biz/"));
  analysis::FindSites(finder, 3);  // as a reader ahead of the walk does
  ASSERT_EQ(finder.found.size(), 3u);
  const auto refused = [](std::string_view name) {
    return name == "example.com" || name == "example.net";
  };
  EXPECT_EQ(SiteNames(analysis::KeepAdvertisedSites(finder, refused, 3)),
            (Names{"example.org", "example.info", "example.biz"}));
}
