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

// As ScanHeaders, reading the lines whole (no cut, byte 26 no end), as a
// copy forwarded whole is read; the scanner sees each line cut to 255.
void ScanHeadersWhole(util::TextReader& copy, HeaderSet& headers, ComplaintTargets& targets,
                      MailEvidence* evidence = nullptr);

// ScanHeaders, or with `whole` ("Forward whole copy") ScanHeadersWhole: the
// header block read as the walk reads it, by every pass over a copy.
void ScanCopyHeaders(util::TextReader& copy, HeaderSet& headers, ComplaintTargets& targets,
                     MailEvidence* evidence, bool whole);

// Files one header line into its slot and runs its derivation.
void ExamineHeaderLine(const util::ShortText& line, HeaderSet& headers, ComplaintTargets& targets);

}  // namespace analysis
