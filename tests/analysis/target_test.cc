// What a complaint target reads at each stage: the site or address as it
// is, the address line with its prefix cut to the target's limit, and the
// no-contact note; a later stage keeps the site it was made of.
#include "analysis/target.h"

#include <gtest/gtest.h>

#include <string>

#include "analysis/header_set.h"

namespace {

using analysis::Target;

TEST(Target, ReadsAtEachStage) {
  const std::string long_id = "postmaster@" + std::string(60, 'm') + ".example";  // 79 characters
  struct Case {
    const char* name;
    int limit;
    void (*to_stage)(Target&, const std::string&);
    std::string value;
    std::string reads;
  } cases[] = {
      {"a site", 255, [](Target& t, const std::string& v) { analysis::SetSite(t, v); },
       "relay.example.net", "relay.example.net"},
      {"an address", 255, [](Target& t, const std::string& v) { analysis::SetAddress(t, v); },
       "abuse@example.net", "abuse@example.net"},
      {"an address line", 255,
       [](Target& t, const std::string& v) {
         analysis::SetAddress(t, v);
         analysis::MakeAddressLine(t, false);
       },
       "abuse@example.net", "To: abuse@example.net"},
      {"a mail-form line", 255,
       [](Target& t, const std::string& v) {
         analysis::SetAddress(t, v);
         analysis::MakeAddressLine(t, true);
       },
       "abuse@example.net", "mail abuse@example.net"},
      {"a line cut to its limit", analysis::kMessageIdTargetLength,
       [](Target& t, const std::string& v) {
         analysis::SetAddress(t, v);
         analysis::MakeAddressLine(t, false);
       },
       long_id, ("To: " + long_id).substr(0, analysis::kMessageIdTargetLength)},
      {"no contact", 255, [](Target& t, const std::string& v) { analysis::SetNoContact(t, v); },
       "192.0.2.9", "No contact for 192.0.2.9"},
      {"not reported", 255, [](Target& t, const std::string& v) { analysis::SetNotReported(t, v); },
       "Not reported: bank.example", "Not reported: bank.example"},
  };
  for (const Case& c : cases) {
    Target target(c.limit);
    c.to_stage(target, c.value);
    EXPECT_EQ(analysis::Reads(target).view(), c.reads) << c.name;
  }
}

TEST(Target, KeepsItsSiteAndComparesAsItReadsNow) {
  Target path;
  analysis::SetSite(path, "news.example.com");
  path.value = "postmaster@news.example.com";
  path.stage = analysis::TargetStage::kAddress;
  analysis::MakeAddressLine(path, false);
  EXPECT_EQ(path.site.view(), "news.example.com");

  Target sender;
  analysis::SetSite(sender, "postmaster@news.example.com");
  EXPECT_FALSE(analysis::ReadAlike(path, sender));  // a line is not its bare address
  analysis::MakeAddressLine(sender, false);
  EXPECT_TRUE(analysis::ReadAlike(path, sender));
}

}  // namespace
