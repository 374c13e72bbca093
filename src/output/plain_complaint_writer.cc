#include "output/plain_complaint_writer.h"

#include <string>

namespace output {

void PlainComplaintWriter::Start(const ComplaintRecord& complaint) {
  // Made without value-initialisation, which would clear the whole buffer.
  util::TextWriter& file = *files_.emplace_back(new util::TextWriter);
  util::CreateTextFile(file, complaint.path);
  if (!settings_.Mail.ForwardWholeCopy) {
    WriteComplaintHead(file, complaint, settings_, headers_);
    return;
  }
  // A header block is never held in memory: it is read again for each.
  open_copy_(header_reader_);
  WriteComplaintHead(file, complaint, settings_, headers_, &header_reader_);
  util::CloseTextFile(header_reader_);
}

// The body lines go to every complaint made for the copy, cut to 255 as they
// are read, or whole with "Forward whole copy".
void PlainComplaintWriter::ForwardBody(util::TextReader& copy) {
  auto forward = [&](const auto& line) {
    for (const std::unique_ptr<util::TextWriter>& file : files_)
      WriteComplaintBodyLine(*file, line);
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
  for (const std::unique_ptr<util::TextWriter>& file : files_) {
    FinishComplaintFile(*file, settings_.UseMail);
  }
}

}  // namespace output
