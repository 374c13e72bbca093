// Turns the candidate sites of a copy into complaint addresses.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "analysis/abuse_contacts.h"
#include "analysis/complaint_kinds.h"
#include "analysis/excluded_names.h"
#include "analysis/header_set.h"
#include "analysis/received_field.h"
#include "util/short_text.h"

namespace analysis {

// Drops a leading "news." from PathTarget, once.
void StripNewsPrefix(ComplaintTargets& targets);

// Switches off a later target that names the same site as an earlier one
// (priority Path, MessageId, Sender, PostingHost); texts are compared whatever
// the flags say.
void DropDuplicateTargets(ComplaintTargets& targets);

// Puts "postmaster@" in front of a text without "@", cut to `max`.
void CompleteAddress(util::ShortText& text, int max);

// How a site taken from a copy becomes an address: a known abuse contact
// ("Abuse contacts in: ") replaces it, else abuse@ its registrable domain
// with "Complain to: abuse", else postmaster@ the site. The default is the
// classic postmaster@.
// An abuse address a registry or an abuse zone gave for an address, and
// where it came from ("RDAP rdap.example.net", or the zone).
struct LookedUpContact {
  IpAddress address;
  std::string contact;
  std::string source;
};

// "Look up contacts" with "Advertised sites": the first public address (A,
// then AAAA) an advertised host name had; its network's contact is then in
// the looked-up contacts under that address.
struct LookedUpHost {
  std::string host;
  IpAddress address;
};

// "Report registrars": the registrar's abuse address of an advertised
// registrable domain, from RDAP.
struct LookedUpRegistrar {
  std::string domain;
  std::string contact;
  std::string source;
};

struct AddressRules {
  const AbuseContacts* contacts = nullptr;
  bool complain_to_abuse = false;
  // The characters the address line puts in front of an address ("To: " or
  // "mail "), within the same length: a made address leaves room for them.
  int address_line_prefix = 0;
  // "Look up contacts": the answers found before the walk.
  const std::vector<LookedUpContact>* looked_up = nullptr;
  const std::vector<LookedUpHost>* hosts = nullptr;
  const std::vector<LookedUpRegistrar>* registrars = nullptr;
};

// Puts looked-up contacts in the order the lookups below search: every copy
// asks, so a run over many copies must not scan them all each time.
void SortLookedUpContacts(std::vector<LookedUpContact>& contacts);

// The looked-up answer for `address` (the contacts sorted), or nullptr.
const LookedUpContact* FindLookedUpContact(const AddressRules& rules, const IpAddress& address);

// The looked-up address for `address`, or empty.
std::string_view LookedUpContactFor(const AddressRules& rules, const IpAddress& address);

// With looked-up contacts, where SelectOriginTarget's address for `origin`
// comes from, as the review shows it: "from the contacts table", "from RDAP
// SERVER", "from ZONE" or "guessed from the name"; empty without lookups or
// without an address.
std::string OriginContactSource(const AddressRules& rules, const ReceivedHop& origin);

// Whether an address of `address_length` characters fits in `max` with its
// address line's prefix: cut, it would name another mailbox or host, maybe
// an innocent one.
bool AddressLineHolds(const AddressRules& rules, size_t address_length,
                      int max = util::kMaxTextLength);

// Completes a site without "@" by `rules`, and says how in `source` when
// given. False, and `text` unchanged, when its address would not fit in
// `max` characters with its address line's prefix.
bool CompleteSiteAddress(util::ShortText& text, int max, const AddressRules& rules,
                         AddressSource* source = nullptr);

// Only abuse contacts and abuse@ registrable domains give two different
// sites one address; without them a second complaint is told apart by site.
inline bool SitesMayShareAnAddress(const AddressRules& rules) {
  return rules.contacts != nullptr || rules.complain_to_abuse;
}

// Strips, de-duplicates, screens and completes PathTarget. False when the copy
// gets no complaint at all.
bool AcceptPathTarget(ComplaintTargets& targets, ExcludedNames& excluded,
                      const AddressRules& rules = {});

// Screens the target of an extra kind at its turn and completes it; a refusal
// switches the kind off for the copy or, by its RefusalScope, for the run.
// `derived` targets came from the headers and must also be plain host names.
bool AcceptExtraTarget(ComplaintTargets& targets, KindSwitches& switches, ComplaintKind kind,
                       bool derived, ExcludedNames& excluded, const AddressRules& rules = {});

// The Origin target of a copy whose walk found `origin`: the abuse contact
// of its address, then of its reverse name, else the reverse name completed
// by `rules`; with neither, or with an address too long for a whole address
// line, a target at its no-contact stage for ADDRESS.
// The address text and the reverse name are screened by BADNAME (the name
// also by the other site rules); false when either is refused, or there is
// no contact.
bool SelectOriginTarget(ComplaintTargets& targets, const ReceivedHop& origin,
                        ExcludedNames& excluded, const AddressRules& rules);

}  // namespace analysis
