// The complaint message files: one per accepted address of a spam copy.
#pragma once

#include "analysis/complaint_kinds.h"
#include "analysis/header_set.h"
#include "settings/settings.h"
#include "util/short_text.h"
#include "util/text_file_writer.h"

namespace output {

// The complaint files of one spam copy.
struct ComplaintFiles {
  util::TextWriter files[analysis::kKindCount];
  bool written[analysis::kKindCount] = {};  // the kind's file was made for this copy
};

// The name after `name`: "A" to "Z", then "AA", "AB" ... "ZZ", "AAA" ...
util::ShortText NextComplaintName(const util::ShortText& name);

// Puts "mail " or "To: " in front of the kind's target.
void MakeAddressLine(analysis::ComplaintTargets& targets, analysis::ComplaintKind kind,
                     bool use_mail);
// Creates OutputDir + `next_name` and moves the name on.
void OpenComplaintFile(ComplaintFiles& files, analysis::ComplaintKind kind,
                       const util::ShortText& output_dir, util::ShortText& next_name);
void WriteComplaintHead(ComplaintFiles& files, analysis::ComplaintKind kind,
                        const settings::Settings& settings, const analysis::HeaderSet& headers,
                        const analysis::ComplaintTargets& targets);
void WriteComplaintBodyLine(ComplaintFiles& files, analysis::ComplaintKind kind,
                            const util::ShortText& line);
// Writes the trailer and closes the file.
void FinishComplaintFile(ComplaintFiles& files, analysis::ComplaintKind kind, bool use_mail);

}  // namespace output
