// The plain complaint form: the address line, the message, the forwarded
// header lines (the kept ones, or with "Forward whole copy" every one as it
// came) and the body between the begin and end lines.
#pragma once

#include <functional>

#include "output/complaint_files.h"
#include "output/complaint_writer.h"
#include "settings/settings.h"

namespace output {

class PlainComplaintWriter : public ComplaintWriter {
 public:
  // `open_copy` opens the copy afresh at its start, for "Forward whole copy".
  PlainComplaintWriter(ComplaintFiles& files, const settings::Settings& settings,
                       const analysis::HeaderSet& headers,
                       const analysis::ComplaintTargets& targets,
                       std::function<void(util::TextReader&)> open_copy,
                       util::TextReader& header_reader)
      : files_(files),
        settings_(settings),
        headers_(headers),
        targets_(targets),
        open_copy_(std::move(open_copy)),
        header_reader_(header_reader) {}

  void Start(analysis::ComplaintSlot slot, const std::string& path) override;
  void ForwardBody(util::TextReader& copy) override;
  void Finish() override;

 private:
  ComplaintFiles& files_;
  const settings::Settings& settings_;
  const analysis::HeaderSet& headers_;
  const analysis::ComplaintTargets& targets_;
  std::function<void(util::TextReader&)> open_copy_;
  util::TextReader& header_reader_;
};

}  // namespace output
