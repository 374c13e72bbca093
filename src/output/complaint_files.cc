#include "output/complaint_files.h"

#include <string>

#include "analysis/header_set.h"
#include "settings/settings.h"
#include "util/text_file_writer.h"

namespace output {

util::ShortText g_complaint_letter("A");
bool g_complaint_written[analysis::kKindCount] = {};

namespace {

using analysis::ComplaintKind;
using analysis::g_headers;
using settings::g_settings;

util::TextWriter g_files[analysis::kKindCount];
std::string g_path;

constexpr std::string_view kKindMarkers[analysis::kKindCount] = {"", "/s", "/n", "/m"};
constexpr std::string_view kBeginLine = "============Begin Forwarded Message==============";
constexpr std::string_view kEndLine = "============End Forwarded Message==============";

// The order in which kept header lines are forwarded.
constexpr analysis::Slot kForwardedHeaderOrder[] = {
    analysis::kFrom,
    analysis::kPath,
    analysis::kNewsgroups,
    analysis::kSender,
    analysis::kSubject,
    analysis::kDate,
    analysis::kOrganization,
    analysis::kLines,
    analysis::kMessageId,
    analysis::kReplyTo,
    analysis::kPostingHost,
    analysis::kMimeVersion,
    analysis::kContentType,
    analysis::kXNewsreader,
    analysis::kXref,
    analysis::kXNetcomDate,
    analysis::kXGnnNewsserverPostingDate,
    analysis::kXMailer,
    analysis::kContentTransferEncoding,
};

}  // namespace

util::ShortText NextComplaintLetter(const util::ShortText& letter) {
  util::ShortText next = letter;
  for (int i = next.size() - 1; i >= 0; --i) {
    if (next.bytes[i] < 'Z') {
      ++next.bytes[i];
      return next;
    }
    next.bytes[i] = 'A';
  }
  return util::ShortText("A") + next;
}

void MakeAddressLine(ComplaintKind kind) {
  util::ShortText& target = analysis::TargetOf(kind);
  util::ShortText line(g_settings.UseMail ? "mail " : "To: ");
  line += target;
  target.Set(line.view(), analysis::TargetLength(kind));
}

void OpenComplaintFile(ComplaintKind kind) {
  g_path.assign(g_settings.OutputDir.view());
  g_path += g_complaint_letter.view();
  g_complaint_letter = NextComplaintLetter(g_complaint_letter);
  util::CreateTextFile(g_files[kind], g_path);
  g_complaint_written[kind] = true;
}

void WriteComplaintHead(ComplaintKind kind) {
  util::TextWriter& file = g_files[kind];
  util::WriteTextLine(file, analysis::TargetOf(kind));
  util::WriteTextLine(file, g_settings.MessageSubject);
  util::WriteTextLine(file, "");
  for (int i = 0; i < g_settings.MessageLineCount; ++i) {
    util::WriteTextLine(file, g_settings.MessageLines[i]);
  }
  util::WriteTextLine(file, "");
  util::WriteTextLine(file, g_settings.Signature1);
  util::WriteTextLine(file, g_settings.Signature2);
  util::WriteTextLine(file, "");
  if (kind != analysis::kPathKind) util::WriteTextLine(file, kKindMarkers[kind]);
  util::WriteTextLine(file, kBeginLine);
  util::WriteTextLine(file, "");
  for (analysis::Slot slot : kForwardedHeaderOrder) {
    if (g_headers[slot].Present) util::WriteTextLine(file, g_headers[slot].Line);
  }
  util::WriteTextLine(file, "");
  if (kind != analysis::kPathKind) util::WriteTextLine(file, "");
}

void WriteComplaintBodyLine(ComplaintKind kind, const util::ShortText& line) {
  util::WriteTextLine(g_files[kind], line);
}

void FinishComplaintFile(ComplaintKind kind) {
  util::TextWriter& file = g_files[kind];
  util::WriteTextLine(file, "");
  util::WriteTextLine(file, kEndLine);
  util::WriteTextLine(file, "");
  if (g_settings.UseMail) util::WriteTextLine(file, ".");
  util::CloseTextFile(file);
}

}  // namespace output
