// Reads the header block of a spam copy into its header set and derives the
// candidate sites of its targets.
#pragma once

#include <string>

#include "analysis/header_set.h"
#include "analysis/mail_evidence.h"
#include "util/short_text.h"
#include "util/text_file_reader.h"

namespace analysis {

// Reads from the copy's first line to the first empty line after it (or the
// end); the reader is left at the first body line.
// With `evidence` each line is also handed to it (the Received chain).
void ScanHeaders(util::TextReader& copy, HeaderSet& headers, ComplaintTargets& targets,
                 MailEvidence* evidence = nullptr);

// As ScanHeaders, with every header line also kept whole in `block`, in its
// order, each followed by a CR (no line holds one): for forwarding the copy
// whole. The scanner sees each line as ScanHeaders would, cut to 255.
void ScanHeadersWhole(util::TextReader& copy, HeaderSet& headers, ComplaintTargets& targets,
                      std::string& block, MailEvidence* evidence = nullptr);

// Files one header line into its slot and runs its derivation.
void ExamineHeaderLine(const util::ShortText& line, HeaderSet& headers, ComplaintTargets& targets);

}  // namespace analysis
