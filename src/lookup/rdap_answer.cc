/*
 * Turns the text of an RDAP answer into an RdapAnswer. ReadRdapAnswer parses the JSON and hands
 * the root to ReadRoot, which checks that it is an RDAP object and then runs one independent
 * reader for the contact, the ranges, the related link, the registration date and the registrar.
 * The readers look through the tree with Member and StringMember, which give null for a missing or
 * mistyped value, so a damaged part leaves its own result empty and the others intact. What they
 * find is copied out before the tree goes away.
 */
#include "lookup/rdap_answer.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "lookup/contact_address.h"
#include "util/ascii.h"

namespace lookup {
namespace {

using nlohmann::json;

// Preference 1 is the strongest in a vCard and 100 the weakest, so an email without a readable
// preference sorts behind those that state a better one.
constexpr long kNoPref = 100;
// Entities nest; a hostile answer must not recurse the stack away.
constexpr int kMaxEntityDepth = 32;

// Accepts a value of any JSON type, so callers can pass array elements unchecked. The pointer
// leads into the parsed tree and holds only as long as the root does.
const json* Member(const json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

const std::string* StringMember(const json& object, const char* name) {
  const json* member = Member(object, name);
  return member != nullptr && member->is_string() ? &member->get_ref<const std::string&>()
                                                  : nullptr;
}

// A number, or a string of decimal digits; anything else: none.
bool ReadNumber(const json& value, long& number) {
  if (value.is_number_integer()) {
    number = value.get<long>();
    return true;
  }
  if (!value.is_string()) return false;
  const std::string& text = value.get_ref<const std::string&>();
  // from_chars stores what it could read even when characters follow: "12x" sets number to 12 and
  // still returns false. A caller must not use number after a failure. A leading minus is
  // accepted, so callers check the range themselves.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool HasRole(const json& entity, std::string_view role) {
  const json* roles = Member(entity, "roles");
  if (roles == nullptr || !roles->is_array()) return false;
  return std::any_of(roles->begin(), roles->end(), [&](const json& r) {
    return r.is_string() && util::EqualsNoCase(r.get_ref<const std::string&>(), role);
  });
}

struct Email {
  long pref;
  std::string address;
};

// The email properties of an entity's vCard ["vcard", [[name, params, type, value], ...]].
std::vector<Email> EmailsOf(const json& entity) {
  std::vector<Email> emails;
  const json* card = Member(entity, "vcardArray");
  // Index 1 holds the property list, so the size is checked before it is read.
  if (card == nullptr || !card->is_array() || card->size() < 2 || !(*card)[1].is_array()) {
    return emails;
  }
  for (const json& property : (*card)[1]) {
    if (!property.is_array() || property.size() < 4 || !property[0].is_string() ||
        !util::EqualsNoCase(property[0].get_ref<const std::string&>(), "email") ||
        !property[3].is_string()) {
      continue;
    }
    long pref = kNoPref;
    const json* pref_value = Member(property[1], "pref");
    // Set again because a failed read may have left a partial number in pref.
    if (pref_value != nullptr && !ReadNumber(*pref_value, pref)) pref = kNoPref;
    emails.push_back({pref, property[3].get<std::string>()});
  }
  // Stable, so equal preferences keep the order of the answer: emails with none, "1" and 5 come
  // out as "1", 5, none.
  std::stable_sort(emails.begin(), emails.end(),
                   [](const Email& a, const Email& b) { return a.pref < b.pref; });
  return emails;
}

// Fills contact and returns true at the first address that passes, which ends the walk at all
// levels. The root is depth 0 and holders down to depth 32 are still searched. On false, contact
// is untouched.
bool FindContact(const json& holder, const ContactFilter& allowed, int depth,
                 std::string& contact) {
  const json* entities = Member(holder, "entities");
  if (entities == nullptr || !entities->is_array() || depth > kMaxEntityDepth) return false;
  for (const json& entity : *entities) {
    if (HasRole(entity, "abuse")) {
      for (const Email& email : EmailsOf(entity)) {
        // One refused address leads on to the next.
        std::string_view usable = UsableContact(email.address);
        if (!usable.empty() && (!allowed || allowed(usable))) {
          contact = usable;
          return true;
        }
      }
    }
    // Nested entities are searched whatever the role of their parent, but a nested one needs
    // "abuse" among its own roles for its emails to count.
    if (FindContact(entity, allowed, depth + 1, contact)) return true;
  }
  return false;
}

bool ReadAddress(const json& object, const char* name, analysis::IpAddress& address) {
  const std::string* text = StringMember(object, name);
  return text != nullptr && analysis::ParseIpAddress(*text, address);
}

void ReadRanges(const json& root, std::vector<AddressRange>& ranges) {
  AddressRange range;
  // The pair counts only when both ends parse, are of one family and the last is not below the
  // first; comparing the 16 bytes from the front gives numeric order. Otherwise the prefixes are
  // tried.
  if (ReadAddress(root, "startAddress", range.first) &&
      ReadAddress(root, "endAddress", range.last) && range.first.IsV4() == range.last.IsV4() &&
      !std::lexicographical_compare(range.last.bytes, range.last.bytes + 16, range.first.bytes,
                                    range.first.bytes + 16)) {
    ranges.push_back(range);
    return;
  }
  const json* cidrs = Member(root, "cidr0_cidrs");
  if (cidrs == nullptr || !cidrs->is_array()) return;
  for (const json& cidr : *cidrs) {
    const std::string* v4 = StringMember(cidr, "v4prefix");
    const std::string* v6 = StringMember(cidr, "v6prefix");
    const json* length = Member(cidr, "length");
    long bits = 0;
    // Exactly one of the two prefix members must be present, as it decides whether the length may
    // go up to 32 or 128.
    if ((v4 == nullptr) == (v6 == nullptr) || length == nullptr || !ReadNumber(*length, bits) ||
        bits < 0 || bits > (v4 != nullptr ? 32 : 128)) {
      continue;
    }
    analysis::IpPrefix prefix;
    std::string text = (v4 != nullptr ? *v4 : *v6) + "/" + std::to_string(bits);
    // The parsed family must match the member it came from, so an IPv6 text under "v4prefix" is
    // dropped.
    if (!analysis::ParseIpPrefix(text, prefix) || prefix.address.IsV4() != (v4 != nullptr))
      continue;
    ranges.push_back(PrefixRange(prefix));
  }
}

std::string RelatedLink(const json& root) {
  const json* links = Member(root, "links");
  if (links == nullptr || !links->is_array()) return {};
  for (const json& link : *links) {
    const std::string* rel = StringMember(link, "rel");
    const std::string* type = StringMember(link, "type");
    const std::string* href = StringMember(link, "href");
    if (rel == nullptr || type == nullptr || href == nullptr || *rel != "related" ||
        !util::EqualsNoCase(*type, "application/rdap+json")) {
      continue;
    }
    // A matching link with another scheme is passed over and the search goes on.
    if (util::StartsWithNoCase(*href, "https://") || util::StartsWithNoCase(*href, "http://"))
      return *href;
  }
  return {};
}

bool Digits(std::string_view text, size_t from, size_t count) {
  // Text that is too short fails here, which lets DateOf index the separator after each group of
  // digits.
  if (text.size() < from + count) return false;
  return std::all_of(text.begin() + from, text.begin() + from + count,
                     [](char c) { return c >= '0' && c <= '9'; });
}

// Expects digits only, checked by the caller; DateOf passes at most four, so the sum cannot
// overflow.
int Number(std::string_view text) {
  int n = 0;
  for (char c : text) n = n * 10 + (c - '0');
  return n;
}

// "YYYY-MM-DD" from the start of an RFC 3339 date; empty when it is none.
std::string DateOf(const std::string& text) {
  if (!Digits(text, 0, 4) || text[4] != '-' || !Digits(text, 5, 2) || text[7] != '-' ||
      !Digits(text, 8, 2) || (text.size() > 10 && text[10] != 'T' && text[10] != 't')) {
    return {};
  }
  int year = Number(std::string_view(text).substr(0, 4));
  int month = Number(std::string_view(text).substr(5, 2));
  int day = Number(std::string_view(text).substr(8, 2));
  // Day numbers hold from 1900 to 2099; a registration outside them is damage.
  if (year < 1900 || year > 2099 || month < 1 || month > 12 || day < 1 || day > 31) return {};
  return text.substr(0, 10);
}

std::string RegistrationDate(const json& root) {
  const json* events = Member(root, "events");
  if (events == nullptr || !events->is_array()) return {};
  for (const json& event : *events) {
    const std::string* action = StringMember(event, "eventAction");
    const std::string* date = StringMember(event, "eventDate");
    if (action != nullptr && date != nullptr && util::EqualsNoCase(*action, "registration")) {
      // The first registration event that has a date decides, even when DateOf finds it malformed
      // and returns empty.
      return DateOf(*date);
    }
  }
  return {};
}

// The IANA Registrar ID among an entity's publicIds: digits only, so that
// it compares with the list of brand-protection registrars as written.
std::string IanaRegistrarId(const json& entity) {
  const json* ids = Member(entity, "publicIds");
  if (ids == nullptr || !ids->is_array()) return {};
  for (const json& id : *ids) {
    const std::string* type = StringMember(id, "type");
    const json* identifier = Member(id, "identifier");
    if (type == nullptr || identifier == nullptr || !util::EqualsNoCase(*type, "IANA Registrar ID"))
      continue;
    long number = 0;
    // Writing the number anew drops leading zeros: "0292" and 292 both give "292". An identifier
    // out of bounds leads on to the next one.
    if (ReadNumber(*identifier, number) && number > 0 && number < 100000000)
      return std::to_string(number);
  }
  return {};
}

std::string FormattedName(const json& entity) {
  const json* card = Member(entity, "vcardArray");
  if (card == nullptr || !card->is_array() || card->size() < 2 || !(*card)[1].is_array()) return {};
  for (const json& property : (*card)[1]) {
    if (property.is_array() && property.size() >= 4 && property[0].is_string() &&
        util::EqualsNoCase(property[0].get_ref<const std::string&>(), "fn") &&
        property[3].is_string()) {
      // The first textual "fn" ends the search, even if nothing is left of it after cleaning.
      return CleanRegistrarName(property[3].get_ref<const std::string&>());
    }
  }
  return {};
}

// The answer's own registrar: the first entity of the top level whose
// roles hold "registrar".
void ReadRegistrar(const json& root, DomainFacts& facts) {
  const json* entities = Member(root, "entities");
  if (entities == nullptr || !entities->is_array()) return;
  for (const json& entity : *entities) {
    if (!HasRole(entity, "registrar")) continue;
    facts.registrar_id = IanaRegistrarId(entity);
    facts.registrar_name = FormattedName(entity);
    // Stops at the first registrar even when it lacks an ID or a name, so the two are not mixed
    // from different entities.
    return;
  }
}

RdapAnswer ReadRoot(const json& root, const ContactFilter& allowed) {
  RdapAnswer answer;
  // Every RDAP answer names its conformance or its object class.
  if (!root.is_object() || (Member(root, "rdapConformance") == nullptr &&
                            StringMember(root, "objectClassName") == nullptr)) {
    return answer;
  }
  // Valid from here on, even if no reader finds anything: Resolve takes a valid answer without a
  // contact as "no address", but an invalid one as a failed source.
  answer.valid = true;
  FindContact(root, allowed, 0, answer.contact);
  ReadRanges(root, answer.ranges);
  answer.related = RelatedLink(root);
  answer.facts.registered = RegistrationDate(root);
  ReadRegistrar(root, answer.facts);
  return answer;
}

}  // namespace

// Works field by field and never overwrites, so the answer read first wins where both have a
// value.
void CompleteFacts(DomainFacts& facts, const DomainFacts& more) {
  if (facts.registered.empty()) facts.registered = more.registered;
  if (facts.registrar_id.empty()) facts.registrar_id = more.registrar_id;
  if (facts.registrar_name.empty()) facts.registrar_name = more.registrar_name;
}

std::string CleanRegistrarName(std::string_view name) {
  constexpr size_t kMaxName = 64;
  std::string clean;
  bool blank = false;
  for (char c : name) {
    unsigned char byte = static_cast<unsigned char>(c);
    // Only the lead byte of a multibyte character gets through to become "?", so a two-byte letter
    // shows as one mark, not two.
    if (byte >= 0x80 && byte < 0xC0) continue;  // the rest of a UTF-8 character
    if (byte <= 32 || byte == 127) {
      blank = true;
      continue;
    }
    // A blank is written only once a further character follows, so leading blanks vanish and a run
    // becomes one.
    if (blank && !clean.empty()) clean += ' ';
    blank = false;
    if (clean.size() >= kMaxName) break;
    // A character beyond ASCII shows as one "?": the name is only shown.
    clean += byte < 127 ? c : '?';
  }
  // The blank is added before the length check, so 64 characters, a blank and a letter leave 65
  // here, cut back to 64. With 63 characters the blank is the 64th and is trimmed below.
  if (clean.size() > kMaxName) clean.resize(kMaxName);
  while (!clean.empty() && clean.back() == ' ') clean.pop_back();
  // The cache writes a missing name as "none".
  if (clean == "none") clean.clear();
  return clean;
}

AddressRange PrefixRange(const analysis::IpPrefix& prefix) {
  AddressRange range{prefix.address, prefix.address};
  // The last address: every host bit set.
  for (int bit = prefix.length; bit < 128; ++bit) {
    // Bits count from the top of byte 0: length 120 fills just byte 15, from 0x80 down to 0x01.
    // With length 128 the loop does not run and the range is one address.
    range.last.bytes[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
  }
  return range;
}

RdapAnswer ReadRdapAnswer(std::string_view text, const ContactFilter& allowed) {
  try {
    json root = json::parse(text, nullptr, /*allow_exceptions=*/false);
    // Without exceptions a syntax error, empty text included, comes back as a discarded value.
    if (root.is_discarded()) return {};
    return ReadRoot(root, allowed);
  } catch (const std::exception&) {
    return {};  // whatever the library refuses is no answer
  }
}

}  // namespace lookup
