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

struct RdapAnswer {
  bool valid = false;    // a JSON object that is an RDAP answer
  std::string contact;   // the abuse address; empty: none usable
  // For a network: startAddress-endAddress, or else each cidr0_cidrs prefix.
  std::vector<AddressRange> ranges;
  // For a domain: the first "related" link of type application/rdap+json
  // (the registrar's own service), http or https only.
  std::string related;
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
