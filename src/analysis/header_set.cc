/*
 * Defines the shared header set and targets, and maps a complaint kind to its site text and length
 * limit.
 */
#include "analysis/header_set.h"

namespace analysis {

HeaderSet g_headers;
ComplaintTargets g_targets;

// Kinds without a case here share PathTarget.
util::ShortText& TargetOf(ComplaintKind kind) {
  switch (kind) {
    case kSenderKind:
      return g_targets.SenderTarget;
    case kPostingHostKind:
      return g_targets.PostingHostTarget;
    case kMessageIdKind:
      return g_targets.MessageIdTarget;
    default:
      return g_targets.PathTarget;
  }
}

int TargetLength(ComplaintKind kind) {
  return kind == kMessageIdKind ? kMessageIdTargetLength : util::kMaxTextLength;
}

}  // namespace analysis
