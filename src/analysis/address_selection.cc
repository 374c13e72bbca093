/*
 * Turns the sites found in a copy into complaint addresses, or records why a site gets none. The
 * Path target goes first: it is stripped, compared with the others, screened and completed, and
 * the extra targets follow one by one, relying on the exclusion list examined for it. The Origin
 * target has its own route, from an IP address and its reverse name through the user's table, the
 * looked-up contacts and the name. Looked-up contacts must be sorted before anything here searches
 * them.
 */
#include "analysis/address_selection.h"

#include <algorithm>
#include <cstring>

#include "analysis/mail_origin.h"
#include "analysis/registrable_domain.h"

namespace analysis {

using util::ShortText;

void StripNewsPrefix(ComplaintTargets& targets) {
  Target& path = targets.PathTarget;
  if (util::StartsWith(path.value, "news.")) {
    // Positions count from 1, so the text after the five characters of "news." starts at 6:
    // "news.example.com" becomes "example.com". A bare "news." leaves an empty target, which
    // AcceptPathTarget turns down.
    SetSite(path, util::Copy(path.value, 6, util::kMaxTextLength).view());
  }
}

void DropDuplicateTargets(ComplaintTargets& t) {
  if (ReadAlike(t.PathTarget, t.SenderTarget)) t.SenderTargetEnabled = false;
  if (ReadAlike(t.PathTarget, t.MessageIdTarget)) t.MessageIdTargetEnabled = false;
  // Here the earlier-named target loses: when Sender and MessageId agree, MessageId stays on. If
  // Path agrees with both, the two tests above have already switched both off.
  if (ReadAlike(t.SenderTarget, t.MessageIdTarget)) t.SenderTargetEnabled = false;
  if (ReadAlike(t.PathTarget, t.PostingHostTarget) ||
      ReadAlike(t.SenderTarget, t.PostingHostTarget)) {
    t.PostingHostTargetEnabled = false;
  }
  if (ReadAlike(t.MessageIdTarget, t.PostingHostTarget)) t.PostingHostTargetEnabled = false;
}

void CompleteAddress(ShortText& text, int max) {
  if (util::Pos("@", text) != 0) return;
  ShortText completed("postmaster@");
  completed += text;
  text.Set(completed.view(), max);
}

// The sum may equal `max`: with a prefix of 4 ("To: ") and a `max` of 60, an address of 56
// characters fits and one of 57 does not.
bool AddressLineHolds(const AddressRules& rules, size_t address_length, int max) {
  return static_cast<size_t>(rules.address_line_prefix) + address_length <=
         static_cast<size_t>(max);
}

namespace {

// Sets `text` to `mailbox` followed by `domain` when its address line holds
// them whole.
bool SetWholeAddress(ShortText& text, int max, const AddressRules& rules, std::string_view mailbox,
                     std::string_view domain) {
  if (!AddressLineHolds(rules, mailbox.size() + domain.size(), max)) return false;
  // Built apart from `text` because `domain` may be a view of `text` itself, as in the postmaster@
  // case of CompleteSiteAddress.
  ShortText whole(mailbox);
  whole += domain;
  text = whole;
  return true;
}

}  // namespace

// The first rule that applies decides alone: an address too long for the line fails and no later
// rule is tried. `source` then still names the rule that was chosen.
bool CompleteSiteAddress(ShortText& text, int max, const AddressRules& rules,
                         AddressSource* source) {
  AddressSource ignored;
  AddressSource& how = source != nullptr ? *source : ignored;
  how = AddressSource::kNone;
  if (util::Pos("@", text) != 0) return true;
  if (rules.contacts != nullptr) {
    std::string_view contact = AbuseContactForName(*rules.contacts, text.view());
    if (!contact.empty()) {
      how = AddressSource::kContactsTable;
      // A table entry is already a whole address, so nothing is added after it.
      return SetWholeAddress(text, max, rules, contact, {});
    }
  }
  ShortText domain;
  if (rules.complain_to_abuse && RegistrableDomain(text.view(), domain)) {
    how = AddressSource::kAbuseAtDomain;
    return SetWholeAddress(text, max, rules, "abuse@", domain.view());
  }
  how = AddressSource::kPostmaster;
  return SetWholeAddress(text, max, rules, "postmaster@", text.view());
}

bool AcceptPathTarget(ComplaintTargets& targets, ExcludedNames& excluded,
                      const AddressRules& rules) {
  // Stripping comes before the comparison, so that "news.example.com" in Path can match
  // "example.com" in another target. Completion comes last, as the comparison and the screening
  // work on the bare site.
  StripNewsPrefix(targets);
  Target& path = targets.PathTarget;
  if (path.empty()) return false;
  DropDuplicateTargets(targets);
  path.refusal = ScreenSite(excluded, path.value, true);
  if (path.refusal != SiteRefusal::kNone) return false;
  if (!CompleteSiteAddress(path.value, util::kMaxTextLength, rules, &path.source)) {
    path.refusal = SiteRefusal::kTooLong;
    return false;
  }
  path.stage = TargetStage::kAddress;
  return true;
}

bool AcceptExtraTarget(ComplaintTargets& targets, KindSwitches& switches, ComplaintKind kind,
                       bool derived, ExcludedNames& excluded, const AddressRules& rules) {
  const KindRow& row = kKinds[kind];
  Target& target = targets.*row.target;
  // A derived target is screened right after the Path target of the same
  // copy, with no review in between: the list examined for that one is still
  // current, and examining BADNAME again would cost a file-system call per
  // target.
  target.refusal = ScreenSite(excluded, target.value, derived, !derived);
  bool accepted = target.refusal == SiteRefusal::kNone;
  if (accepted && derived) {
    accepted = CompleteSiteAddress(target.value, row.address_limit, rules, &target.source);
    // An address that does not fit counts as a refusal, so it also switches the kind off below,
    // for the copy or for the run.
    if (!accepted) target.refusal = SiteRefusal::kTooLong;
  } else if (accepted) {
    // Typed addresses are the user's own: completed the classic way.
    CompleteAddress(target.value, row.address_limit);
  }
  if (accepted) target.stage = TargetStage::kAddress;
  if (!accepted) {
    if (row.refusal == RefusalScope::kRun) {
      switches.On[kind] = false;
    } else {
      targets.*row.enabled = false;
    }
    return false;
  }
  return true;
}

namespace {

bool Before(const IpAddress& a, const IpAddress& b) {
  return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) < 0;
}

}  // namespace

// Stable, so that of several entries for one address the first one given stays first, and that is
// the one FindLookedUpContact returns.
void SortLookedUpContacts(std::vector<LookedUpContact>& contacts) {
  std::stable_sort(contacts.begin(), contacts.end(),
                   [](const LookedUpContact& a, const LookedUpContact& b) {
                     return Before(a.address, b.address);
                   });
}

// The result points into the vector of `rules` and holds only while that vector is unchanged.
const LookedUpContact* FindLookedUpContact(const AddressRules& rules, const IpAddress& address) {
  if (rules.looked_up == nullptr) return nullptr;
  auto found = std::lower_bound(rules.looked_up->begin(), rules.looked_up->end(), address,
                                [](const LookedUpContact& contact, const IpAddress& wanted) {
                                  return Before(contact.address, wanted);
                                });
  return found != rules.looked_up->end() && found->address == address ? &*found : nullptr;
}

std::string_view LookedUpContactFor(const AddressRules& rules, const IpAddress& address) {
  const LookedUpContact* found = FindLookedUpContact(rules, address);
  return found == nullptr ? std::string_view() : std::string_view(found->contact);
}

// Follows the same order of preference as SelectOriginTarget; a change to the order there has to
// be made here too, or the source shown will not match the address used.
std::string OriginContactSource(const AddressRules& rules, const ReceivedHop& origin) {
  if (rules.looked_up == nullptr) return {};
  if (rules.contacts != nullptr &&
      (!AbuseContactForAddress(*rules.contacts, origin.address).empty() ||
       (!origin.reverse_name.empty() &&
        !AbuseContactForName(*rules.contacts, origin.reverse_name.view()).empty()))) {
    return "from the contacts table";
  }
  if (const LookedUpContact* found = FindLookedUpContact(rules, origin.address)) {
    return "from " + found->source;
  }
  return origin.reverse_name.empty() ? std::string() : "guessed from the name";
}

bool SelectOriginTarget(ComplaintTargets& targets, const ReceivedHop& origin,
                        ExcludedNames& excluded, const AddressRules& rules) {
  ShortText address = FormatIpAddress(origin.address);
  const ShortText& name = origin.reverse_name;
  Target& target = targets.OriginTarget;
  // Off until the last step, so every early return leaves the target disabled.
  targets.OriginTargetEnabled = false;
  SetSite(target, address.view());
  if (IsPrivateNetworkAddress(origin.address)) {
    // The user's own network: a relay the settings do not trust, never a
    // party to complain to, whatever a table says of the address.
    SetNoContact(target, address.view());
    return false;
  }
  // An IPv6 address holds ":", so only the list itself screens the address.
  if (IsExcludedName(excluded, address.view())) {
    target.refusal = SiteRefusal::kExcluded;
    return false;
  }
  if (!name.empty()) {
    const SiteRefusal refusal = ScreenSite(excluded, name, true, false);
    if (refusal != SiteRefusal::kNone) {
      // The refused name takes the place of the address text, so the refusal stands beside what
      // caused it.
      SetSite(target, name.view());
      target.refusal = refusal;
      return false;
    }
  }
  std::string_view contact;
  if (rules.contacts != nullptr) {
    contact = AbuseContactForAddress(*rules.contacts, origin.address);
    if (contact.empty() && !name.empty())
      contact = AbuseContactForName(*rules.contacts, name.view());
  }
  // The user's table wins; then what the registries said; then the name.
  if (contact.empty()) contact = LookedUpContactFor(rules, origin.address);
  // A contact or name whose address line would be cut is no contact.
  bool made;
  if (!contact.empty()) {
    made = SetWholeAddress(target.value, util::kMaxTextLength, rules, contact, {});
  } else {
    SetSite(target, name.view());
    // CompleteSiteAddress works in place, hence the name is set first. The test for an empty name
    // keeps a bare "postmaster@" from being made.
    made = !name.empty() && CompleteSiteAddress(target.value, util::kMaxTextLength, rules);
  }
  if (!made) {
    // Puts the address text back, since the target may by now hold the name.
    SetNoContact(target, address.view());
    return false;
  }
  target.stage = TargetStage::kAddress;
  targets.OriginTargetEnabled = true;
  return true;
}

}  // namespace analysis
