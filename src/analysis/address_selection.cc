#include "analysis/address_selection.h"

#include "analysis/excluded_names.h"
#include "settings/settings.h"

namespace analysis {

using util::ShortText;

void StripNewsPrefix() {
  if (util::StartsWith(g_targets.PathTarget, "news.")) {
    g_targets.PathTarget = util::Copy(g_targets.PathTarget, 6, util::kMaxTextLength);
  }
}

void DropDuplicateTargets() {
  ComplaintTargets& t = g_targets;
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

bool SettlePathTarget() {
  StripNewsPrefix();
  if (g_targets.PathTarget.empty()) return false;
  DropDuplicateTargets();
  if (!IsHostName(g_targets.PathTarget) || !IsAcceptableSite(g_targets.PathTarget)) return false;
  CompleteAddress(g_targets.PathTarget, util::kMaxTextLength);
  return true;
}

bool SettleExtraTarget(ComplaintKind kind, bool derived) {
  ShortText& target = TargetOf(kind);
  // A derived target is screened right after the Path target of the same
  // copy, with no review in between: the list examined for that one is still
  // current, and examining BADNAME again would cost a file-system call per
  // target.
  bool accepted = (!derived || IsHostName(target)) && IsAcceptableSite(target, !derived);
  if (!accepted) {
    switch (kind) {
      case kSenderKind:
        g_targets.SenderTargetEnabled = false;
        break;
      case kPostingHostKind:
        // Run-wide: no posting-host complaint for the rest of the run.
        settings::g_settings.UsePostingHost = false;
        break;
      case kMessageIdKind:
        g_targets.MessageIdTargetEnabled = false;
        break;
      default:
        break;
    }
    return false;
  }
  CompleteAddress(target, TargetLength(kind));
  return true;
}

}  // namespace analysis
