// The kinds of complaint a spam copy can give, as one table: everything that
// differs from kind to kind is in its row, so a further kind is one row (and
// its target in ComplaintTargets), not an edit of every step.
#pragma once

#include <array>
#include <string_view>

#include "analysis/header_set.h"
#include "settings/settings.h"
#include "util/short_text.h"

namespace analysis {

enum ComplaintKind : int {
  kPathKind,
  kSenderKind,
  kPostingHostKind,
  kMessageIdKind,
  kOriginKind,
  kSiteKind,
  kKindCount
};

// The most Site complaints a copy gives: a hosting network and a registrar
// for each advertised site ("Site limit: ").
inline constexpr int kMaxSiteComplaints = 2 * settings::kMaxSiteLimit;

// What a refused site switches off: the kind for this copy, or for the rest
// of the run (a refused posting host says the same of every later copy).
enum class RefusalScope { kCopy, kRun };

// Where a kind's site comes from, and so how its address is found.
enum class SiteSource {
  // A site a header line names: screened as a host name and completed to a
  // mailbox at it (abuse contacts, "Complain to: ").
  kHeaderLine,
  // The first untrusted hop of the Received chain: the contact of its
  // address, then of its reverse name.
  kReceivedChain,
  // A web site the copy's body advertises: the contact of the network
  // hosting it (and of its registrar), never a name the spammer owns.
  kAdvertised,
};

struct KindRow {
  std::string_view name;                           // as "Complaint kinds: " names it
  bool (*switched_on)(const settings::Settings&);  // whether the run makes the kind at all
  Target ComplaintTargets::*target;                // nullptr: Site, whose complaints hold their own
  bool ComplaintTargets::*enabled;  // nullptr: the kind needs no per-copy switch (Path)
  int address_limit;                // characters of the target and its address line
  std::string_view marker;          // line above the forwarded message; empty for none
  std::string_view log_marker;      // the log record's kind line
  RefusalScope refusal;
  SiteSource source;
  std::string_view site_header;  // the header its site is read from, named in reports
};

inline constexpr KindRow kKinds[kKindCount] = {
    {"Path", [](const settings::Settings&) { return true; }, &ComplaintTargets::PathTarget, nullptr,
     util::kMaxTextLength, "", "       reporting spam:", RefusalScope::kCopy,
     SiteSource::kHeaderLine, "Path"},
    {"Sender", [](const settings::Settings&) { return true; }, &ComplaintTargets::SenderTarget,
     &ComplaintTargets::SenderTargetEnabled, util::kMaxTextLength, "/s",
     "/s     reporting spam:", RefusalScope::kCopy, SiteSource::kHeaderLine, "Sender"},
    {"PostingHost", [](const settings::Settings& s) { return s.UsePostingHost; },
     &ComplaintTargets::PostingHostTarget, &ComplaintTargets::PostingHostTargetEnabled,
     util::kMaxTextLength, "/n", "/n     reporting spam:", RefusalScope::kRun,
     SiteSource::kHeaderLine, "NNTP-Posting-Host"},
    {"MessageId", [](const settings::Settings&) { return true; },
     &ComplaintTargets::MessageIdTarget, &ComplaintTargets::MessageIdTargetEnabled,
     kMessageIdTargetLength, "/m", "/m     reporting spam:", RefusalScope::kCopy,
     SiteSource::kHeaderLine, "Message-ID"},
    {"Origin", [](const settings::Settings& s) { return s.Mail.MailOrigin; },
     &ComplaintTargets::OriginTarget, &ComplaintTargets::OriginTargetEnabled, util::kMaxTextLength,
     "/r", "/r     reporting spam:", RefusalScope::kCopy, SiteSource::kReceivedChain, "Received"},
    {"Site", [](const settings::Settings& s) { return s.Mail.AdvertisedSites; }, nullptr, nullptr,
     util::kMaxTextLength, "/u", "/u     reporting spam:", RefusalScope::kCopy,
     SiteSource::kAdvertised, "Reported-URI"},
};

// The kinds after Path that header lines name and the review can add, in
// the order their complaints are made.
constexpr bool IsExtraKind(const KindRow& row) {
  return row.source == SiteSource::kHeaderLine && row.enabled != nullptr;
}
inline constexpr auto kExtraKinds = [] {
  constexpr int count = [] {
    int n = 0;
    for (const KindRow& row : kKinds) n += IsExtraKind(row) ? 1 : 0;
    return n;
  }();
  std::array<ComplaintKind, count> kinds{};
  int next = 0;
  for (int kind = 0; kind < kKindCount; ++kind) {
    if (IsExtraKind(kKinds[kind])) kinds[next++] = static_cast<ComplaintKind>(kind);
  }
  return kinds;
}();

// The run-wide half of each kind's switch: `On` a kind of RefusalScope::kRun
// is off once one of its sites was refused; `chosen` a kind the user left
// out ("Complaint kinds: ") is never made.
// `settings_on` a kind its own settings make at all: the review offers
// neither a left-out kind nor one switched off.
struct KindSwitches {
  KindSwitches() {
    for (int kind = 0; kind < kKindCount; ++kind)
      On[kind] = chosen[kind] = settings_on[kind] = true;
  }
  bool On[kKindCount];
  bool chosen[kKindCount];
  bool settings_on[kKindCount];
};

// The switches a run starts with: each kind as its own settings say. Mail
// spam's Message-ID, Sender and Path-less Message-ID site are the spammer's
// to forge, so with "Mail origin" and no "Complaint kinds: " line only the
// kinds that do not trust them are made.
inline KindSwitches SwitchesFor(const settings::Settings& settings) {
  KindSwitches switches;
  const bool mail_default = settings.Mail.MailOrigin && !settings.Mail.ComplaintKindsGiven;
  for (int kind = 0; kind < kKindCount; ++kind) {
    switches.On[kind] = switches.settings_on[kind] = kKinds[kind].switched_on(settings);
    if (mail_default) switches.chosen[kind] = kind == kOriginKind || kind == kSiteKind;
  }
  return switches;
}

// The target of a kind that has one in the copy's targets (every kind but
// Site, whose complaints each hold their own).
inline Target& TargetOf(ComplaintTargets& targets, ComplaintKind kind) {
  return targets.*kKinds[kind].target;
}
inline const Target& TargetOf(const ComplaintTargets& targets, ComplaintKind kind) {
  return targets.*kKinds[kind].target;
}

inline bool Declined(const ComplaintTargets& targets, ComplaintKind kind) {
  return (targets.Declined & (1u << kind)) != 0;
}
inline void Decline(ComplaintTargets& targets, ComplaintKind kind) {
  targets.Declined |= 1u << kind;
}

// Whether the kind's complaint is still to be made for this copy.
inline bool KindWanted(const ComplaintTargets& targets, const KindSwitches& switches,
                       ComplaintKind kind) {
  const KindRow& row = kKinds[kind];
  return (row.enabled == nullptr || targets.*row.enabled) && switches.On[kind] &&
         switches.chosen[kind] && !Declined(targets, kind);
}

// The review's view of an extra kind: taken when it holds an address to ask
// about; a kind switched off for the run counts as free whatever its target
// says.
inline bool KindTaken(const ComplaintTargets& targets, const KindSwitches& switches,
                      ComplaintKind kind) {
  return kKinds[kind].refusal == RefusalScope::kRun ? switches.On[kind]
                                                    : targets.*kKinds[kind].enabled;
}

inline void SetKind(ComplaintTargets& targets, KindSwitches& switches, ComplaintKind kind,
                    bool on) {
  targets.*kKinds[kind].enabled = on;
  if (kKinds[kind].refusal == RefusalScope::kRun) switches.On[kind] = on;
}

// Leaves only the kinds named (letter case ignored) in `names`; false with
// `unknown` set when a name is no kind's.
bool ChooseKinds(KindSwitches& switches, std::string_view names, std::string& unknown);

}  // namespace analysis
