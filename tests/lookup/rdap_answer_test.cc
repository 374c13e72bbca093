/*
 * Feeds captured registry answers and hand-built JSON to lookup::ReadRdapAnswer and checks what
 * comes back: whether the text is an RDAP answer at all, the abuse contact, the address ranges,
 * the related link and a domain's registration facts. The captured files show that real answers
 * are understood; the built ones pin down one rule at a time. Entity, Email and Answer splice raw
 * JSON fragments from the inside out, so a case states only the part it is about. Validity is
 * checked apart from content, since an answer may be valid and still give no contact, range or
 * fact.
 */
#include "lookup/rdap_answer.h"

#include <gtest/gtest.h>

#include <string>

#include "support/peer_data.h"
#include "support/scratch.h"

namespace {

// Ends in a slash because the tests append bare file names to it.
const std::string kPeerRdap = std::string(TOLVA_PEER_DATA_DIR) + "/rdap/";

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros return without a value and so
// cannot stand in a function that returns one. A bad literal is therefore reported with its text,
// and the test goes on.
analysis::IpAddress Ip(const char* text) {
  analysis::IpAddress address;
  EXPECT_TRUE(analysis::ParseIpAddress(text, address)) << text;
  return address;
}

// Every captured registry answer, read where it lies.
TEST(RdapAnswer, CapturedRegistryAnswers) {
  TOLVA_SKIP_WITHOUT_PEER_DATA();
  struct Case {
    const char* file;
    const char* contact;
    const char* first;  // the network's range; empty for a domain
    const char* last;
  } cases[] = {
      {"ripe-ip.json", "abuse@ripe.net", "193.0.0.0", "193.0.7.255"},
      {"apnic-ip.json", "abuse@apnic.net", "203.119.100.0", "203.119.103.255"},
      {"arin-cloudflare-ip.json", "abuse@cloudflare.com", "104.16.0.0", "104.31.255.255"},
      {"lacnic-ip.json", "ipadmin@lacnic.net", "200.3.12.0", "200.3.15.255"},
      {"lacnic-member-ip.json", "ipadmin@antel.net.uy", "200.40.0.0", "200.40.127.255"},
      {"registrobr-ip.json", "", "200.160.0.0", "200.160.15.255"},
      {"registry-domain.json", "registrar-abuse@cloudflare.com", "", ""},
      {"registrar-domain.json", "registrar-abuse@cloudflare.com", "", ""},
  };
  for (const Case& c : cases) {
    // Puts the file name into every failure message of this pass, as the checks below do not print
    // it.
    SCOPED_TRACE(c.file);
    std::string text = testsupport::ReadFile(kPeerRdap + c.file);
    // Stops the whole test, not just this file, so that a capture that reads as empty does not
    // show up as a parsing failure.
    ASSERT_FALSE(text.empty());
    lookup::RdapAnswer answer = lookup::ReadRdapAnswer(text);
    EXPECT_TRUE(answer.valid);
    EXPECT_EQ(answer.contact, c.contact);
    // An empty first address marks the domain answers, which must give no range; the strings are
    // not passed to Ip there, which would report them as bad literals.
    if (*c.first == '\0') {
      EXPECT_TRUE(answer.ranges.empty());
    } else {
      // Must be an ASSERT: the next line indexes element 0.
      ASSERT_EQ(answer.ranges.size(), 1u);
      // The parentheses around the braced value are needed, since the preprocessor would otherwise
      // split the macro's arguments at its comma.
      EXPECT_EQ(answer.ranges[0], (lookup::AddressRange{Ip(c.first), Ip(c.last)}));
    }
  }
  // The registry names the registrar's own service.
  EXPECT_EQ(
      lookup::ReadRdapAnswer(testsupport::ReadFile(kPeerRdap + "registry-domain.json")).related,
      "https://rdap.cloudflare.com/rdap/v1/domain/CLOUDFLARE.COM");
}

// What a domain answer says of the name's registration: the captured
// registry and registrar answers, then hostile or odd ones.
TEST(RdapAnswer, DomainRegistrationFacts) {
  for (const char* file : {"registry-domain.json", "registrar-domain.json"}) {
    SCOPED_TRACE(file);
    lookup::DomainFacts facts =
        lookup::ReadRdapAnswer(testsupport::ReadFile(kPeerRdap + file)).facts;
    EXPECT_EQ(facts, (lookup::DomainFacts{"2009-02-17", "1910", "Cloudflare, Inc."}));
  }
  // Both arguments go in as raw JSON, so each must be a complete array, "[]" when there is nothing
  // to say.
  auto answer = [](const std::string& events, const std::string& entities) {
    return "{\"objectClassName\":\"domain\",\"events\":" + events + ",\"entities\":" + entities +
           "}";
  };
  auto registrar = [](const std::string& ids, const std::string& name) {
    return "[{\"roles\":[\"registrar\"],\"publicIds\":" + ids +
           ",\"vcardArray\":[\"vcard\",[[\"version\",{},\"text\",\"4.0\"],[\"fn\",{},\"text\"," +
           name + "]]]}]";
  };
  const std::string mark = registrar("[{\"type\":\"IANA Registrar ID\",\"identifier\":\"292\"}]",
                                     "\"MarkMonitor Inc.\"");
  const std::string registered =
      "[{\"eventAction\":\"registration\",\"eventDate\":\"1997-09-15T04:00:00Z\"}]";
  // Expected facts stand in the order date, registrar ID, registrar name, and {} means all three
  // are empty. A timestamp is cut to its day, so 1997-09-15T04:00:00Z gives 1997-09-15, while
  // 1997-09-15x gives no date. In names, runs of blanks and control characters shrink to one blank
  // or vanish at the start, each é becomes one "?", and 100 letters are cut to 64.
  struct Case {
    const char* name;
    std::string text;
    lookup::DomainFacts facts;
  } cases[] = {
      {"a big brand's", answer(registered, mark), {"1997-09-15", "292", "MarkMonitor Inc."}},
      {"a date alone, a number as the ID, the action in capitals",
       answer("[{\"eventAction\":\"REGISTRATION\",\"eventDate\":\"2026-12-01\"}]",
              registrar("[{\"type\":\"IANA Registrar ID\",\"identifier\":1910}]", "\"X\"")),
       {"2026-12-01", "1910", "X"}},
      {"other events and IDs only",
       answer("[{\"eventAction\":\"expiration\",\"eventDate\":\"2030-01-01T00:00:00Z\"}]",
              registrar("[{\"type\":\"other\",\"identifier\":\"292\"}]", "\"\"")),
       {}},
      {"dates that are none",
       answer("[{\"eventAction\":\"registration\",\"eventDate\":\"1997-13-15T04:00:00Z\"}]", "[]"),
       {}},
      {"a year beyond day numbers",
       answer("[{\"eventAction\":\"registration\",\"eventDate\":\"1850-01-01T00:00:00Z\"}]", "[]"),
       {}},
      {"a date with more after it",
       answer("[{\"eventAction\":\"registration\",\"eventDate\":\"1997-09-15x\"}]", "[]"),
       {}},
      {"an ID that is no number",
       answer("[]",
              registrar("[{\"type\":\"IANA Registrar ID\",\"identifier\":\"29 2\"}]", "\"A\"")),
       {"", "", "A"}},
      {"a name with escapes, blanks and more than ASCII",
       answer("[]", registrar("[]", "\"\\u001b[2J  Soci\u00e9t\u00e9\\tX\"")),
       {"", "", "[2J Soci?t? X"}},
      {"a name too long",
       answer("[]", registrar("[]", "\"" + std::string(100, 'n') + "\"")),
       {"", "", std::string(64, 'n')}},
      {"a registrar below another entity is not the answer's own",
       answer("[]", "[{\"roles\":[\"registrant\"],\"entities\":" + mark + "}]"),
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lookup::RdapAnswer read = lookup::ReadRdapAnswer(c.text);
    // A bad date or ID empties only its own field; the answer as a whole stays valid.
    EXPECT_TRUE(read.valid) << c.text;
    EXPECT_EQ(read.facts, c.facts) << c.text;
  }
  // The registrar's answer fills in only what the registry's leaves out.
  lookup::DomainFacts facts{"2020-01-01", "", ""};
  // The date already there, 2020-01-01, wins over 1999-01-01, and the two empty fields take 299
  // and CSC.
  lookup::CompleteFacts(facts, {"1999-01-01", "299", "CSC"});
  EXPECT_EQ(facts, (lookup::DomainFacts{"2020-01-01", "299", "CSC"}));
}

// The excluded-names filter passes over an address as a placeholder would.
TEST(RdapAnswer, FilterSkipsToTheNextAddress) {
  TOLVA_SKIP_WITHOUT_PEER_DATA();
  std::string text = testsupport::ReadFile(kPeerRdap + "apnic-ip.json");
  auto not_abuse = [](std::string_view address) { return address != "abuse@apnic.net"; };
  EXPECT_EQ(lookup::ReadRdapAnswer(text, not_abuse).contact, "helpdesk@apnic.net");
}

// The roles are quoted JSON strings separated by commas. The emails follow the version property
// directly, so they must be empty or start with a comma, as Email's result does. The object stays
// open until the inner entities, if any, are added.
std::string Entity(const std::string& roles, const std::string& emails,
                   const std::string& inner = "") {
  std::string entity = R"({"objectClassName":"entity","roles":[)" + roles +
                       R"(],"vcardArray":["vcard",[["version",{},"text","4.0"])" + emails + "]]";
  if (!inner.empty()) entity += R"(,"entities":[)" + inner + "]";
  return entity + "}";
}

// The leading comma lets several results be joined with + and placed after the version property.
// The address is quoted here without escaping.
std::string Email(const std::string& params, const std::string& address) {
  return R"(,["email",)" + params + R"(,"text",")" + address + R"("])";
}

// Extra members must bring their own leading comma, since they are spliced in right after
// objectClassName.
std::string Answer(const std::string& entities, const std::string& extra = "") {
  return R"({"rdapConformance":["rdap_level_0"],"objectClassName":"ip network")" + extra +
         R"(,"entities":[)" + entities + "]}";
}

TEST(RdapAnswer, ContactRules) {
  struct Case {
    const char* what;
    std::string text;
    const char* contact;
  } cases[] = {
      {"lowest pref first, number or numeric string, none counts as 100",
       Answer(Entity(R"("abuse")", Email("{}", "none@x.example") +
                                       Email(R"({"pref":"7"})", "seven@x.example") +
                                       Email(R"({"pref":3})", "three@x.example"))),
       "three@x.example"},
      {"a pref that is no number counts as none; ties keep their order",
       Answer(Entity(R"("abuse")", Email(R"({"pref":"x"})", "first@x.example") +
                                       Email(R"({"pref":100})", "second@x.example"))),
       "first@x.example"},
      {"depth first: an entity's own entities before its next sibling",
       Answer(Entity(R"("registrant")", "", Entity(R"("abuse")", Email("{}", "inner@x.example"))) +
              "," + Entity(R"("abuse")", Email("{}", "outer@x.example"))),
       "inner@x.example"},
      {"roles without abuse give nothing",
       Answer(Entity(R"("technical","administrative")", Email("{}", "tech@x.example"))), ""},
      {"placeholders are passed over",
       Answer(Entity(R"("abuse")", Email("{}", "removed@lacnic.net") +
                                       Email("{}", "REDACTED@x.example") +
                                       Email("{}", "real@x.example"))),
       "real@x.example"},
      {"an abuse entity with only placeholders lets a later one answer",
       Answer(Entity(R"("abuse")", Email("{}", "no-email@apnic.net")) + "," +
              Entity(R"("abuse")", Email("{}", "later@x.example"))),
       "later@x.example"},
      {"wrong shapes are ignored, not fatal",
       Answer(R"({"roles":"abuse"},{"roles":["abuse"],"vcardArray":5},)"
              R"({"roles":["abuse"],"vcardArray":["vcard",[["email",{},"text",7],"x"]]},)" +
              Entity(R"("abuse")", Email("{}", "ok@x.example"))),
       "ok@x.example"},
  };
  for (const Case& c : cases) {
    lookup::RdapAnswer answer = lookup::ReadRdapAnswer(c.text);
    // Holds for the misshapen entities too: they are skipped without spoiling the answer around
    // them.
    EXPECT_TRUE(answer.valid) << c.what;
    EXPECT_EQ(answer.contact, c.contact) << c.what;
  }
}

TEST(RdapAnswer, RangesFromCidrsWhenNoStartAndEnd) {
  lookup::RdapAnswer answer = lookup::ReadRdapAnswer(Answer(
      "",
      R"(,"cidr0_cidrs":[{"v4prefix":"198.51.100.0","length":"23"},{"v6prefix":"2001:db8::","length":48},)"
      R"({"v4prefix":"1.2.3.4","length":33}])"));
  // The third block is dropped because an IPv4 prefix cannot be longer than 32 bits; the two
  // before it are kept, whether their length is a string or a number.
  ASSERT_EQ(answer.ranges.size(), 2u);
  EXPECT_EQ(answer.ranges[0], (lookup::AddressRange{Ip("198.51.100.0"), Ip("198.51.101.255")}));
  // A /48 leaves the low 80 bits free: the first three groups stay 2001:db8:0 and the other five
  // become ffff.
  EXPECT_EQ(answer.ranges[1],
            (lookup::AddressRange{Ip("2001:db8::"), Ip("2001:db8:0:ffff:ffff:ffff:ffff:ffff")}));
  // A reversed start and end is no range.
  EXPECT_TRUE(
      lookup::ReadRdapAnswer(Answer("", R"(,"startAddress":"9.0.0.0","endAddress":"8.0.0.0")"))
          .ranges.empty());
}

// Valid JSON is not enough: null, an array and an object with only an error code are refused, and
// so is a good object with text after it.
TEST(RdapAnswer, WhatIsNoRdapAnswer) {
  for (const char* text : {"", "null", "[1,2]", "{\"errorCode\":404}", "{\"rdapConformance\":",
                           "<html>", "{\"objectClassName\":\"entity\"} trailing"}) {
    EXPECT_FALSE(lookup::ReadRdapAnswer(text).valid) << text;
  }
  // Deep nesting costs no stack.
  std::string deep = Answer(std::string(100000, '[') + std::string(100000, ']'));
  EXPECT_EQ(lookup::ReadRdapAnswer(deep).contact, "");
  // The abuse entity starts innermost and each pass wraps it in another registrant. One such layer
  // is searched in ContactRules and finds the address; under 200 layers it is not found, so the
  // search has a depth limit between the two.
  std::string nested = Entity(R"("abuse")", Email("{}", "deep@x.example"));
  for (int i = 0; i < 200; ++i) nested = Entity(R"("registrant")", "", nested);
  EXPECT_EQ(lookup::ReadRdapAnswer(Answer(nested)).contact, "");
}

}  // namespace
