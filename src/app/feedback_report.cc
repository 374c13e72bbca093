/*
 * Turns one copy's complaints into feedback reports. Start writes nothing: it notes in the
 * CopyState, under the complaint's slot, the file path and that the slot is in use. Finish then
 * gathers the run's texts and the copy's source once, builds a report for each noted slot in slot
 * order, and hands them all to WriteArfReports together. A slot not started before Finish gets no
 * report.
 */
#include "app/feedback_report.h"

#include <string>
#include <vector>

#include "analysis/ip_address.h"
#include "output/arf_report.h"
#include "output/arf_values.h"
#include "platform/clock.h"
#include "util/file_helpers.h"
#include "util/words.h"
#include "version.h"

namespace app {
namespace {

using analysis::ComplaintKind;

constexpr std::string_view kVersion = TOLVA_VERSION;

// The result is a view into `text`, which must outlive it. "Subject: Spam" without "Subject: "
// gives "Spam"; a text lacking the prefix comes back whole.
std::string_view Without(std::string_view text, std::string_view prefix) {
  return text.starts_with(prefix) ? text.substr(prefix.size()) : text;
}

std::string SiteReason(const SiteReport& site) {
  std::string reason = "This message advertises a site at " + site.domain;
  return reason + (site.registrar ? ", a name registered through you." : ", which your network hosts.");
}

std::string Reason(const CopyState& copy, ComplaintKind kind, std::string_view site) {
  // Kinds taken from the Received chain have no header to name, so the origin's address stands as
  // evidence, with its reverse name in parentheses if it has one.
  if (analysis::kKinds[kind].source == analysis::SiteSource::kReceivedChain) {
    const analysis::ReceivedHop& origin = copy.evidence.walk.origin;
    std::string reason = "This message reached me from ";
    reason += analysis::FormatIpAddress(origin.address).view();
    if (!origin.reverse_name.empty()) {
      reason += " (";
      reason += origin.reverse_name.view();
      reason += ")";
    }
    return reason + ", the first host outside my own mail relays.";
  }
  std::string reason = "This message names ";
  reason += site.empty() ? std::string_view("your site") : site;
  reason += " in its ";
  // A Path target may have been taken from the Message-ID; the sentence must then name that
  // header, not Path.
  bool from_message_id = kind == analysis::kPathKind && copy.targets.PathFromMessageId;
  reason += analysis::kKinds[from_message_id ? analysis::kMessageIdKind : kind].site_header;
  return reason + " header.";
}

}  // namespace

void ArfComplaintWriter::Start(analysis::ComplaintSlot slot, const std::string& path) {
  copy_.report_paths[slot] = path;
  copy_.complaints.written[slot] = true;
}

void ArfComplaintWriter::Finish() {
  RunContext& run = run_;
  const CopyState& copy = copy_;
  const settings::Settings& s = run.settings;
  const settings::MailSettings& mail = s.Mail;
  output::ArfRunText text;
  text.reporter = mail.Reporter;
  // The setting holds a whole header line, but the report takes the value alone.
  text.subject = Without(s.MessageSubject.view(), "Subject: ");
  for (int i = 0; i < s.MessageLineCount; ++i)
    text.message_lines.emplace_back(s.MessageLines[i].view());
  text.signature1 = s.Signature1.view();
  text.signature2 = s.Signature2.view();
  text.version = kVersion;
  text.redact = mail.Redact;
  text.size_limit = mail.ReportSizeLimit;

  const analysis::MailEvidence& evidence = copy.evidence;
  output::ArfCopy source;
  source.path = copy.source.path;
  source.begin = copy.source.begin;
  source.end = copy.source.end;
  // Without a found origin the address is left unset instead of formatting an origin nobody
  // determined.
  if (evidence.walk.origin_found) {
    source.source_ip = analysis::FormatIpAddress(evidence.walk.origin.address).view();
  }
  source.original_mail_from = evidence.return_path.view();
  source.arrival_date = output::ReceivedDate(evidence.top_received);

  std::vector<output::ArfReport> reports;
  for (analysis::ComplaintSlot slot = 0; slot < analysis::kComplaintSlots; ++slot) {
    if (!copy.complaints.written[slot]) continue;
    const ComplaintKind kind = analysis::KindOfSlot(slot);
    const std::string& path = copy.report_paths[slot];
    output::ArfReport& report = reports.emplace_back();
    report.path = path;
    report.complaint_address = Without(analysis::TargetOf(copy.targets, slot).view(), "To: ");
    if (kind == analysis::kSiteKind) {
      // Site slots follow one another from kSiteKind on, so slot kSiteKind + 2 reads
      // site_reports[2].
      const SiteReport& site = copy.site_reports[slot - analysis::kSiteKind];
      report.reason = SiteReason(site);
      report.reported_domain = site.domain;
      report.reported_uri = site.url;
      report.contact_source = site.contact_source;
    } else {
      std::string_view site = analysis::TargetOf(copy.sites, kind).view();
      // The origin's site is its reverse name, not an entry of copy.sites; it may be empty, and
      // reported_domain is then empty too.
      if (kind == analysis::kOriginKind) {
        site = evidence.walk.origin.reverse_name.view();
        report.contact_source = copy.origin_contact_source;
      }
      report.reason = Reason(copy, kind, site);
      report.reported_domain = site;
    }
    const platform::ClockReading now = platform::ReadClock();
    report.date = now;
    // Unique across runs and reports: the time, the file name and a random part.
    std::string& token = report.unique_token;
    // Decimal places keep the parts apart: 7 March 2024 gives 20240000 + 300 + 7 = 20240307.
    token = std::to_string(now.year * 10000 + now.month * 100 + now.day);
    token += '.';
    token += util::HexLong(util::ClockNumber()).view();
    token += '.';
    // For a path without a slash, rfind gives npos, and npos + 1 wraps to 0, so the whole path is
    // taken.
    token += path.substr(path.rfind('/') + 1);
    token += '.';
    token += util::RandomName(run.random_names).view();
  }
  output::WriteArfReports(run.arf_session, text, source, reports);
}

}  // namespace app
