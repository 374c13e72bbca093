// The kinds of complaint a spam copy can give, as one table: a further kind
// is one row (and its target in ComplaintTargets), not an edit of every step.
#pragma once

#include <string_view>

#include "analysis/header_set.h"
#include "util/short_text.h"

namespace analysis {

enum ComplaintKind : int {
  kPathKind,
  kSenderKind,
  kPostingHostKind,
  kMessageIdKind,
  kOriginKind,  // "Mail origin" only
  kKindCount
};

// What a refused site switches off: the kind for this copy, or for the rest
// of the run (a refused posting host says the same of every later copy).
enum class RefusalScope { kCopy, kRun };

struct KindRow {
  util::ShortText ComplaintTargets::*target;
  bool ComplaintTargets::*enabled;  // nullptr: the kind needs no switch (Path)
  int address_limit;                // characters of the target and its address line
  std::string_view marker;          // line above the forwarded message; empty for none
  std::string_view log_marker;      // the log record's kind line
  RefusalScope refusal;
};

inline constexpr KindRow kKinds[kKindCount] = {
    {&ComplaintTargets::PathTarget, nullptr, util::kMaxTextLength, "",
     "       reporting spam:", RefusalScope::kCopy},
    {&ComplaintTargets::SenderTarget, &ComplaintTargets::SenderTargetEnabled, util::kMaxTextLength,
     "/s", "/s     reporting spam:", RefusalScope::kCopy},
    {&ComplaintTargets::PostingHostTarget, &ComplaintTargets::PostingHostTargetEnabled,
     util::kMaxTextLength, "/n", "/n     reporting spam:", RefusalScope::kRun},
    {&ComplaintTargets::MessageIdTarget, &ComplaintTargets::MessageIdTargetEnabled,
     kMessageIdTargetLength, "/m", "/m     reporting spam:", RefusalScope::kCopy},
    {&ComplaintTargets::OriginTarget, &ComplaintTargets::OriginTargetEnabled, util::kMaxTextLength,
     "/r", "/r     reporting spam:", RefusalScope::kCopy},
};

// The kinds after Path that the headers name and the review can add, in the
// order their complaints are made; the Origin kind follows them.
inline constexpr ComplaintKind kExtraKinds[] = {kSenderKind, kPostingHostKind, kMessageIdKind};

// The run-wide half of each kind's switch; a kind of RefusalScope::kRun is
// off once one of its sites was refused.
struct KindSwitches {
  bool On[kKindCount] = {true, true, true, true, true};
};

inline util::ShortText& TargetOf(ComplaintTargets& targets, ComplaintKind kind) {
  return targets.*kKinds[kind].target;
}
inline const util::ShortText& TargetOf(const ComplaintTargets& targets, ComplaintKind kind) {
  return targets.*kKinds[kind].target;
}

// Whether the kind's complaint is still to be made for this copy.
inline bool KindWanted(const ComplaintTargets& targets, const KindSwitches& switches,
                       ComplaintKind kind) {
  const KindRow& row = kKinds[kind];
  return (row.enabled == nullptr || targets.*row.enabled) && switches.On[kind];
}

// The review's view of an extra kind: taken when it holds an address to ask
// about; a kind switched off for the run counts as free whatever its target says.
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

}  // namespace analysis
