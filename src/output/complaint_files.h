// The complaint message files: one per accepted address of a spam copy.
#pragma once

#include <string>
#include <string_view>

#include "analysis/complaint_kinds.h"
#include "analysis/header_set.h"
#include "output/complaint_record.h"
#include "settings/settings.h"
#include "util/short_text.h"
#include "util/text_file_reader.h"
#include "util/text_file_writer.h"

namespace output {

// The name after `name`: "A" to "Z", then "AA", "AB" ... "ZZ", "AAA" ...
util::ShortText NextComplaintName(const util::ShortText& name);

// The head up to the forwarded header lines: the kept lines of `headers`, or
// with `whole_headers` (the copy opened afresh at its start) every header
// line as it came, read whole; a header block is never held in memory.
void WriteComplaintHead(util::TextWriter& file, const ComplaintRecord& complaint,
                        const settings::Settings& settings, const analysis::HeaderSet& headers,
                        util::TextReader* whole_headers = nullptr);
void WriteComplaintBodyLine(util::TextWriter& file, std::string_view line);
inline void WriteComplaintBodyLine(util::TextWriter& file, const util::ShortText& line) {
  WriteComplaintBodyLine(file, line.view());
}
// Writes the trailer and closes the file.
void FinishComplaintFile(util::TextWriter& file, bool use_mail);

}  // namespace output
