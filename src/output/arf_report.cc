#include "output/arf_report.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "output/arf_copy_reader.h"
#include "output/arf_long_lines.h"
#include "output/arf_values.h"
#include "platform/error.h"
#include "platform/file_system.h"
#include "util/ascii.h"
#include "util/file_helpers.h"
#include "util/header_lines.h"

namespace output {
namespace {

// An unfolded Subject longer than this is cut: the copy is outside input.
constexpr size_t kMaxSubject = 4096;

constexpr size_t kReportBufferSize = 1 << 16;

struct ReportFile {
  int fd = -1;
  int err = 0;  // errno of a failed write
  bool complete = false;
  size_t used = 0;
  char buffer[kReportBufferSize];
};

bool FlushReport(ReportFile& file) {
  if (file.used == 0) return true;
  file.err = platform::WriteAll(file.fd, file.buffer, file.used);
  file.used = 0;
  return file.err == 0;
}

bool PutReport(ReportFile& file, const char* data, size_t size) {
  while (size > 0) {
    if (file.used == sizeof file.buffer && !FlushReport(file)) return false;
    size_t n = std::min(size, sizeof file.buffer - file.used);
    std::memcpy(file.buffer + file.used, data, n);
    file.used += n;
    data += n;
    size -= n;
  }
  return true;
}

bool PutReport(ReportFile& file, const std::string& text) {
  return PutReport(file, text.data(), text.size());
}

constexpr size_t kChunkSize = 1 << 16;

}  // namespace

// Kept from report to report: allocating and clearing these per copy cost
// more than the copy's bytes. The encoded values are kept too: a run's
// reports share their reporter, and mostly their addresses and texts.
struct ArfState {
  CopyReader reader;
  std::vector<std::unique_ptr<ReportFile>> files;
  std::string head;
  char chunk[kChunkSize];
  char converted[2 * kChunkSize];

  bool started = false;
  std::string from_field;
  std::string reporter_domain;
  util::RandomNames boundaries;
  std::unordered_map<std::string, std::string> to_fields;   // addresses GMime encodes
  std::unordered_map<std::string, std::string> text_parts;  // texts that are not ASCII
  platform::ClockReading date_of_field;
  std::string date_field;
};

namespace {

// Finds the first Subject field of a header block fed byte by byte, and
// unfolds it (a line break before a blank is dropped, the blank kept).
struct SubjectScan {
  bool at_line_start = true;
  bool reading_name = false;
  bool in_subject = false;
  bool found = false;
  std::string name;
  std::string value;
};

void ScanSubject(SubjectScan& scan, const char* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    char c = data[i];
    if (scan.at_line_start) {
      scan.at_line_start = false;
      if (!util::StartsContinuation(c)) {
        scan.in_subject = false;
        scan.reading_name = !scan.found;
        scan.name.clear();
      }
    }
    if (c == '\n') {
      if (scan.in_subject && !scan.value.empty() && scan.value.back() == '\r')
        scan.value.pop_back();
      scan.at_line_start = true;
      scan.reading_name = false;
      continue;
    }
    if (scan.reading_name) {
      scan.name += c;
      if (scan.name.size() == 8 || c == ':') {
        scan.reading_name = false;
        scan.in_subject = util::EqualsNoCase(scan.name, "subject:");
        scan.found = scan.in_subject;
      }
    } else if (scan.in_subject && scan.value.size() < kMaxSubject) {
      scan.value += c;
    }
  }
}

std::string Trimmed(std::string_view text) {
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return "";
  size_t last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// A feedback field's value on one line, whatever the caller passed.
std::string FieldValue(std::string_view text) {
  std::string value(text);
  for (char& c : value) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return Trimmed(value);
}

// An address as a URI field holds it: bytes a URI cannot hold
// percent-encoded. A field longer than a mail line is left out rather than
// cut into another address.
std::string UriFieldValue(std::string_view uri) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string value;
  for (char c : uri) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7f || c == '"' || c == '<' || c == '>') {
      value += '%';
      value += kHex[byte >> 4];
      value += kHex[byte & 15];
    } else {
      value += c;
    }
  }
  constexpr size_t kRoom = kLongestMailLine - sizeof("Reported-URI: ") + 1;
  return value.size() <= kRoom ? value : std::string();
}

// Reads the copy's header block once: its Subject and whether redaction
// changes it.
struct HeaderFacts {
  std::string subject;  // decoded to UTF-8 and redacted; empty when there is none
  bool redacted = false;
  bool body_redacted = false;
};

// Leaves the reader set to the header block alone, at its start.
HeaderFacts ReadHeaderFacts(CopyReader& reader, char* chunk) {
  SetHeadersOnly(reader, true);
  SubjectScan scan;
  ptrdiff_t got;
  while ((got = ReadCopy(reader, chunk, kChunkSize)) > 0) {
    ScanSubject(scan, chunk, static_cast<size_t>(got));
  }
  if (got < 0) platform::Fatal(platform::Failure::kRead, reader.err, "reading", reader.path);
  HeaderFacts facts;
  facts.redacted = reader.replaced > 0;
  std::string raw = Trimmed(scan.value);
  int in_subject = 0;
  if (!raw.empty())
    facts.subject = Redacted(reader.redact, Trimmed(DecodeHeaderText(raw)), in_subject);
  facts.redacted = facts.redacted || in_subject > 0;
  return facts;
}

// The text part up to the reason line: the same for every report of the run.
std::string BodyStart(const ArfRunText& run) {
  std::string text = run.subject + "\n\n";
  for (const std::string& line : run.message_lines) text += line + "\n";
  text += "\n" + run.signature1 + "\n" + run.signature2 + "\n\n";
  return text;
}

std::string BodyText(const std::string& start, const ArfReport& report, const RedactList& redact,
                     const HeaderFacts& facts, bool reencoded) {
  // The reason and the contact's source name sites and registries that
  // outside answers chose: the reporter's own addresses stay out of them.
  int count = 0;
  std::string text = start + Redacted(redact, report.reason, count) + "\n";
  if (!report.contact_source.empty()) {
    text += "Contact " + Redacted(redact, report.contact_source, count) + ".\n";
  }
  if (facts.body_redacted) {
    text += "\nMy own addresses in the attached copy were redacted (RFC 6590).\n";
  } else if (facts.redacted) {
    text += "\nMy own addresses in the header of the attached copy were redacted (RFC 6590).\n";
  }
  if (reencoded) {
    text +=
        "\nThe attached copy has lines too long for mail: its parts were re-encoded for "
        "transport\nand its long header fields folded; nothing else was changed.\n";
  }
  return text;
}

// The copy's Return-Path as the feedback part names it, the reporter's own
// addresses hidden as in the attached copy: the envelope sender of a bounce
// or a list message may be the reporter's. `redacted` counts those hidden.
std::string OriginalMailFrom(const ArfCopy& copy, const RedactList& redact, int& redacted) {
  std::string mail_from = Redacted(redact, FieldValue(copy.original_mail_from), redacted);
  if (!mail_from.empty() && mail_from.front() != '<') mail_from = "<" + mail_from + ">";
  return mail_from;
}

// Every field that the copy or an outside answer gave is redacted; in an
// advertised site's address the local part becomes "redacted" as anywhere.
std::string FeedbackText(const ArfRunText& run, const ArfCopy& copy, const ArfReport& report,
                         const RedactList& redact, const std::string& mail_from) {
  std::string text =
      "Feedback-Type: abuse\r\nUser-Agent: tolva/" + FieldValue(run.version) + "\r\nVersion: 1\r\n";
  int count = 0;
  auto add = [&text, &redact, &count](const char* name, const std::string& value) {
    if (!value.empty()) text += std::string(name) + ": " + Redacted(redact, value, count) + "\r\n";
  };
  add("Source-IP", FieldValue(copy.source_ip));
  add("Reported-Domain", FieldValue(report.reported_domain));
  add("Reported-URI", UriFieldValue(Redacted(redact, report.reported_uri, count)));
  add("Original-Mail-From", mail_from);
  add("Arrival-Date", FieldValue(copy.arrival_date));
  return text;
}

// Reads the whole copy as attached: whether its body held a listed address
// and whether it has a line too long for mail. The reader is rewound.
bool ScanAttached(CopyReader& reader, char* chunk, bool& body_redacted, int& err) {
  err = 0;
  size_t line = 0;
  bool long_line = false;
  int in_header = -1;
  ptrdiff_t got;
  while ((got = ReadCopy(reader, chunk, kChunkSize)) > 0) {
    if (in_header < 0 && reader.in_body) in_header = reader.replaced;
    for (ptrdiff_t i = 0; i < got && !long_line; ++i) {
      if (chunk[i] == '\n') {
        line = 0;
      } else if (chunk[i] != '\r' && ++line > kLongestMailLine) {
        long_line = true;
      }
    }
  }
  if (got < 0) err = reader.err;
  body_redacted = reader.replaced > (in_header < 0 ? reader.replaced : in_header);
  SetHeadersOnly(reader, reader.headers_only);
  return long_line;
}

// Nothing half-written may be taken for a report later: the copy's
// unfinished reports go before the run ends.
[[noreturn]] void Fail(ArfState& buffers, std::span<const ArfReport> reports, size_t created,
                       platform::Failure failure, int err, std::string_view operation,
                       std::string_view failing_path) {
  for (size_t i = 0; i < created; ++i) {
    ReportFile& file = *buffers.files[i];
    if (file.fd >= 0) platform::CloseFile(file.fd);
    file.fd = -1;
    if (!file.complete) platform::DeleteFile(reports[i].path);
  }
  CloseCopy(buffers.reader);
  platform::Fatal(failure, err, operation, failing_path);
}

}  // namespace

ArfSession::ArfSession() = default;
ArfSession::~ArfSession() = default;

namespace {

// Encoded values are few per run; a run over many distinct ones must still
// not grow without bound.
constexpr size_t kMaxCachedValues = 4096;

const std::string& Cached(std::unordered_map<std::string, std::string>& cache,
                          const std::string& key, std::string (*make)(const std::string&)) {
  auto found = cache.find(key);
  if (found != cache.end()) return found->second;
  if (cache.size() >= kMaxCachedValues) cache.clear();
  return cache.emplace(key, make(key)).first->second;
}

bool SameSecond(const platform::ClockReading& a, const platform::ClockReading& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second &&
         a.utc_offset_minutes == b.utc_offset_minutes;
}

const std::string& DateFieldOf(ArfState& state, const platform::ClockReading& date) {
  if (state.date_field.empty() || !SameSecond(state.date_of_field, date)) {
    state.date_of_field = date;
    state.date_field = DateField(date);
  }
  return state.date_field;
}

// A boundary of GMime's kind ("=-" cannot start a line of base64 or
// quoted-printable text), random per copy.
std::string NewBoundary(ArfState& state) {
  std::string boundary = "=-";
  for (int i = 0; i < 3; ++i) boundary += util::RandomName(state.boundaries).view();
  return boundary;
}

// The report up to the attached copy's first byte.
void FrameHead(ArfState& state, const std::string& subject_field, const std::string& boundary,
               bool headers_only, const ArfReport& report, const std::string& text,
               const std::string& feedback) {
  std::string& head = state.head;
  head = state.from_field;
  head += "MIME-Version: 1.0\r\n";
  head += Cached(state.to_fields, report.complaint_address, ToField);
  head += subject_field;
  head += DateFieldOf(state, report.date);
  head += "Message-ID: <" + report.unique_token + "@" + state.reporter_domain + ">\r\n";
  head += "Content-Type: multipart/report; report-type=feedback-report;\r\n\tboundary=\"";
  head += boundary;
  head += "\"\r\n\r\n";
  const std::string delimiter = "\r\n--" + boundary + "\r\n";
  head += delimiter.substr(2);
  head += Cached(state.text_parts, text, TextPart);
  head += delimiter;
  head += "Content-Type: message/feedback-report\r\n\r\n";
  head += feedback;
  head += delimiter;
  head += headers_only ? "Content-Type: text/rfc822-headers\r\n\r\n"
                       : "Content-Type: message/rfc822\r\n\r\n";
}

}  // namespace

void WriteArfReports(ArfSession& session, const ArfRunText& run, const ArfCopy& copy,
                     std::span<const ArfReport> reports) {
  if (reports.empty()) return;
  // Made without value-initialisation: clearing the buffers is not needed.
  if (!session.state) session.state.reset(new ArfState);
  ArfState& state = *session.state;
  if (!state.started) {
    // The reporter is the same for every report of a run.
    state.from_field = FromField(run.reporter, state.reporter_domain);
    util::SeedRandomNames(state.boundaries);
    state.started = true;
  }
  CopyReader& reader = state.reader;

  int err = OpenCopy(reader, copy.path, copy.begin, copy.end, run.redact);
  if (err != 0) platform::Fatal(platform::Failure::kOpen, err, "opening", copy.path);
  const bool headers_only = run.size_limit > 0 && CopySize(reader) > run.size_limit;
  HeaderFacts facts = ReadHeaderFacts(reader, state.chunk);
  int mail_from_redacted = 0;
  const std::string mail_from = OriginalMailFrom(copy, reader.redact, mail_from_redacted);
  facts.redacted = facts.redacted || mail_from_redacted > 0;
  SetHeadersOnly(reader, headers_only);
  // Only a copy larger than one mail line can hold a line too long for mail.
  bool reencode = false;
  if (!reader.redact.patterns.empty() && !headers_only) {
    // The report's text says what was redacted before the copy's first byte is written.
    reencode = ScanAttached(reader, state.chunk, facts.body_redacted, err);
    if (err != 0) platform::Fatal(platform::Failure::kRead, err, "reading", copy.path);
  } else if (CopySize(reader) > static_cast<int64_t>(kLongestMailLine)) {
    reencode = HasLongLine(reader, state.chunk, kChunkSize, err);
    if (err != 0) platform::Fatal(platform::Failure::kRead, err, "reading", copy.path);
  }

  const std::string subject_field =
      SubjectField("FW: " + (facts.subject.empty() ? "(no subject)" : facts.subject));
  const std::string boundary = NewBoundary(state);
  const std::string tail = "\r\n--" + boundary + "--\r\n";
  const std::string body_start = BodyStart(run);
  while (state.files.size() < reports.size()) state.files.emplace_back(new ReportFile);
  for (size_t i = 0; i < reports.size(); ++i) {
    const ArfReport& report = reports[i];
    ReportFile& file = *state.files[i];
    file.used = 0;
    file.err = 0;
    file.complete = false;
    file.fd = platform::CreateForWriting(report.path, err);
    if (file.fd < 0) {
      Fail(state, reports, i, platform::Failure::kOpen, err, "creating", report.path);
    }
    FrameHead(state, subject_field, boundary, headers_only, report,
              BodyText(body_start, report, reader.redact, facts, reencode),
              FeedbackText(run, copy, report, reader.redact, mail_from));
    if (!PutReport(file, state.head)) {
      Fail(state, reports, i + 1, platform::Failure::kWrite, file.err, "writing", report.path);
    }
  }

  if (reencode) {
    for (size_t i = 0; i < reports.size(); ++i) {
      ReportFile& file = *state.files[i];
      if (!FlushReport(file)) {
        Fail(state, reports, reports.size(), platform::Failure::kWrite, file.err, "writing",
             reports[i].path);
      }
      err = WriteReencodedCopy(file.fd, copy.path, reader.begin, reader.end, headers_only,
                               reader.redact);
      if (err != 0) {
        Fail(state, reports, reports.size(), platform::Failure::kWrite, err, "writing",
             reports[i].path);
      }
    }
  }
  // The copy is read once, whatever the number of its reports.
  char previous = '\0';
  ptrdiff_t got = 0;
  while (!reencode && (got = ReadCopy(reader, state.chunk, kChunkSize)) > 0) {
    size_t size = ToCrlf(state.chunk, static_cast<size_t>(got), previous, state.converted);
    for (size_t i = 0; i < reports.size(); ++i) {
      ReportFile& file = *state.files[i];
      if (!PutReport(file, state.converted, size)) {
        Fail(state, reports, reports.size(), platform::Failure::kWrite, file.err, "writing",
             reports[i].path);
      }
    }
  }
  if (got < 0) {
    Fail(state, reports, reports.size(), platform::Failure::kRead, reader.err, "reading",
         copy.path);
  }
  for (size_t i = 0; i < reports.size(); ++i) {
    ReportFile& file = *state.files[i];
    if (!PutReport(file, tail) || !FlushReport(file)) {
      Fail(state, reports, reports.size(), platform::Failure::kWrite, file.err, "writing",
           reports[i].path);
    }
  }
  CloseCopy(reader);
  for (size_t i = 0; i < reports.size(); ++i) {
    ReportFile& file = *state.files[i];
    err = platform::CloseFile(file.fd);
    file.fd = -1;
    if (err != 0) {
      Fail(state, reports, reports.size(), platform::Failure::kWrite, err, "closing",
           reports[i].path);
    }
    file.complete = true;
  }
}

void WriteArfReport(const ArfInput& input) {
  ArfSession session;
  WriteArfReports(session, input.run, input.copy, std::span(&input.report, 1));
}

}  // namespace output
