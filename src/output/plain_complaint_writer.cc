#include "output/plain_complaint_writer.h"

#include <string>

namespace output {

using analysis::ComplaintKind;

void PlainComplaintWriter::Start(ComplaintKind kind, const std::string& path) {
  OpenComplaintFile(files_, kind, path);
  if (!settings_.Mail.ForwardWholeCopy) {
    WriteComplaintHead(files_, kind, settings_, headers_, targets_);
    return;
  }
  // A header block is never held in memory: it is read again for each.
  open_copy_(header_reader_);
  WriteComplaintHead(files_, kind, settings_, headers_, targets_, &header_reader_);
  util::CloseTextFile(header_reader_);
}

// The body lines go to every complaint made for the copy, cut to 255 as they
// are read, or whole with "Forward whole copy".
void PlainComplaintWriter::ForwardBody(util::TextReader& copy) {
  auto forward = [this](const auto& line) {
    for (int kind = 0; kind < analysis::kKindCount; ++kind) {
      if (files_.written[kind]) {
        WriteComplaintBodyLine(files_, static_cast<ComplaintKind>(kind), line);
      }
    }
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
  for (int kind = 0; kind < analysis::kKindCount; ++kind) {
    if (files_.written[kind]) {
      FinishComplaintFile(files_, static_cast<ComplaintKind>(kind), settings_.UseMail);
    }
  }
}

}  // namespace output
