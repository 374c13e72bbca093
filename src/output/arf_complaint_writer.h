// "Report format: ARF": a copy's complaints written as feedback reports
// (RFC 5965) instead of the plain form.
#pragma once

#include <vector>

#include "analysis/mail_evidence.h"
#include "input/mailbox.h"
#include "output/arf_report.h"
#include "output/complaint_writer.h"
#include "settings/settings.h"
#include "util/file_helpers.h"

namespace output {

// The copy's complaints as feedback reports: each written, when the copy is
// finished, under the name its complaint took, all from one reading of the
// copy. `evidence` is read at the finish, when the header block has filled it.
class ArfComplaintWriter : public ComplaintWriter {
 public:
  ArfComplaintWriter(ArfSession& session, const settings::Settings& settings,
                     util::RandomNames& random_names, const input::SpamCopyRef& source,
                     const analysis::MailEvidence& evidence)
      : session_(session),
        settings_(settings),
        random_names_(random_names),
        source_(source),
        evidence_(evidence) {}
  void Start(const ComplaintRecord& complaint) override { started_.push_back(complaint); }
  void ForwardBody(util::TextReader&) override {}  // a report reads the copy itself
  void Finish() override;

 private:
  ArfSession& session_;
  const settings::Settings& settings_;
  util::RandomNames& random_names_;
  const input::SpamCopyRef& source_;
  const analysis::MailEvidence& evidence_;
  std::vector<ComplaintRecord> started_;
};

}  // namespace output
