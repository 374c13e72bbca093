#include "app/feedback_report.h"

#include <string>

#include "analysis/ip_address.h"
#include "output/arf_report.h"
#include "platform/clock.h"
#include "util/file_helpers.h"

namespace app {
namespace {

using analysis::ComplaintKind;

constexpr std::string_view kVersion = "0.20";

std::string_view Without(std::string_view text, std::string_view prefix) {
  return text.starts_with(prefix) ? text.substr(prefix.size()) : text;
}

std::string_view Trimmed(std::string_view text) {
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

// The date a Received field ends with, after its last ";".
std::string_view ArrivalDate(std::string_view received) {
  size_t semicolon = received.rfind(';');
  return semicolon == std::string_view::npos ? std::string_view()
                                             : Trimmed(received.substr(semicolon + 1));
}

// The header a kind's site was taken from, for the reason line.
constexpr std::string_view kSiteSources[analysis::kKindCount] = {
    "Path", "Sender", "NNTP-Posting-Host", "Message-ID", "Received"};

std::string Reason(const CopyState& copy, ComplaintKind kind, std::string_view site) {
  if (kind == analysis::kOriginKind) {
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
  bool from_message_id = kind == analysis::kPathKind && copy.targets.PathFromMessageId;
  reason += from_message_id ? kSiteSources[analysis::kMessageIdKind] : kSiteSources[kind];
  return reason + " header.";
}

}  // namespace

void WriteFeedbackReport(RunContext& run, const CopyState& copy, ComplaintKind kind,
                         std::string_view path) {
  const settings::Settings& s = run.settings;
  const settings::MailSettings& mail = s.Mail;
  output::ArfInput in;
  in.reporter = mail.Reporter;
  in.complaint_address = Without(analysis::TargetOf(copy.targets, kind).view(), "To: ");
  in.subject = Without(s.MessageSubject.view(), "Subject: ");
  for (int i = 0; i < s.MessageLineCount; ++i)
    in.message_lines.emplace_back(s.MessageLines[i].view());
  in.signature1 = s.Signature1.view();
  in.signature2 = s.Signature2.view();
  const analysis::MailEvidence& evidence = copy.evidence;
  std::string_view site = analysis::TargetOf(copy.sites, kind).view();
  if (kind == analysis::kOriginKind) site = evidence.walk.origin.reverse_name.view();
  in.reason = Reason(copy, kind, site);
  if (evidence.walk.done) {
    in.source_ip = analysis::FormatIpAddress(evidence.walk.origin.address).view();
  }
  in.reported_domain = site;
  in.original_mail_from = evidence.return_path.view();
  in.arrival_date = ArrivalDate(evidence.top_received);
  in.redact = mail.Redact;
  in.size_limit = mail.ReportSizeLimit;
  in.copy_path = copy.source.path;
  in.copy_begin = copy.source.begin;
  in.copy_end = copy.source.end;
  const platform::ClockReading now = platform::ReadClock();
  in.date = now;
  // Unique across runs and reports: the time, the file name and a random part.
  in.unique_token = std::to_string(now.year * 10000 + now.month * 100 + now.day);
  in.unique_token += '.';
  in.unique_token += util::HexLong(util::ClockNumber()).view();
  in.unique_token += '.';
  in.unique_token += path.substr(path.rfind('/') + 1);
  in.unique_token += '.';
  in.unique_token += util::RandomName(run.random_names).view();
  in.version = kVersion;
  output::WriteArfReport(run.arf_session, in, path);
}

}  // namespace app
