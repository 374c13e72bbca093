// The complaint message files: one per accepted address of a spam copy.
#pragma once

#include <string>
#include <string_view>

#include "analysis/complaint_kinds.h"
#include "analysis/header_set.h"
#include "settings/settings.h"
#include "util/short_text.h"
#include "util/text_file_reader.h"
#include "util/text_file_writer.h"

namespace output {

// The complaint files of one spam copy.
struct ComplaintFiles {
  util::TextWriter files[analysis::kComplaintSlots];
  bool written[analysis::kComplaintSlots] = {};  // the slot's file was made for this copy
};

// The name after `name`: "A" to "Z", then "AA", "AB" ... "ZZ", "AAA" ...
util::ShortText NextComplaintName(const util::ShortText& name);

// What an address line puts in front of the address: "mail " or "To: ".
std::string_view AddressLinePrefix(bool use_mail);

// Puts "mail " or "To: " in front of the slot's target.
void MakeAddressLine(analysis::ComplaintTargets& targets, analysis::ComplaintSlot slot,
                     bool use_mail);
// Creates the slot's complaint file at `path`.
void OpenComplaintFile(ComplaintFiles& files, analysis::ComplaintSlot slot,
                       const std::string& path);
// The head up to the forwarded header lines: the kept lines of `headers`, or
// with `whole_headers` (the copy opened afresh at its start) every header
// line as it came, read whole; a header block is never held in memory.
void WriteComplaintHead(ComplaintFiles& files, analysis::ComplaintSlot slot,
                        const settings::Settings& settings, const analysis::HeaderSet& headers,
                        const analysis::ComplaintTargets& targets,
                        util::TextReader* whole_headers = nullptr);
void WriteComplaintBodyLine(ComplaintFiles& files, analysis::ComplaintSlot slot,
                            std::string_view line);
inline void WriteComplaintBodyLine(ComplaintFiles& files, analysis::ComplaintSlot slot,
                                   const util::ShortText& line) {
  WriteComplaintBodyLine(files, slot, line.view());
}
// Writes the trailer and closes the file.
void FinishComplaintFile(ComplaintFiles& files, analysis::ComplaintSlot slot, bool use_mail);

}  // namespace output
