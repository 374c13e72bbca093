// What a registry's RDAP answer (RFC 9083) says about whom to complain to.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/ip_address.h"

namespace lookup {

// The addresses an IP network answer covers, first to last.
struct AddressRange {
  analysis::IpAddress first;
  analysis::IpAddress last;
  bool operator==(const AddressRange&) const = default;
};

// Every address of a prefix, first to last.
AddressRange PrefixRange(const analysis::IpPrefix& prefix);

// What a domain answer says about the name's registration, for telling a
// long-standing or brand-protected domain from a spammer's young one.
// Every field is read from outside input and kept printable.
struct DomainFacts {
  std::string registered;      // the "registration" event's date, YYYY-MM-DD; empty: none
  std::string registrar_id;    // the registrar entity's IANA Registrar ID (digits); empty: none
  std::string registrar_name;  // its vCard "fn", printable ASCII; empty: none
  bool Known() const {
    return !registered.empty() || !registrar_id.empty() || !registrar_name.empty();
  }
  bool operator==(const DomainFacts&) const = default;
};

// Fills what `facts` lacks from `more` (a registry's answer, then its
// registrar's).
void CompleteFacts(DomainFacts& facts, const DomainFacts& more);

// A registrar's name as it may be shown and kept: printable ASCII, runs of
// blanks and control bytes as one blank, a character beyond ASCII as "?",
// at most 64 characters; "none" is no name.
std::string CleanRegistrarName(std::string_view name);

struct RdapAnswer {
  bool valid = false;   // a JSON object that is an RDAP answer
  std::string contact;  // the abuse address; empty: none usable
  // For a network: startAddress-endAddress, or else each cidr0_cidrs prefix.
  std::vector<AddressRange> ranges;
  // For a domain: the first "related" link of type application/rdap+json
  // (the registrar's own service), http or https only.
  std::string related;
  DomainFacts facts;  // for a domain
};

// Decides whether a found address may be taken beyond IsUsableContact (the
// user's excluded names, the reporter's own domains); empty: every usable
// address may.
using ContactFilter = std::function<bool(std::string_view address)>;

// Reads an answer's text. The abuse address: entities walked depth first
// (an entity's own entities right after it), those whose roles hold "abuse";
// their vCard email properties lowest "pref" first (a number or numeric
// string; none counts as 100), in the order found otherwise; the first
// usable one.
RdapAnswer ReadRdapAnswer(std::string_view text, const ContactFilter& allowed = {});

}  // namespace lookup
