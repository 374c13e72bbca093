// The plain complaint form: the address line, the message, the forwarded
// header lines (the kept ones, or with "Forward whole copy" every one as it
// came) and the body between the begin and end lines.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "output/complaint_files.h"
#include "output/complaint_writer.h"
#include "settings/settings.h"
#include "util/text_file_writer.h"

namespace output {

class PlainComplaintWriter : public ComplaintWriter {
 public:
  // `open_copy` opens the copy afresh at its start, for "Forward whole copy".
  PlainComplaintWriter(const settings::Settings& settings, const analysis::HeaderSet& headers,
                       std::function<void(util::TextReader&)> open_copy,
                       util::TextReader& header_reader)
      : settings_(settings),
        headers_(headers),
        open_copy_(std::move(open_copy)),
        header_reader_(header_reader) {}

  void Start(const ComplaintRecord& complaint) override;
  void ForwardBody(util::TextReader& copy) override;
  void Finish() override;

 private:
  const settings::Settings& settings_;
  const analysis::HeaderSet& headers_;
  std::function<void(util::TextReader&)> open_copy_;
  util::TextReader& header_reader_;
  std::vector<std::unique_ptr<util::TextWriter>> files_;  // one a started complaint
};

}  // namespace output
