// Reads the header block of a spam copy into g_headers and derives the
// candidate sites of g_targets.
#pragma once

#include "util/short_text.h"
#include "util/text_file_reader.h"

namespace analysis {

// Reads from the copy's first line to the first empty line after it (or the
// end); the reader is left at the first body line.
void ScanHeaders(util::TextReader& copy);

// Files one header line into its slot and runs its derivation.
void ExamineHeaderLine(const util::ShortText& line);

// The keyword of a slot ("From: ", ...); the posting-host slot gives the
// upper-case spelling.
std::string_view SlotKeyword(int slot);

}  // namespace analysis
