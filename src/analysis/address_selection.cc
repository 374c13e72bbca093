#include "analysis/address_selection.h"

namespace analysis {

using util::ShortText;

void StripNewsPrefix(ComplaintTargets& targets) {
  if (util::StartsWith(targets.PathTarget, "news.")) {
    targets.PathTarget = util::Copy(targets.PathTarget, 6, util::kMaxTextLength);
  }
}

void DropDuplicateTargets(ComplaintTargets& t) {
  if (t.PathTarget == t.SenderTarget) t.SenderTargetEnabled = false;
  if (t.PathTarget == t.MessageIdTarget) t.MessageIdTargetEnabled = false;
  if (t.SenderTarget == t.MessageIdTarget) t.SenderTargetEnabled = false;
  if (t.PathTarget == t.PostingHostTarget || t.SenderTarget == t.PostingHostTarget) {
    t.PostingHostTargetEnabled = false;
  }
  if (t.MessageIdTarget == t.PostingHostTarget) t.PostingHostTargetEnabled = false;
}

void CompleteAddress(ShortText& text, int max) {
  if (util::Pos("@", text) != 0) return;
  ShortText completed("postmaster@");
  completed += text;
  text.Set(completed.view(), max);
}

bool AcceptPathTarget(ComplaintTargets& targets, ExcludedNames& excluded) {
  StripNewsPrefix(targets);
  if (targets.PathTarget.empty()) return false;
  DropDuplicateTargets(targets);
  if (!IsHostName(targets.PathTarget) || !IsAcceptableSite(excluded, targets.PathTarget)) {
    return false;
  }
  CompleteAddress(targets.PathTarget, util::kMaxTextLength);
  return true;
}

bool AcceptExtraTarget(ComplaintTargets& targets, KindSwitches& switches, ComplaintKind kind,
                       bool derived, ExcludedNames& excluded) {
  const KindRow& row = kKinds[kind];
  ShortText& target = targets.*row.target;
  // A derived target is screened right after the Path target of the same
  // copy, with no review in between: the list examined for that one is still
  // current, and examining BADNAME again would cost a file-system call per
  // target.
  bool accepted = (!derived || IsHostName(target)) && IsAcceptableSite(excluded, target, !derived);
  if (!accepted) {
    if (row.refusal == RefusalScope::kRun) {
      switches.On[kind] = false;
    } else {
      targets.*row.enabled = false;
    }
    return false;
  }
  CompleteAddress(target, row.address_limit);
  return true;
}

}  // namespace analysis
