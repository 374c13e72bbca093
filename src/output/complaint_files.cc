/*
 * Writes a complaint as a text file in three stages on one open writer: the head, with address,
 * message and forwarded headers, then the body lines one by one, then the trailer, which also
 * closes the file. The begin line is written by the first stage and the end line by the last, so
 * the stages must run in that order and nothing may be written after the last. NextComplaintName
 * stands apart and only counts names upwards.
 */
#include "output/complaint_files.h"

#include <string>

#include "analysis/header_set.h"
#include "output/mail_line.h"
#include "util/header_lines.h"
#include "util/text_file_writer.h"

namespace output {

namespace {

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

// A line longer than SMTP carries is written in pieces of the longest size,
// each a line of its own, or every mail path, the user's own mailer
// included, would refuse the file.
void WriteMailLine(util::TextWriter& file, std::string_view line) {
  // A line of 2000 bytes gives pieces of 998, 998 and 4; one of exactly 998 stays whole, so no
  // empty piece follows it.
  while (line.size() > kLongestMailLine) {
    util::WriteTextLine(file, line.substr(0, kLongestMailLine));
    line.remove_prefix(kLongestMailLine);
  }
  util::WriteTextLine(file, line);
}

}  // namespace

util::ShortText NextComplaintName(const util::ShortText& name) {
  util::ShortText next = name;
  // Counts like an odometer from the right: "AZ" wraps its Z to A and carries, giving "BA". When
  // every letter wraps, as in "ZZ", the loop runs out and a further A in front gives "AAA"; an
  // empty name gives "A".
  for (int i = next.size() - 1; i >= 0; --i) {
    if (next.bytes[i] < 'Z') {
      ++next.bytes[i];
      return next;
    }
    next.bytes[i] = 'A';
  }
  return util::ShortText("A") + next;
}

void WriteComplaintHead(util::TextWriter& file, const ComplaintRecord& complaint,
                        const settings::Settings& settings, const analysis::HeaderSet& headers,
                        util::TextReader* whole_headers) {
  util::WriteTextLine(file, analysis::Reads(complaint.target));
  util::WriteTextLine(file, settings.MessageSubject);
  util::WriteTextLine(file, "");
  for (int i = 0; i < settings.MessageLineCount; ++i) {
    util::WriteTextLine(file, settings.MessageLines[i]);
  }
  util::WriteTextLine(file, "");
  util::WriteTextLine(file, settings.Signature1);
  util::WriteTextLine(file, settings.Signature2);
  util::WriteTextLine(file, "");
  std::string_view marker = analysis::kKinds[complaint.kind].marker;
  if (!marker.empty()) util::WriteTextLine(file, marker);
  util::WriteTextLine(file, kBeginLine);
  util::WriteTextLine(file, "");
  if (whole_headers != nullptr) {
    // The lines up to the first empty one after the first line.
    std::string line;
    for (bool first = true; util::ReadWholeLine(*whole_headers, line); first = false) {
      // The empty line is read but not written; the one written after the branch closes the header
      // block in both forms. An empty first line does not end the block.
      if (!first && util::IsEmptyHeaderLine(line)) break;
      WriteMailLine(file, line);
    }
  } else {
    for (analysis::Slot slot : kForwardedHeaderOrder) {
      if (headers[slot].Present) util::WriteTextLine(file, headers[slot].Line);
    }
  }
  util::WriteTextLine(file, "");
  if (!marker.empty()) util::WriteTextLine(file, "");
}

void WriteComplaintBodyLine(util::TextWriter& file, std::string_view line) {
  WriteMailLine(file, line);
}

void FinishComplaintFile(util::TextWriter& file, bool use_mail) {
  util::WriteTextLine(file, "");
  util::WriteTextLine(file, kEndLine);
  util::WriteTextLine(file, "");
  if (use_mail) util::WriteTextLine(file, ".");
  util::CloseTextFile(file);
}

}  // namespace output
