/*
 * Turns the complaints gathered for one spam copy into feedback reports. Start only queues each
 * record, so nothing is written until Finish runs. Finish collects what all the reports share,
 * from the settings and from the copy's evidence, adds one ArfReport per queued record and hands
 * them all to WriteArfReports in a single call.
 */
#include "output/arf_complaint_writer.h"

#include <string>

#include "analysis/ip_address.h"
#include "output/arf_values.h"
#include "platform/clock.h"
#include "util/words.h"
#include "version.h"

namespace output {
namespace {

constexpr std::string_view kVersion = TOLVA_VERSION;

std::string_view Without(std::string_view text, std::string_view prefix) {
  return text.starts_with(prefix) ? text.substr(prefix.size()) : text;
}

std::string SiteReason(const ComplaintRecord& site) {
  std::string reason = "This message advertises a site at " + site.site;
  return reason +
         (site.registrar ? ", a name registered through you." : ", which your network hosts.");
}

std::string Reason(const analysis::MailEvidence& evidence, const ComplaintRecord& complaint) {
  if (complaint.kind == analysis::kSiteKind) return SiteReason(complaint);
  if (analysis::kKinds[complaint.kind].source == analysis::SiteSource::kReceivedChain) {
    const analysis::ReceivedHop& origin = evidence.walk.origin;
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
  reason += complaint.site.empty() ? std::string_view("your site") : complaint.site;
  reason += " in its ";
  reason += complaint.site_header;
  return reason + " header.";
}

ArfRunText RunText(const settings::Settings& s) {
  const settings::MailSettings& mail = s.Mail;
  ArfRunText text;
  text.reporter = mail.Reporter;
  text.subject = Without(s.MessageSubject.view(), "Subject: ");
  for (int i = 0; i < s.MessageLineCount; ++i)
    text.message_lines.emplace_back(s.MessageLines[i].view());
  text.signature1 = s.Signature1.view();
  text.signature2 = s.Signature2.view();
  text.version = kVersion;
  text.redact = mail.Redact;
  text.size_limit = mail.ReportSizeLimit;
  return text;
}

}  // namespace

void ArfComplaintWriter::Finish() {
  const ArfRunText text = RunText(settings_);
  const analysis::MailEvidence& evidence = evidence_;
  ArfCopy source;
  source.path = source_.path;
  source.begin = source_.begin;
  source.end = source_.end;
  // Without an origin, `source_ip` keeps its initial value instead of showing an address that was
  // never found.
  if (evidence.walk.origin_found) {
    source.source_ip = analysis::FormatIpAddress(evidence.walk.origin.address).view();
  }
  source.original_mail_from = evidence.return_path.view();
  source.arrival_date = ReceivedDate(evidence.top_received);

  std::vector<ArfReport> reports;
  for (const ComplaintRecord& complaint : started_) {
    const std::string& path = complaint.path;
    ArfReport& report = reports.emplace_back();
    report.path = path;
    report.complaint_address = Without(analysis::Reads(complaint.target).view(), "To: ");
    report.reason = Reason(evidence, complaint);
    report.reported_domain = complaint.site;
    report.reported_uri = complaint.url;
    report.contact_source = complaint.contact_source;
    const platform::ClockReading now = platform::ReadClock();
    report.date = now;
    // Unique across runs and reports: the time, the file name and a random part.
    std::string& token = report.unique_token;
    // Packs the date into one number: year 2024, month 3, day 7 gives 20240307.
    token = std::to_string(now.year * 10000 + now.month * 100 + now.day);
    token += '.';
    token += util::HexLong(util::ClockNumber()).view();
    token += '.';
    // A path without "/" is taken whole: rfind then returns npos, and adding 1 wraps it to 0.
    token += path.substr(path.rfind('/') + 1);
    token += '.';
    token += util::RandomName(random_names_).view();
  }
  WriteArfReports(session_, text, source, reports);
}

}  // namespace output
