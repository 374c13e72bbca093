// How a site and a mail origin become a complaint address: abuse contacts,
// abuse@ the registrable domain, postmaster@ the site, and the BADNAME
// screening of the origin's address and reverse name.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "analysis/abuse_contacts.h"
#include "analysis/address_selection.h"
#include "analysis/excluded_names.h"
#include "analysis/site_contacts.h"
#include "support/current_dir.h"
#include "support/scratch.h"

namespace {

// Checks how complaint addresses are chosen: first by completing a bare site name in place, then
// by picking a target for the origin hop of a message. Both paths read an AddressRules value that
// points at the contacts table and, for some tests, at looked-up registry answers, so those
// objects must outlive the calls. The origin path also consults the names loaded from a BADNAME
// file, which can refuse an address that has a contact. The contacts below cover one IPv4 prefix,
// one domain and one IPv6 prefix, and the expected addresses in the tables depend on them.
const char kContacts[] =
    "# invented entries\n"
    "203.0.113.0/24 net-abuse@isp.example\n"
    "spam.example desk@spam.example\n"
    "2001:db8:77::/48 v6-abuse@isp.example\n";

TEST(OriginAddress, CompleteSiteAddress) {
  analysis::AbuseContacts contacts;
  // Zero is the count of lines the parser could not use, so the comment line at the top of the
  // text must not count as one. A table that failed to load would make the rows below fail for the
  // wrong reason, hence ASSERT.
  ASSERT_EQ(analysis::ParseAbuseContacts(kContacts, contacts), 0u);
  using Source = analysis::AddressSource;
  const struct {
    const char* site;
    bool with_contacts;
    bool to_abuse;
    const char* address;
    Source source;  // what the completion says it did, as --explain shows it
  } cases[] = {
      {"relay.example.co.uk", false, false, "postmaster@relay.example.co.uk", Source::kPostmaster},
      {"relay.example.co.uk", false, true, "abuse@example.co.uk", Source::kAbuseAtDomain},
      {"MX.Example.COM", false, true, "abuse@example.com", Source::kAbuseAtDomain},
      {"co.uk", false, true, "postmaster@co.uk", Source::kPostmaster},  // no registrable domain
      {"mail.SPAM.example", true, true, "desk@spam.example", Source::kContactsTable},
      {"spam.example", true, false, "desk@spam.example", Source::kContactsTable},
      {"notspam.example", true, false, "postmaster@notspam.example", Source::kPostmaster},
      {"someone@relay.example.com", true, true, "someone@relay.example.com", Source::kNone},
  };
  for (const auto& c : cases) {
    analysis::AddressRules rules;
    // A null table means that no contacts are consulted, which is how relay.example.co.uk reaches
    // the abuse@ and postmaster@ steps.
    rules.contacts = c.with_contacts ? &contacts : nullptr;
    rules.complain_to_abuse = c.to_abuse;
    util::ShortText text(c.site);
    // Starts at a value other than kNone, so the row with a complete mail address passes only if
    // the call writes the source even when it changes nothing.
    Source source = Source::kPostmaster;
    analysis::CompleteSiteAddress(text, util::kMaxTextLength, rules, &source);
    EXPECT_EQ(text.view(), c.address) << c.site << " " << c.with_contacts << c.to_abuse;
    EXPECT_EQ(source, c.source) << c.site << " " << c.with_contacts << c.to_abuse;
  }
}

// A completion that does not fit the limit must fail and leave the text untouched, because a
// shortened address would reach somebody else.
TEST(OriginAddress, CompleteSiteAddressNeverCuts) {
  analysis::AbuseContacts contacts;
  // The contact has 60 + 13 = 73 characters, one more than the limit of 72 used below.
  ASSERT_EQ(analysis::ParseAbuseContacts("long.example " + std::string(60, 'd') + "@desk.example\n",
                                         contacts),
            0u);
  const std::string site62 = std::string(58, 's') + ".com";  // 11 + 62 > 72, 6 + 62 <= 72
  const std::string site67 = std::string(63, 's') + ".com";  // 6 + 67 > 72
  // For mail.long.example, postmaster@ would need only 11 + 17 = 28 characters, yet the row
  // expects failure: a matching contact that is too long does not fall back to a guessed address.
  const struct {
    std::string site;
    bool to_abuse;
    bool made;
    std::string address;
  } cases[] = {
      {site62, false, false, site62},
      {site62, true, true, "abuse@" + site62},
      {site67, true, false, site67},
      {"mail.long.example", false, false, "mail.long.example"},  // the table's contact is too long
  };
  for (const auto& c : cases) {
    analysis::AddressRules rules;
    rules.contacts = &contacts;
    rules.complain_to_abuse = c.to_abuse;
    util::ShortText text{std::string_view(c.site)};
    // The source pointer is left out here, so this also covers the call without one.
    EXPECT_EQ(analysis::CompleteSiteAddress(text, 72, rules), c.made)
        << c.site << " " << c.to_abuse;
    EXPECT_EQ(text.view(), c.address) << c.site << " " << c.to_abuse;
  }
}

// Gives each test a scratch directory as its working directory, with a BADNAME file already loaded
// and the contacts table parsed.
class OriginTarget : public testing::Test {
 protected:
  // The order matters: OpenExcludedNames is given no path, so the directory must be current and
  // the file written before it is called.
  void SetUp() override {
    here_ = std::make_unique<testsupport::CurrentDir>(dir_.path());
    testsupport::WriteFile(dir_ / "BADNAME",
                           "2001:db8::bad\r\n198.51.100.66\r\nlisted.example.net\r\n");
    analysis::OpenExcludedNames(excluded_);
    // A fatal failure in SetUp keeps the test body from running, so a BADNAME file that was not
    // found shows up here and not as a series of wrongly accepted targets.
    ASSERT_TRUE(excluded_.present);
    ASSERT_EQ(analysis::ParseAbuseContacts(kContacts, contacts_), 0u);
  }
  // Members are destroyed in reverse order, so here_ goes before the directory it was made from.
  // Keep dir_ declared first.
  testsupport::ScratchDir dir_;
  std::unique_ptr<testsupport::CurrentDir> here_;
  analysis::ExcludedNames excluded_;
  analysis::AbuseContacts contacts_;
};

TEST_F(OriginTarget, ContactsNamesAndRefusals) {
  struct Case {
    const char* name;
    const char* address;
    const char* reverse_name;
    bool with_contacts;
    bool to_abuse;
    // A refusal has two forms. Without any usable address, no_contact is true and the target reads
    // "No contact for" and the address. When the address or name is refused, no_contact is false
    // and the target shows the refused text itself, such as listed.example.net or the too short
    // a.b.
    bool accepted;
    const char* target;
    bool no_contact;
  };
  // 253 characters: postmaster@ it would not fit in 255.
  const std::string long_name = std::string(59, 'm') + "." + std::string(59, 'm') + "." +
                                std::string(59, 'm') + "." + std::string(59, 'm') +
                                ".example.co.uk";
  const Case cases[] = {
      {"reverse name too long for postmaster@", "198.51.100.5", long_name.c_str(), false, false,
       false, "No contact for 198.51.100.5", true},
      {"reverse name too long for postmaster@, abuse@ its registrable domain", "198.51.100.5",
       long_name.c_str(), false, true, true, "abuse@example.co.uk", false},
      {"contact by address beats contact by name", "203.0.113.5", "mail.spam.example", true, false,
       true, "net-abuse@isp.example", false},
      {"contact by name beats the reverse name", "198.51.100.5", "mail.spam.example", true, true,
       true, "desk@spam.example", false},
      {"IPv6 contact by prefix", "2001:db8:77::9", "", true, false, true, "v6-abuse@isp.example",
       false},
      {"reverse name, abuse@ its registrable domain", "198.51.100.5", "mx.relay.example.co.uk",
       true, true, true, "abuse@example.co.uk", false},
      {"reverse name, postmaster@ by default", "198.51.100.5", "mx.relay.example.co.uk", true,
       false, true, "postmaster@mx.relay.example.co.uk", false},
      {"reverse name without a registrable domain keeps postmaster@", "198.51.100.5", "co.uk",
       false, true, true, "postmaster@co.uk", false},
      {"IPv6 address listed in BADNAME", "2001:db8::bad", "v6.other.example", false, false, false,
       "2001:db8::bad", false},
      {"IPv4 address listed in BADNAME beats its contact", "198.51.100.66", "mail.spam.example",
       true, false, false, "198.51.100.66", false},
      {"reverse name listed in BADNAME", "198.51.100.7", "listed.example.net", true, false, false,
       "listed.example.net", false},
      {"reverse name too short", "198.51.100.7", "a.b", false, false, false, "a.b", false},
      {"no reverse name and no contact", "198.51.100.7", "", true, true, false,
       "No contact for 198.51.100.7", true},
      {"no reverse name, IPv6, no contact", "2001:db8:1::7", "", false, false, false,
       "No contact for 2001:db8:1::7", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    analysis::ReceivedHop hop;
    ASSERT_TRUE(analysis::ParseIpAddress(c.address, hop.address));
    hop.reverse_name = c.reverse_name;
    analysis::AddressRules rules;
    rules.contacts = c.with_contacts ? &contacts_ : nullptr;
    rules.complain_to_abuse = c.to_abuse;
    analysis::ComplaintTargets targets;
    // Stale values of an earlier copy.
    targets.OriginTarget.stage =
        c.no_contact ? analysis::TargetStage::kAddress : analysis::TargetStage::kNoContact;
    // Set to the opposite of the expected result, so the check below passes only if
    // SelectOriginTarget writes the flag both when it accepts and when it refuses.
    targets.OriginTargetEnabled = !c.accepted;
    EXPECT_EQ(analysis::SelectOriginTarget(targets, hop, excluded_, rules), c.accepted);
    EXPECT_EQ(targets.OriginTargetEnabled, c.accepted);
    EXPECT_EQ(targets.OriginTarget.stage == analysis::TargetStage::kNoContact, c.no_contact);
    EXPECT_EQ(analysis::Reads(targets.OriginTarget).view(), c.target);
  }
}

// "Look up contacts": the registry's answer comes after the user's table
// and before the reverse name; it also gives an address with no name.
TEST_F(OriginTarget, LookedUpContactAfterTheTableBeforeTheName) {
  std::vector<analysis::LookedUpContact> found(2);
  ASSERT_TRUE(analysis::ParseIpAddress("203.0.113.5", found[0].address));
  found[0].contact = "registry-desk@isp.example";
  ASSERT_TRUE(analysis::ParseIpAddress("2001:db8:1::7", found[1].address));
  found[1].contact = "v6-registry@isp.example";
  found[1].source = "RDAP rdap.example.net";
  // The list is sorted after the addresses are filled in and before the rules point at it; an
  // entry added later would need another sort.
  analysis::SortLookedUpContacts(found);
  struct Case {
    const char* address;
    const char* reverse_name;
    const char* target;
    const char* source;  // as the review shows it
  } cases[] = {
      {"203.0.113.5", "mail.other.example", "net-abuse@isp.example", "from the contacts table"},
      {"2001:db8:1::7", "mail.spam.example", "desk@spam.example", "from the contacts table"},
      {"2001:db8:1::7", "mail.other.example", "v6-registry@isp.example",
       "from RDAP rdap.example.net"},
      {"2001:db8:1::7", "", "v6-registry@isp.example", "from RDAP rdap.example.net"},
      {"2001:db8:1::8", "mail.other.example", "postmaster@mail.other.example",
       "guessed from the name"},
  };
  for (const Case& c : cases) {
    analysis::ReceivedHop hop;
    ASSERT_TRUE(analysis::ParseIpAddress(c.address, hop.address));
    hop.reverse_name = c.reverse_name;
    analysis::AddressRules rules;
    rules.contacts = &contacts_;
    // The rules hold a pointer to the list, not a copy, so found has to outlive them.
    rules.looked_up = &found;
    analysis::ComplaintTargets targets;
    EXPECT_TRUE(analysis::SelectOriginTarget(targets, hop, excluded_, rules)) << c.address;
    EXPECT_EQ(analysis::Reads(targets.OriginTarget).view(), c.target)
        << c.address << " " << c.reverse_name;
    // OriginContactSource works from the rules and the hop alone, not from the chosen target, so
    // this check keeps its answer in step with what SelectOriginTarget picked.
    EXPECT_EQ(analysis::OriginContactSource(rules, hop), c.source)
        << c.address << " " << c.reverse_name;
    rules.looked_up = nullptr;  // without lookups the review says nothing new
    EXPECT_EQ(analysis::OriginContactSource(rules, hop), "");
  }
}

// A registry's or the table's contact is used only whole in its "To: " line;
// a longer one is none, for an origin as for an advertised site.
TEST_F(OriginTarget, ContactsTooLongForTheirAddressLineAreNone) {
  const std::string fits = std::string(239, 'a') + "@isp.example";  // "To: " and 251: 255
  std::vector<analysis::LookedUpContact> found(2);
  ASSERT_TRUE(analysis::ParseIpAddress("192.0.2.1", found[0].address));
  found[0].contact = fits;
  ASSERT_TRUE(analysis::ParseIpAddress("192.0.2.2", found[1].address));
  // One character more gives 4 + 252 = 256, just past the limit of 255.
  found[1].contact = "a" + fits;
  analysis::SortLookedUpContacts(found);
  std::vector<analysis::LookedUpRegistrar> registrars = {{"fits.example", fits, "RDAP"},
                                                         {"long.example", "a" + fits, "RDAP"}};
  analysis::AddressRules rules;
  rules.looked_up = &found;
  rules.registrars = &registrars;
  // Room reserved for the four characters of "To: ", which count against the length of the line
  // together with the contact.
  rules.address_line_prefix = 4;
  const struct {
    const char* address;
    const char* domain;
    std::string contact;  // empty: none
  } cases[] = {{"192.0.2.1", "fits.example", fits}, {"192.0.2.2", "long.example", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    analysis::ReceivedHop hop;
    ASSERT_TRUE(analysis::ParseIpAddress(c.address, hop.address));
    hop.reverse_name = "mail.other.example";
    analysis::ComplaintTargets targets;
    // The reverse name mail.other.example would give a short postmaster@ address, but a contact
    // that is too long ends the selection with none instead of falling through to it.
    EXPECT_EQ(analysis::SelectOriginTarget(targets, hop, excluded_, rules), !c.contact.empty());
    EXPECT_EQ(analysis::Reads(targets.OriginTarget).view(),
              c.contact.empty() ? "No contact for " + std::string(c.address) : c.contact);

    // The same limit is checked for a site: first as a numeric one, found by its address in the
    // looked-up contacts, then as a domain, found by name among the registrars.
    analysis::AdvertisedSite site;
    site.name = c.address;
    site.numeric = true;
    site.address = hop.address;
    EXPECT_EQ(analysis::HostingContact(rules, site).address, c.contact);
    site.name = c.domain;
    site.numeric = false;
    EXPECT_EQ(analysis::RegistrarContact(rules, site).address, c.contact);
  }
}

}  // namespace
