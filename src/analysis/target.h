// A complaint's target: the site a copy names, the address made of it, the
// address line a complaint opens with, or the note that nobody could be
// found. The stage is part of the value, so the text is never rewritten
// from one stage to the next, and Reads() gives what the rules read at the
// moment (the log's same-target comparison, a kind's address limit).
#pragma once

#include <cstdint>
#include <string_view>

#include "util/short_text.h"

namespace analysis {

enum class TargetStage : uint8_t {
  kSite,         // a site (or a typed text not yet completed)
  kAddress,      // a mailbox to complain to
  kAddressLine,  // the address behind "To: " or "mail ", cut to the limit
  kNoContact,    // nobody found for the site or address in `value`
  kNotReported,  // a site that gets no complaint; `value` says why
};

// How a site became its address, for whoever must say so.
enum class AddressSource : uint8_t {
  kNone,           // not made of a site (typed, or not yet completed)
  kContactsTable,  // "Abuse contacts in: " named it
  kAbuseAtDomain,  // "Complain to: abuse": abuse@ the registrable domain
  kPostmaster,     // postmaster@ the site
};

// Why the screening refused a target's site; kNone while it is not refused.
enum class SiteRefusal : uint8_t {
  kNone,
  kExcluded,     // a line of BADNAME
  kNotHostName,  // not a plain host name
  kTooShort,     // shorter than 5 characters, or without a dot
  kTooLong,      // its complaint address would not fit its address line
};

// What an address line puts in front of the address: "mail " or "To: ".
constexpr std::string_view AddressLinePrefix(bool use_mail) { return use_mail ? "mail " : "To: "; }

struct Target {
  Target() = default;
  explicit Target(int target_limit) : limit(static_cast<uint8_t>(target_limit)) {}

  util::ShortText value;  // the site, the address, or the note
  util::ShortText site;   // the site it was made of, kept when an address replaces it
  TargetStage stage = TargetStage::kSite;
  AddressSource source = AddressSource::kNone;  // kAddress on: how the site became it
  SiteRefusal refusal = SiteRefusal::kNone;     // why the site got no address
  bool mail_form = false;                       // kAddressLine: "mail " rather than "To: "
  uint8_t limit = util::kMaxTextLength;         // characters of the target and its address line

  bool empty() const { return value.empty(); }
};

inline void SetSite(Target& target, std::string_view site) {
  target.value.Set(site);
  target.site = target.value;
  target.stage = TargetStage::kSite;
  target.source = AddressSource::kNone;
  target.refusal = SiteRefusal::kNone;
}
inline void SetAddress(Target& target, std::string_view address) {
  target.value.Set(address);
  target.stage = TargetStage::kAddress;
  target.source = AddressSource::kNone;
}
inline void SetNoContact(Target& target, std::string_view what) {
  target.value.Set(what);
  target.stage = TargetStage::kNoContact;
}
inline void SetNotReported(Target& target, std::string_view note) {
  target.value.Set(note);
  target.stage = TargetStage::kNotReported;
}
// The address becomes the line a complaint file opens with.
inline void MakeAddressLine(Target& target, bool use_mail) {
  target.stage = TargetStage::kAddressLine;
  target.mail_form = use_mail;
}

// The target's text as it reads now.
inline util::ShortText Reads(const Target& target) {
  switch (target.stage) {
    case TargetStage::kAddressLine: {
      util::ShortText line(AddressLinePrefix(target.mail_form));
      line += target.value;
      return util::Copy(line, 1, target.limit);
    }
    case TargetStage::kNoContact:
      return util::ShortText("No contact for ") + target.value;
    default:
      return target.value;
  }
}

// Whether two targets read the same now.
inline bool ReadAlike(const Target& a, const Target& b) { return Reads(a) == Reads(b); }

}  // namespace analysis
