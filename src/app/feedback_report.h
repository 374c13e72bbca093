// "Report format: ARF": a copy's complaints written as feedback reports
// (RFC 5965) instead of the plain form.
#pragma once

#include "app/run_context.h"
#include "app/spam_copy.h"
#include "output/complaint_writer.h"

namespace app {

// The copy's complaints as feedback reports: each written, when the copy is
// finished, under the name its complaint took, all from one reading of the
// copy; the copy's targets hold the address lines as the plain form has them.
class ArfComplaintWriter : public output::ComplaintWriter {
 public:
  ArfComplaintWriter(RunContext& run, CopyState& copy) : run_(run), copy_(copy) {}
  void Start(analysis::ComplaintSlot slot, const std::string& path) override;
  void ForwardBody(util::TextReader&) override {}  // a report reads the copy itself
  void Finish() override;

 private:
  RunContext& run_;
  CopyState& copy_;
};

}  // namespace app
