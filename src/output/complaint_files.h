// The complaint message files: one per accepted address of a spam copy.
#pragma once

#include "analysis/header_set.h"
#include "util/short_text.h"

namespace output {

// ComplaintLetter: the name of the next complaint file ("A" ... "Z", "AA" ...).
extern util::ShortText g_complaint_letter;

// ComplaintWritten: per kind, whether the current copy's file was made.
extern bool g_complaint_written[analysis::kKindCount];

// The name after `letter`: "A" to "Z", then "AA", "AB" ... "ZZ", "AAA" ...
util::ShortText NextComplaintLetter(const util::ShortText& letter);

// Puts "mail " or "To: " in front of the kind's target.
void MakeAddressLine(analysis::ComplaintKind kind);
// Creates OutputDir + ComplaintLetter and moves the letter on.
void OpenComplaintFile(analysis::ComplaintKind kind);
void WriteComplaintHead(analysis::ComplaintKind kind);
void WriteComplaintBodyLine(analysis::ComplaintKind kind, const util::ShortText& line);
// Writes the trailer and closes the file.
void FinishComplaintFile(analysis::ComplaintKind kind);

}  // namespace output
