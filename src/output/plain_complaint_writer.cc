#include "output/plain_complaint_writer.h"

#include <string>

namespace output {

using analysis::ComplaintSlot;

void PlainComplaintWriter::Start(ComplaintSlot slot, const std::string& path) {
  OpenComplaintFile(files_, slot, path);
  if (!settings_.Mail.ForwardWholeCopy) {
    WriteComplaintHead(files_, slot, settings_, headers_, targets_);
    return;
  }
  // A header block is never held in memory: it is read again for each.
  open_copy_(header_reader_);
  WriteComplaintHead(files_, slot, settings_, headers_, targets_, &header_reader_);
  util::CloseTextFile(header_reader_);
}

// The body lines go to every complaint made for the copy, cut to 255 as they
// are read, or whole with "Forward whole copy".
void PlainComplaintWriter::ForwardBody(util::TextReader& copy) {
  ComplaintSlot started[analysis::kComplaintSlots];
  int count = 0;
  for (ComplaintSlot slot = 0; slot < analysis::kComplaintSlots; ++slot) {
    if (files_.written[slot]) started[count++] = slot;
  }
  auto forward = [&](const auto& line) {
    for (int i = 0; i < count; ++i) WriteComplaintBodyLine(files_, started[i], line);
  };
  if (settings_.Mail.ForwardWholeCopy) {
    std::string line;
    while (util::ReadWholeLine(copy, line)) forward(line);
    return;
  }
  util::ShortText line;
  while (!util::AtEnd(copy)) {
    util::ReadTextLine(copy, line);
    forward(line);
  }
}

void PlainComplaintWriter::Finish() {
  for (ComplaintSlot slot = 0; slot < analysis::kComplaintSlots; ++slot) {
    if (files_.written[slot]) FinishComplaintFile(files_, slot, settings_.UseMail);
  }
}

}  // namespace output
