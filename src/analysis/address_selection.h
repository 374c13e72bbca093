// Turns the candidate sites of a copy into complaint addresses.
#pragma once

#include "analysis/complaint_kinds.h"
#include "analysis/excluded_names.h"
#include "analysis/header_set.h"
#include "util/short_text.h"

namespace analysis {

// Drops a leading "news." from PathTarget, once.
void StripNewsPrefix(ComplaintTargets& targets);

// Switches off a later target that names the same site as an earlier one
// (priority Path, MessageId, Sender, PostingHost); texts are compared whatever
// the flags say.
void DropDuplicateTargets(ComplaintTargets& targets);

// Puts "postmaster@" in front of a text without "@", cut to `max`.
void CompleteAddress(util::ShortText& text, int max);

// Strips, de-duplicates, screens and completes PathTarget. False when the copy
// gets no complaint at all.
bool AcceptPathTarget(ComplaintTargets& targets, ExcludedNames& excluded);

// Screens the target of an extra kind at its turn and completes it; a refusal
// switches the kind off for the copy or, by its RefusalScope, for the run.
// `derived` targets came from the headers and must also be plain host names.
bool AcceptExtraTarget(ComplaintTargets& targets, KindSwitches& switches, ComplaintKind kind,
                       bool derived, ExcludedNames& excluded);

}  // namespace analysis
