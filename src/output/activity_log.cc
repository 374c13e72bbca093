#include "output/activity_log.h"

#include <string>
#include <string_view>

#include "app/run_state.h"
#include "output/complaint_files.h"
#include "settings/settings.h"
#include "util/calendar.h"
#include "util/file_helpers.h"
#include "util/text_file_writer.h"

namespace output {
namespace {

using analysis::ComplaintKind;
using analysis::g_headers;
using analysis::g_targets;
using settings::g_settings;

util::TextWriter g_activity_log;  // ActivityLog
bool g_log_open = false;

constexpr std::string_view kTenBlanks = "          ";
constexpr std::string_view kBadAddress = "   Bad address.";
constexpr std::string_view kMarkerLines[analysis::kKindCount] = {
    "       reporting spam:",
    "/s     reporting spam:",
    "/n     reporting spam:",
    "/m     reporting spam:",
};

void WriteSlotLine(analysis::Slot slot) {
  util::WriteText(g_activity_log, kTenBlanks);
  util::WriteUntrustedLine(g_activity_log, g_headers[slot].Line);
}

// A record also shows the Sender and NNTP-Posting-Host header lines when
// their targets read the same as its own at this moment; a Sender record
// always shows the Sender line.
void WriteKindLines(ComplaintKind kind) {
  const util::ShortText& target = analysis::TargetOf(kind);
  if (kind == analysis::kSenderKind || target == g_targets.SenderTarget) {
    WriteSlotLine(analysis::kSender);
  }
  if (kind != analysis::kPostingHostKind && target == g_targets.PostingHostTarget) {
    WriteSlotLine(analysis::kPostingHost);
  }
}

}  // namespace

void OpenActivityLog() {
  if (!g_settings.LogEnabled) return;
  std::string_view name = g_settings.LogFileName.view();
  // A read-only log does not count as existing, so creating it is refused.
  // Creating never empties a log that exists but cannot be read (write-only):
  // its old records stay.
  if (util::FileExists(name)) {
    util::AppendTextFile(g_activity_log, name);
  } else {
    util::CreateTextFileKeeping(g_activity_log, name);
  }
  g_log_open = true;
}

void WriteLogRecord(ComplaintKind kind) {
  if (!g_settings.LogEnabled || !g_log_open) return;
  util::TextWriter& log = g_activity_log;
  util::WriteTextLine(log, "");
  util::WriteTextLine(log, util::DateStamp(app::g_start_day));
  util::WriteUntrustedLine(log, analysis::TargetOf(kind));
  if (!g_complaint_written[kind]) util::WriteTextLine(log, kBadAddress);
  util::WriteTextLine(log, kMarkerLines[kind]);
  WriteSlotLine(analysis::kFrom);
  WriteSlotLine(analysis::kSubject);
  WriteSlotLine(analysis::kDate);
  WriteSlotLine(analysis::kMessageId);
  WriteKindLines(kind);
  // One write per record: with another run appending to the same log, the
  // records stay whole.
  util::FlushTextFile(log);
}

void CloseActivityLog() {
  if (!g_settings.LogEnabled || !g_log_open) return;
  util::CloseTextFile(g_activity_log);
  g_log_open = false;
}

}  // namespace output
