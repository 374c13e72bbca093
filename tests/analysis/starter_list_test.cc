// The shipped example BADNAME and the commented starter list it is made
// from: a user who copies the example has every listed site refused, and
// each entry is a domain a site can have, as tolva compares them.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "analysis/advertised_sites.h"
#include "analysis/excluded_names.h"
#include "analysis/registrable_domain.h"
#include "support/current_dir.h"
#include "support/scratch.h"

namespace {

std::vector<std::string> EntryLines(const std::string& text) {
  std::vector<std::string> entries;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && std::isalnum(static_cast<unsigned char>(line[0]))) entries.push_back(line);
    start = end + 1;
  }
  return entries;
}

TEST(StarterList, TheExampleBadnameRefusesEveryEntry) {
  const std::string examples = std::string(TOLVA_SOURCE_DIR) + "/examples/";
  const std::vector<std::string> entries =
      EntryLines(testsupport::ReadFile(examples + "BADNAME.sites"));
  ASSERT_GT(entries.size(), 100u);
  std::set<std::string> unique;
  for (const std::string& entry : entries) {
    EXPECT_TRUE(unique.insert(entry).second) << "twice: " << entry;
    // The name an advertised site is compared by: its own ICANN domain.
    util::ShortText domain;
    EXPECT_TRUE(analysis::IcannRegistrableDomain(entry, domain) && domain.view() == entry)
        << entry << " is no registrable domain (" << domain.view() << ")";
  }
  testsupport::ScratchDir dir;
  std::filesystem::copy_file(examples + "BADNAME", dir / "BADNAME");
  testsupport::CurrentDir here(dir.path());
  analysis::ExcludedNames list;
  analysis::OpenExcludedNames(list);
  ASSERT_TRUE(list.present);
  for (const std::string& entry : entries) {
    EXPECT_TRUE(analysis::IsExcludedName(list, entry)) << entry << " is not in the example BADNAME";
  }
  // A link to any host under an entry is skipped as a site.
  analysis::LinkList links;
  analysis::LinkScanner scanner(links);
  analysis::ScanText(scanner,
                     "http://i.imgur.com/a.png https://upload.wikimedia.org/x "
                     "https://static.wixstatic.com/m.jpg http://bit.ly/x "
                     "https://www.paypal.com/signin http://spam.example.biz/");
  analysis::EndText(scanner);
  analysis::SiteFinder finder(std::move(links));
  const auto sites = analysis::KeepAdvertisedSites(
      finder, [&list](std::string_view name) { return analysis::IsExcludedName(list, name); }, 3);
  ASSERT_EQ(sites.size(), 1u);
  EXPECT_EQ(sites[0].name, "example.biz");
}

}  // namespace
