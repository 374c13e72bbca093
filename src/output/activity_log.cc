#include "output/activity_log.h"

#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "util/calendar.h"
#include "util/file_helpers.h"
#include "util/text_file_writer.h"

namespace output {
namespace {

using analysis::ComplaintKind;
using analysis::ComplaintTargets;
using analysis::HeaderSet;

constexpr std::string_view kTenBlanks = "          ";
constexpr std::string_view kBadAddress = "   Bad address.";
// Eleven lines at most, none over 265 bytes with its line end.
constexpr size_t kLongestRecord = 11 * 267;

void WriteSlotLine(util::TextWriter& log, const HeaderSet& headers, analysis::Slot slot) {
  util::WriteText(log, kTenBlanks);
  util::WriteUntrustedLine(log, headers[slot].Line);
}

// A record also shows the Sender and NNTP-Posting-Host header lines when
// their targets read the same as its own at this moment; a Sender record
// always shows the Sender line.
void WriteKindLines(util::TextWriter& log, ComplaintKind kind, const HeaderSet& headers,
                    const ComplaintTargets& targets) {
  const analysis::Target& target = analysis::TargetOf(targets, kind);
  if (kind == analysis::kSenderKind || analysis::ReadAlike(target, targets.SenderTarget)) {
    WriteSlotLine(log, headers, analysis::kSender);
  }
  if (kind != analysis::kPostingHostKind &&
      analysis::ReadAlike(target, targets.PostingHostTarget)) {
    WriteSlotLine(log, headers, analysis::kPostingHost);
  }
}

// A record up to its kind's own lines. A site without any contact was not
// refused: its target line says so itself.
void WriteRecordStart(util::TextWriter& log, int32_t start_day, ComplaintKind kind,
                      const analysis::Target& target, const HeaderSet& headers, bool made,
                      bool no_contact) {
  // Whole records per write: with another run appending to the same log,
  // no record is split.
  if (log.used + kLongestRecord > util::kWriterBufferSize) util::FlushSettledText(log);
  util::WriteTextLine(log, "");
  util::WriteTextLine(log, util::DateStamp(start_day));
  util::WriteUntrustedLine(log, analysis::Reads(target));
  if (!made && !no_contact) util::WriteTextLine(log, kBadAddress);
  util::WriteTextLine(log, analysis::kKinds[kind].log_marker);
  WriteSlotLine(log, headers, analysis::kFrom);
  WriteSlotLine(log, headers, analysis::kSubject);
  WriteSlotLine(log, headers, analysis::kDate);
  WriteSlotLine(log, headers, analysis::kMessageId);
}

}  // namespace

void OpenActivityLog(ActivityLog& log, const settings::Settings& settings) {
  if (!settings.LogEnabled) return;
  std::string_view name = settings.LogFileName.view();
  // A read-only log does not count as existing, so creating it is refused.
  // Creating never empties a log that exists but cannot be read (write-only):
  // its old records stay.
  if (platform::CanOpenForUpdate(name)) {
    util::AppendTextFile(log.writer, name);
  } else {
    util::CreateTextFileKeeping(log.writer, name);
  }
  log.writer.holding = true;
  log.open = true;
}

void WriteLogRecord(ActivityLog& activity_log, int32_t start_day, ComplaintKind kind,
                    const HeaderSet& headers, const ComplaintTargets& targets, bool made) {
  if (!activity_log.open) return;
  const bool no_contact =
      analysis::TargetOf(targets, kind).stage == analysis::TargetStage::kNoContact;
  WriteRecordStart(activity_log.writer, start_day, kind, analysis::TargetOf(targets, kind), headers,
                   made, no_contact);
  WriteKindLines(activity_log.writer, kind, headers, targets);
}

void WriteSiteLogRecord(ActivityLog& activity_log, int32_t start_day,
                        const ComplaintRecord& complaint, const HeaderSet& headers) {
  if (!activity_log.open) return;
  util::TextWriter& log = activity_log.writer;
  const analysis::TargetStage stage = complaint.target.stage;
  WriteRecordStart(
      log, start_day, complaint.kind, complaint.target, headers,
      stage == analysis::TargetStage::kAddressLine,
      stage == analysis::TargetStage::kNoContact || stage == analysis::TargetStage::kNotReported);
  util::ShortText line("Site: ");
  line += complaint.site;
  line += " ";
  line += complaint.url;
  util::WriteText(log, kTenBlanks);
  util::WriteUntrustedLine(log, line);
}

void SettleLogRecords(ActivityLog& log) {
  if (log.open) log.writer.settled = log.writer.used;
}

void SyncActivityLog(ActivityLog& log) {
  if (log.open) util::SyncSettledText(log.writer);
}

void CloseActivityLog(ActivityLog& log) {
  if (!log.open) return;
  util::CloseTextFile(log.writer);
  log.open = false;
}

}  // namespace output
