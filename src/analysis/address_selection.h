// Settles the candidate sites into complaint addresses.
#pragma once

#include "analysis/header_set.h"
#include "util/short_text.h"

namespace analysis {

// Drops a leading "news." from PathTarget, once.
void StripNewsPrefix();

// Switches off a later target that names the same site as an earlier one
// (priority Path, MessageId, Sender, PostingHost); texts are compared whatever
// the flags say.
void DropDuplicateTargets();

// Puts "postmaster@" in front of a text without "@", cut to `max`.
void CompleteAddress(util::ShortText& text, int max);

// Strips, de-duplicates, screens and completes PathTarget. False when the copy
// gets no complaint at all.
bool SettlePathTarget();

// Screens the target of Sender, PostingHost or MessageId at its turn; a
// refusal clears SenderTargetEnabled, UsePostingHost or MessageIdTargetEnabled.
// `derived` targets came from the headers and must also be plain host names.
bool SettleExtraTarget(ComplaintKind kind, bool derived);

}  // namespace analysis
