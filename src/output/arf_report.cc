#include "output/arf_report.h"

#include <gmime/gmime.h>

#include <memory>

#include "output/arf_copy_reader.h"
#include "output/arf_streams.h"
#include "platform/error.h"
#include "platform/file_system.h"

namespace output {
namespace {

// An unfolded Subject longer than this is cut: the copy is outside input.
constexpr size_t kMaxSubject = 4096;

// Runs without reports never start the library.
void EnsureGMime() {
  static bool started = false;
  if (started) return;
  g_mime_init();
  started = true;
}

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
      if (c != ' ' && c != '\t') {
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
        scan.in_subject = g_ascii_strcasecmp(scan.name.c_str(), "subject:") == 0;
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

// Reads the copy's header block once: its Subject and whether redaction
// changes it.
struct HeaderFacts {
  std::string subject;  // decoded to UTF-8; empty when there is none
  bool redacted = false;
};

HeaderFacts ReadHeaderFacts(CopyReader& reader) {
  bool headers_only = reader.headers_only;
  reader.headers_only = true;
  RewindCopy(reader);
  SubjectScan scan;
  char chunk[4096];
  ptrdiff_t got;
  while ((got = ReadCopy(reader, chunk, sizeof chunk)) > 0) {
    ScanSubject(scan, chunk, static_cast<size_t>(got));
  }
  if (got < 0) platform::Fatal(platform::Failure::kRead, reader.err, "reading", reader.path);
  HeaderFacts facts;
  facts.redacted = reader.replaced > 0;
  std::string raw = Trimmed(scan.value);
  if (!raw.empty()) {
    char* decoded = g_mime_utils_header_decode_text(nullptr, raw.c_str());
    facts.subject = Trimmed(decoded);
    g_free(decoded);
  }
  reader.headers_only = headers_only;
  RewindCopy(reader);
  return facts;
}

std::string BodyText(const ArfInput& input, bool redacted) {
  std::string text = input.subject + "\n\n";
  for (const std::string& line : input.message_lines) text += line + "\n";
  text += "\n" + input.signature1 + "\n" + input.signature2 + "\n\n" + input.reason + "\n";
  if (redacted) {
    text += "\nMy own addresses in the header of the attached copy were redacted (RFC 6590).\n";
  }
  return text;
}

std::string FeedbackText(const ArfInput& input) {
  std::string text =
      "Feedback-Type: abuse\nUser-Agent: tolva/" + FieldValue(input.version) + "\nVersion: 1\n";
  auto add = [&text](const char* name, std::string value) {
    if (!value.empty()) text += std::string(name) + ": " + value + "\n";
  };
  std::string mail_from = FieldValue(input.original_mail_from);
  if (!mail_from.empty() && mail_from.front() != '<') mail_from = "<" + mail_from + ">";
  add("Source-IP", FieldValue(input.source_ip));
  add("Reported-Domain", FieldValue(input.reported_domain));
  add("Original-Mail-From", mail_from);
  add("Arrival-Date", FieldValue(input.arrival_date));
  return text;
}

GMimeDataWrapper* Wrapper(GMimeStream* stream) {
  GMimeDataWrapper* content =
      g_mime_data_wrapper_new_with_stream(stream, GMIME_CONTENT_ENCODING_DEFAULT);
  g_object_unref(stream);
  return content;
}

void SetContent(GMimePart* part, GMimeStream* stream) {
  GMimeDataWrapper* content = Wrapper(stream);
  g_mime_part_set_content(part, content);
  g_object_unref(content);
}

// The domain of the reporter's address, for the Message-ID.
std::string ReporterDomain(InternetAddressList* from) {
  for (int i = 0; i < internet_address_list_length(from); ++i) {
    InternetAddress* address = internet_address_list_get_address(from, i);
    if (!INTERNET_ADDRESS_IS_MAILBOX(address)) continue;
    const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address));
    std::string_view text = addr != nullptr ? addr : "";
    size_t at = text.rfind('@');
    if (at != std::string_view::npos && at + 1 < text.size())
      return std::string(text.substr(at + 1));
  }
  return "localhost";
}

}  // namespace

// A report's message: From, the multipart/report and its three parts stay;
// To, Subject, Date, Message-ID, the boundary and the contents change.
struct ArfSkeleton {
  std::string reporter;
  std::string reporter_domain;
  GMimeMessage* message = nullptr;
  GMimeMultipart* report = nullptr;
  GMimeTextPart* text = nullptr;
  GMimePart* feedback = nullptr;
  GMimePart* copy = nullptr;      // message/rfc822
  GMimePart* headers = nullptr;   // text/rfc822-headers, above the size limit
  GMimePart* attached = nullptr;  // the one of the two in the report now
};

namespace {

ArfSkeleton* NewSkeleton(const std::string& reporter) {
  auto* skeleton = new ArfSkeleton;
  skeleton->reporter = reporter;
  GMimeMessage* message = g_mime_message_new(FALSE);
  InternetAddressList* from = g_mime_message_get_from(message);
  InternetAddressList* parsed = internet_address_list_parse(nullptr, reporter.c_str());
  if (parsed != nullptr && internet_address_list_length(parsed) > 0) {
    internet_address_list_append(from, parsed);
  } else {
    InternetAddress* mailbox = internet_address_mailbox_new(nullptr, reporter.c_str());
    internet_address_list_add(from, mailbox);
    g_object_unref(mailbox);
  }
  if (parsed != nullptr) g_object_unref(parsed);
  skeleton->reporter_domain = ReporterDomain(from);

  GMimeMultipart* report = g_mime_multipart_new_with_subtype("report");
  g_mime_object_set_content_type_parameter(GMIME_OBJECT(report), "report-type", "feedback-report");
  skeleton->text = g_mime_text_part_new_with_subtype("plain");
  skeleton->feedback = g_mime_part_new_with_type("message", "feedback-report");
  skeleton->copy = g_mime_part_new_with_type("message", "rfc822");
  skeleton->headers = g_mime_part_new_with_type("text", "rfc822-headers");
  g_mime_multipart_add(report, GMIME_OBJECT(skeleton->text));
  g_mime_multipart_add(report, GMIME_OBJECT(skeleton->feedback));
  g_mime_multipart_add(report, GMIME_OBJECT(skeleton->copy));
  skeleton->attached = skeleton->copy;
  g_mime_message_set_mime_part(message, GMIME_OBJECT(report));
  skeleton->message = message;
  skeleton->report = report;
  return skeleton;
}

void FreeSkeleton(ArfSkeleton* skeleton) {
  if (skeleton == nullptr) return;
  g_object_unref(skeleton->text);
  g_object_unref(skeleton->feedback);
  g_object_unref(skeleton->copy);
  g_object_unref(skeleton->headers);
  g_object_unref(skeleton->report);
  g_object_unref(skeleton->message);
  delete skeleton;
}

// Fills the session's message for this report; the attached part reads from
// `reader` until DetachCopy.
GMimeMessage* BuildReport(ArfSession& session, const ArfInput& input, CopyReader& reader,
                          const HeaderFacts& facts) {
  if (session.skeleton == nullptr || session.skeleton->reporter != input.reporter) {
    FreeSkeleton(session.skeleton);
    session.skeleton = NewSkeleton(input.reporter);
  }
  ArfSkeleton& k = *session.skeleton;
  GMimeMessage* message = k.message;

  InternetAddressList* to_list = g_mime_message_get_to(message);
  internet_address_list_clear(to_list);
  InternetAddress* to = internet_address_mailbox_new(nullptr, input.complaint_address.c_str());
  internet_address_list_add(to_list, to);
  g_object_unref(to);

  std::string subject = "FW: " + (facts.subject.empty() ? "(no subject)" : facts.subject);
  g_mime_message_set_subject(message, subject.c_str(), "utf-8");

  const platform::ClockReading& d = input.date;
  GTimeZone* zone = g_time_zone_new_offset(d.utc_offset_minutes * 60);
  GDateTime* date = g_date_time_new(zone, d.year, d.month, d.day, d.hour, d.minute, d.second);
  g_mime_message_set_date(message, date);
  g_date_time_unref(date);
  g_time_zone_unref(zone);

  // Set as a field, so that its name is spelled as RFC 5322 spells it.
  std::string id = "<" + input.unique_token + "@" + k.reporter_domain + ">";
  g_mime_object_set_header(GMIME_OBJECT(message), "Message-ID", id.c_str(), nullptr);

  // A boundary of its own for every report.
  g_mime_multipart_set_boundary(k.report, nullptr);

  g_mime_text_part_set_text(k.text, BodyText(input, facts.redacted).c_str());
  std::string feedback = FeedbackText(input);
  SetContent(k.feedback, g_mime_stream_mem_new_with_buffer(feedback.data(), feedback.size()));

  GMimePart* attached = reader.headers_only ? k.headers : k.copy;
  if (attached != k.attached) {
    GMimeObject* replaced = g_mime_multipart_replace(k.report, 2, GMIME_OBJECT(attached));
    if (replaced != nullptr) g_object_unref(replaced);
    k.attached = attached;
  }
  SetContent(attached, NewCopyStream(&reader));
  return message;
}

// The attached part must not keep reading from a reader that is gone.
void DetachCopy(ArfSession& session) {
  ArfSkeleton& k = *session.skeleton;
  SetContent(k.attached, g_mime_stream_mem_new());
}

// Nothing half-written may be taken for a report later: the file goes before
// the run ends.
[[noreturn]] void Fail(int fd, std::string_view path, platform::Failure failure, int err,
                       std::string_view operation, std::string_view failing_path) {
  if (fd >= 0) platform::CloseFile(fd);
  platform::DeleteFile(path);
  platform::Fatal(failure, err, operation, failing_path);
}

}  // namespace

ArfSession::~ArfSession() { FreeSkeleton(skeleton); }

void WriteArfReport(const ArfInput& input, std::string_view path) {
  ArfSession session;
  WriteArfReport(session, input, path);
}

void WriteArfReport(ArfSession& session, const ArfInput& input, std::string_view path) {
  EnsureGMime();
  // Made without value-initialisation: clearing their buffers for every
  // report cost more than writing it.
  std::unique_ptr<CopyReader> reader(new CopyReader);
  int err =
      OpenCopy(*reader, input.copy_path, input.copy_begin, input.copy_end, input.redact, false);
  if (err != 0) platform::Fatal(platform::Failure::kOpen, err, "opening", input.copy_path);
  reader->headers_only = input.size_limit > 0 && CopySize(*reader) > input.size_limit;
  HeaderFacts facts = ReadHeaderFacts(*reader);
  GMimeMessage* message = BuildReport(session, input, *reader, facts);

  std::unique_ptr<ReportOutput> output(new ReportOutput);
  output->fd = platform::CreateForWriting(path, err);
  if (output->fd < 0) platform::Fatal(platform::Failure::kOpen, err, "creating", path);
  GMimeStream* stream = NewReportStream(output.get());
  GMimeFormatOptions* format = g_mime_format_options_new();
  g_mime_format_options_set_newline_format(format, GMIME_NEWLINE_FORMAT_DOS);
  bool written = g_mime_object_write_to_stream(GMIME_OBJECT(message), format, stream) >= 0 &&
                 g_mime_stream_flush(stream) == 0;
  g_mime_format_options_free(format);
  g_object_unref(stream);
  DetachCopy(session);
  if (!written) {
    if (reader->err != 0) {
      Fail(output->fd, path, platform::Failure::kRead, reader->err, "reading", input.copy_path);
    }
    Fail(output->fd, path, platform::Failure::kWrite, output->err, "writing", path);
  }
  CloseCopy(*reader);
  err = platform::CloseFile(output->fd);
  if (err != 0) Fail(-1, path, platform::Failure::kWrite, err, "closing", path);
}

}  // namespace output
