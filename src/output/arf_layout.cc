#include "output/arf_layout.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/error.h"
#include "util/ascii.h"

namespace output {
namespace {

// Texts of the human-readable part that GMime formats whole (those not plain ASCII) are kept;
// past this many the cache starts again, so memory stays bounded.
constexpr size_t kCacheLimit = 4096;

// Contents the layout is written with, found again in GMime's output.
constexpr const char* kFeedbackMarker = "@@tolva-feedback-fields@@";
// Where this marker stands, RenderReport changes from `head` to `tail`; the copy itself never
// passes through the layout.
constexpr const char* kCopyMarker = "@@tolva-attached-copy@@";

// Runs without reports never start the library.
void EnsureGMime() {
  static bool started = false;
  if (started) return;
  g_mime_init();
  started = true;
}

// kBoundary can occur many times, as the boundary is cut out of the fixed bytes wherever it
// stands. kEnd stands for no value: it closes the last piece, which has only fixed bytes.
enum class Slot { kBoundary, kTo, kSubject, kDate, kMessageId, kTextPart, kFeedback, kCopy, kEnd };

// Fixed bytes, then the bytes of a slot.
struct Piece {
  std::string literal;
  Slot slot;
};

// A field whose form depends on the value's length alone: GMime formats a
// stand-in of that length, and the value takes the stand-in's place.
struct LengthForm {
  bool usable = false;
  std::string before;
  std::string after;
};

// Compares just the fields SetDate hands to GLib. The offset counts too: the same wall time in
// another zone is another Date line.
bool SameSecond(const platform::ClockReading& a, const platform::ClockReading& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second &&
         a.utc_offset_minutes == b.utc_offset_minutes;
}

}  // namespace

// From, the multipart/report and its parts stay; the rest is set to a slot's
// value only to have GMime format it.
struct ArfLayout {
  std::string reporter;
  std::string reporter_domain;
  GMimeFormatOptions* format = nullptr;
  GMimeMessage* message = nullptr;
  // The layout holds a reference of its own to each GMime object here, besides those the message
  // and the multipart hold. A part taken out of the multipart therefore lives on and can be put
  // back.
  GMimeMultipart* report = nullptr;
  GMimeTextPart* text = nullptr;
  GMimePart* feedback = nullptr;
  GMimePart* copy = nullptr;     // message/rfc822
  GMimePart* headers = nullptr;  // text/rfc822-headers, above the size limit
  std::string boundary;
  // [headers_only]; empty until first needed, and again when a boundary of
  // another length would shift the folding of Content-Type.
  std::vector<Piece> pieces[2];
  // The boundary length both piece lists were made for; 0 before the first render.
  size_t pieces_boundary_length = 0;
  // By the value's length: the To and Message-ID lines of simple values.
  std::unordered_map<size_t, LengthForm> to_forms;
  std::unordered_map<size_t, LengthForm> id_forms;
  // The text part's header block for plain ASCII text, and by text for the
  // rest.
  std::string ascii_text_head;
  std::unordered_map<std::string, std::string> text_parts;
  // The last Subject and Date, and their lines.
  std::optional<std::string> subject;
  std::string subject_line;
  std::optional<platform::ClockReading> date;
  std::string date_line;
};

namespace {

std::string MemoryText(GMimeStream* memory) {
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory));
  return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

// A header as GMime writes it in a header block: through the newline filter.
std::string HeaderBytes(ArfLayout& layout, const char* name) {
  // A missing header gives an empty string, which TakeApart treats as an unexpected form.
  GMimeHeaderList* list = g_mime_object_get_header_list(GMIME_OBJECT(layout.message));
  GMimeHeader* header = g_mime_header_list_get_header(list, name);
  GMimeStream* memory = g_mime_stream_mem_new();
  GMimeStream* filtered = g_mime_stream_filter_new(memory);
  GMimeFilter* newline = g_mime_format_options_create_newline_filter(layout.format, FALSE);
  g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered), newline);
  g_object_unref(newline);
  if (header != nullptr) g_mime_header_write_to_stream(header, layout.format, filtered);
  // The filter stream can still hold bytes back, so it is flushed before the memory below it is
  // read.
  g_mime_stream_flush(filtered);
  g_object_unref(filtered);
  std::string text = MemoryText(memory);
  g_object_unref(memory);
  return text;
}

std::string ObjectBytes(ArfLayout& layout, GMimeObject* object) {
  GMimeStream* memory = g_mime_stream_mem_new();
  g_mime_object_write_to_stream(object, layout.format, memory);
  std::string text = MemoryText(memory);
  g_object_unref(memory);
  return text;
}

// `text` must end in a NUL, as its length is measured here. The part keeps the wrapper and the
// wrapper keeps the stream, so both local references are dropped.
void SetContent(GMimePart* part, const char* text) {
  GMimeStream* stream = g_mime_stream_mem_new_with_buffer(text, std::strlen(text));
  GMimeDataWrapper* content =
      g_mime_data_wrapper_new_with_stream(stream, GMIME_CONTENT_ENCODING_DEFAULT);
  g_object_unref(stream);
  g_mime_part_set_content(part, content);
  g_object_unref(content);
}

void SetTo(ArfLayout& layout, const std::string& address) {
  InternetAddressList* list = g_mime_message_get_to(layout.message);
  // The list is the message's own and still holds the last recipient; without clearing it,
  // addresses would pile up from report to report.
  internet_address_list_clear(list);
  InternetAddress* to = internet_address_mailbox_new(nullptr, address.c_str());
  internet_address_list_add(list, to);
  g_object_unref(to);
}

void SetDate(ArfLayout& layout, const platform::ClockReading& d) {
  // GLib counts the offset in seconds: 120 minutes become 7200, written as +0200.
  GTimeZone* zone = g_time_zone_new_offset(d.utc_offset_minutes * 60);
  GDateTime* date = g_date_time_new(zone, d.year, d.month, d.day, d.hour, d.minute, d.second);
  g_mime_message_set_date(layout.message, date);
  g_date_time_unref(date);
  g_time_zone_unref(zone);
}

template <typename Format>
const LengthForm& FormOfLength(std::unordered_map<size_t, LengthForm>& forms,
                               const std::string& stand_in, Format format) {
  auto found = forms.find(stand_in.size());
  if (found != forms.end()) return found->second;
  // The entry is made before the outcome is known, so a length that gives no usable form is tried
  // only once. References into an unordered_map stay valid when it grows, so the result may be
  // kept while other lengths are added.
  LengthForm& form = forms[stand_in.size()];
  std::string bytes = format(stand_in);
  size_t at = bytes.find(stand_in);
  // A second occurrence would leave open which one the value replaces, so the form counts only
  // when there is exactly one.
  if (at != std::string::npos && bytes.find(stand_in, at + 1) == std::string::npos) {
    form.usable = true;
    form.before = bytes.substr(0, at);
    form.after = bytes.substr(at + stand_in.size());
  }
  return form;
}

void AppendForm(std::string& out, const LengthForm& form, std::string_view value) {
  out += form.before;
  out += value;
  out += form.after;
}

// Dot-separated runs of letters, digits and `extra`, none empty.
bool IsDotRuns(std::string_view text, std::string_view extra) {
  // With no dot in front, text[i - 1] below is never read at i = 0. An inner empty run, as in
  // "a..b", is caught at its second dot.
  if (text.empty() || text.front() == '.' || text.back() == '.') return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.' ? text[i - 1] == '.'
                 : !util::IsAsciiAlnum(c) && extra.find(c) == std::string::npos)
      return false;
  }
  return true;
}

// An address GMime writes as it is: no name, nothing to quote or encode.
bool IsSimpleAddress(std::string_view address) {
  size_t at = address.find('@');
  return at != std::string_view::npos && IsDotRuns(address.substr(0, at), "_+-") &&
         IsDotRuns(address.substr(at + 1), "-");
}

std::string ToBytes(ArfLayout& layout, const std::string& address) {
  SetTo(layout, address);
  return HeaderBytes(layout, "To");
}

void AppendToLine(ArfLayout& layout, std::string_view address, std::string& out) {
  if (IsSimpleAddress(address)) {
    std::string stand_in(address.size(), 'a');
    stand_in.replace(stand_in.size() - 2, 2, "@b");
    const LengthForm& form = FormOfLength(layout.to_forms, stand_in,
                                          [&](const std::string& a) { return ToBytes(layout, a); });
    if (form.usable) return AppendForm(out, form, address);
  }
  // Names, quoting, non-ASCII text and lengths without a usable form end here and are formatted by
  // GMime for every report.
  out += ToBytes(layout, std::string(address));
}

std::string MessageIdBytes(ArfLayout& layout, const std::string& id) {
  // Set as a field, so that its name is spelled as RFC 5322 spells it.
  g_mime_object_set_header(GMIME_OBJECT(layout.message), "Message-ID", id.c_str(), nullptr);
  return HeaderBytes(layout, "Message-ID");
}

void AppendMessageIdLine(ArfLayout& layout, std::string_view id, std::string& out) {
  if (id.size() >= 4) {
    std::string stand_in(id.size(), 'a');
    stand_in.front() = '<';
    stand_in.replace(stand_in.size() - 3, 3, "@b>");
    const LengthForm& form = FormOfLength(
        layout.id_forms, stand_in, [&](const std::string& s) { return MessageIdBytes(layout, s); });
    if (form.usable) return AppendForm(out, form, id);
  }
  out += MessageIdBytes(layout, std::string(id));
}

std::string TextPartBytes(ArfLayout& layout, const std::string& body) {
  g_mime_text_part_set_text(layout.text, body.c_str());
  return ObjectBytes(layout, GMIME_OBJECT(layout.text));
}

// Text GMime takes as us-ascii; a NUL byte is left to the library, which
// ends the text there.
bool IsPlainAscii(std::string_view text) {
  for (char c : text) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and pass
    // as ASCII.
    if (c == '\0' || static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// GMime gives plain ASCII text the charset us-ascii and 7bit, and writes it
// with CR LF line ends: only other text needs the library each time.
void AppendTextPart(ArfLayout& layout, std::string_view body, std::string& out) {
  if (IsPlainAscii(body)) {
    if (layout.ascii_text_head.empty()) {
      constexpr std::string_view kStandIn = "tolva-text\r\n";
      std::string bytes = TextPartBytes(layout, "tolva-text\n");
      // If GMime ends the part in another way, the head stays empty and plain text takes the
      // cached path below like any other text.
      if (bytes.ends_with(kStandIn)) {
        layout.ascii_text_head = bytes.substr(0, bytes.size() - kStandIn.size());
      }
    }
    if (!layout.ascii_text_head.empty()) {
      out += layout.ascii_text_head;
      size_t start = out.size();
      // Room for the worst case, a body of line feeds alone, each becoming two bytes; the excess
      // is cut off afterwards. "a\nb" gets 6 bytes and uses 4.
      out.resize(start + 2 * body.size());
      // Each body starts afresh, so a line feed as its first byte also gets its carriage return.
      char previous = '\0';
      size_t size = ToCrlf(body.data(), body.size(), previous, out.data() + start);
      out.resize(start + size);
      return;
    }
  }
  auto found = layout.text_parts.find(std::string(body));
  if (found == layout.text_parts.end()) {
    // Emptying the map invalidates `found`, which is set again by the emplace that follows.
    if (layout.text_parts.size() >= kCacheLimit) layout.text_parts.clear();
    found = layout.text_parts.emplace(std::string(body), TextPartBytes(layout, std::string(body)))
                .first;
  }
  out += found->second;
}

const std::string& SubjectLine(ArfLayout& layout, std::string_view subject) {
  // An empty optional equals no text, so the first call formats even an empty subject. TakeApart
  // puts its own subject into the message but leaves the remembered line alone, so that line stays
  // right for its text.
  if (layout.subject != subject) {
    layout.subject = subject;
    g_mime_message_set_subject(layout.message, layout.subject->c_str(), "utf-8");
    layout.subject_line = HeaderBytes(layout, "Subject");
  }
  return layout.subject_line;
}

const std::string& DateLine(ArfLayout& layout, const platform::ClockReading& date) {
  if (!layout.date || !SameSecond(*layout.date, date)) {
    SetDate(layout, date);
    layout.date_line = HeaderBytes(layout, "Date");
    // Remembered only once the line is written, so the pair always belongs together.
    layout.date = date;
  }
  return layout.date_line;
}

// The domain of the reporter's address, for the Message-ID.
std::string DomainOf(InternetAddressList* from) {
  // Takes the first mailbox that has something after its last "@"; groups are passed over, and
  // "joe@" counts as having no domain. The last "@" is the one that counts because a quoted local
  // part may contain others.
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

// Cuts `literal` at every boundary and gives what is left to `slot`. With boundary "B", "x--B--y"
// becomes "x--" with kBoundary and "--y" with `slot`. The last piece is added even when its bytes
// are empty, since its slot must still be filled.
void AddLiteral(std::vector<Piece>& pieces, std::string_view literal, std::string_view boundary,
                Slot slot) {
  size_t from = 0;
  for (size_t at; (at = literal.find(boundary, from)) != std::string_view::npos;) {
    pieces.push_back({std::string(literal.substr(from, at - from)), Slot::kBoundary});
    from = at + boundary.size();
  }
  pieces.push_back({std::string(literal.substr(from)), slot});
}

// GMime writes a report whose slots hold stand-in values; the bytes of each
// stand-in, written alone, are found in it, and what lies between them is
// fixed for every report of the run.
void TakeApart(ArfLayout& layout, bool headers_only) {
  GMimePart* attached = headers_only ? layout.headers : layout.copy;
  // Index 2 is the third part, after the text and the feedback fields, in the order NewArfLayout
  // adds them. Both forms share this place, so the part in use is exchanged when the other form is
  // wanted.
  GMimeObject* now = g_mime_multipart_get_part(layout.report, 2);
  if (now != GMIME_OBJECT(attached)) {
    GMimeObject* replaced = g_mime_multipart_replace(layout.report, 2, GMIME_OBJECT(attached));
    // The multipart hands its reference to the old part back; the layout's own keeps that part
    // alive.
    if (replaced != nullptr) g_object_unref(replaced);
  }
  struct Found {
    std::string bytes;
    Slot slot;
    size_t at = std::string::npos;
  };
  Found found[] = {
      {ToBytes(layout, "tolva-to@layout.invalid"), Slot::kTo},
      {[&] {
         g_mime_message_set_subject(layout.message, "tolva-subject", "utf-8");
         return HeaderBytes(layout, "Subject");
       }(),
       Slot::kSubject},
      {[&] {
         SetDate(layout, {.year = 2000, .month = 1, .day = 1});
         return HeaderBytes(layout, "Date");
       }(),
       Slot::kDate},
      {MessageIdBytes(layout, "<tolva-id@layout.invalid>"), Slot::kMessageId},
      {TextPartBytes(layout, "tolva-text\n"), Slot::kTextPart},
      {kFeedbackMarker, Slot::kFeedback},
      {kCopyMarker, Slot::kCopy},
  };
  SetContent(layout.feedback, kFeedbackMarker);
  SetContent(attached, kCopyMarker);
  std::string whole = ObjectBytes(layout, GMIME_OBJECT(layout.message));
  for (Found& f : found) {
    // An empty text would be found at position 0, so it is turned into a failure first.
    f.at = f.bytes.empty() ? std::string::npos : whole.find(f.bytes);
    if (f.at == std::string::npos) {
      platform::FatalNumber(204, "laying out", "a feedback report",
                            "the MIME library wrote an unexpected form");
    }
  }
  // GMime decides the order of the header lines, so the slots are put in the order of the output,
  // not of the table.
  std::sort(std::begin(found), std::end(found),
            [](const Found& a, const Found& b) { return a.at < b.at; });
  std::vector<Piece>& pieces = layout.pieces[headers_only];
  pieces.clear();
  size_t from = 0;
  for (const Found& f : found) {
    // A slot that begins before the last one ended overlaps it, and the bytes could not be shared
    // out between them.
    if (f.at < from) {
      platform::FatalNumber(204, "laying out", "a feedback report",
                            "the MIME library wrote an unexpected form");
    }
    AddLiteral(pieces, std::string_view(whole).substr(from, f.at - from), layout.boundary, f.slot);
    from = f.at + f.bytes.size();
  }
  AddLiteral(pieces, std::string_view(whole).substr(from), layout.boundary, Slot::kEnd);
}

const std::vector<Piece>& Pieces(ArfLayout& layout, bool headers_only) {
  // GMime's boundaries all begin "=-", so they are always quoted: only their
  // length could change how Content-Type is folded.
  if (layout.pieces_boundary_length != layout.boundary.size()) {
    // Both forms depend on the boundary's length, so both go, though only the one asked for is
    // made again now. A new boundary of the same length needs nothing: the pieces hold slots in
    // its place.
    layout.pieces[0].clear();
    layout.pieces[1].clear();
    layout.pieces_boundary_length = layout.boundary.size();
  }
  if (layout.pieces[headers_only].empty()) TakeApart(layout, headers_only);
  return layout.pieces[headers_only];
}

}  // namespace

// The caller owns the layout and ends it with FreeArfLayout.
ArfLayout* NewArfLayout(std::string_view reporter) {
  EnsureGMime();
  auto* layout = new ArfLayout;
  layout->reporter.assign(reporter);
  layout->format = g_mime_format_options_new();
  // Every line GMime writes ends in CR LF, matching what ToCrlf makes of the text body.
  g_mime_format_options_set_newline_format(layout->format, GMIME_NEWLINE_FORMAT_DOS);
  GMimeMessage* message = g_mime_message_new(FALSE);
  InternetAddressList* from = g_mime_message_get_from(message);
  InternetAddressList* parsed = internet_address_list_parse(nullptr, layout->reporter.c_str());
  if (parsed != nullptr && internet_address_list_length(parsed) > 0) {
    internet_address_list_append(from, parsed);
  } else {
    // Text that cannot be parsed as an address list is used whole as the address, so that From is
    // never empty.
    InternetAddress* mailbox = internet_address_mailbox_new(nullptr, layout->reporter.c_str());
    internet_address_list_add(from, mailbox);
    g_object_unref(mailbox);
  }
  if (parsed != nullptr) g_object_unref(parsed);
  layout->reporter_domain = DomainOf(from);

  GMimeMultipart* report = g_mime_multipart_new_with_subtype("report");
  g_mime_object_set_content_type_parameter(GMIME_OBJECT(report), "report-type", "feedback-report");
  layout->text = g_mime_text_part_new_with_subtype("plain");
  layout->feedback = g_mime_part_new_with_type("message", "feedback-report");
  layout->copy = g_mime_part_new_with_type("message", "rfc822");
  layout->headers = g_mime_part_new_with_type("text", "rfc822-headers");
  g_mime_multipart_add(report, GMIME_OBJECT(layout->text));
  g_mime_multipart_add(report, GMIME_OBJECT(layout->feedback));
  // `headers` is not added here; TakeApart puts it in this part's place when a report carries the
  // header block alone.
  g_mime_multipart_add(report, GMIME_OBJECT(layout->copy));
  g_mime_message_set_mime_part(message, GMIME_OBJECT(report));
  layout->message = message;
  layout->report = report;
  ChooseBoundary(*layout);
  return layout;
}

// Gives back the layout's own reference to each object. The containers hold theirs separately, so
// the parts may go before the message. Null is accepted.
void FreeArfLayout(ArfLayout* layout) {
  if (layout == nullptr) return;
  g_object_unref(layout->text);
  g_object_unref(layout->feedback);
  g_object_unref(layout->copy);
  g_object_unref(layout->headers);
  g_object_unref(layout->report);
  g_object_unref(layout->message);
  g_mime_format_options_free(layout->format);
  delete layout;
}

// Turns bare LF into CR LF and leaves existing CR LF and lone CR as they are. `out` needs room for
// 2 * size bytes and must not overlap `in`. `previous` carries the last byte from one call to the
// next: after "a\r", a chunk "\nb" gets no second CR. Start a new text with '\0'.
size_t ToCrlf(const char* in, size_t size, char& previous, char* out) {
  char* o = out;
  const char* end = in + size;
  while (in < end) {
    const char* lf = static_cast<const char*>(std::memchr(in, '\n', static_cast<size_t>(end - in)));
    const char* stop = lf != nullptr ? lf : end;
    size_t n = static_cast<size_t>(stop - in);
    std::memcpy(o, in, n);
    o += n;
    // With nothing before the line feed, `previous` still tells of the byte before it, perhaps
    // from the last call.
    if (n > 0) previous = stop[-1];
    if (lf == nullptr) break;
    if (previous != '\r') *o++ = '\r';
    *o++ = '\n';
    previous = '\n';
    in = lf + 1;
  }
  return static_cast<size_t>(o - out);
}

const std::string& LayoutReporter(const ArfLayout& layout) { return layout.reporter; }
const std::string& ReporterDomain(const ArfLayout& layout) { return layout.reporter_domain; }

void ChooseBoundary(ArfLayout& layout) {
  // Null drops the old boundary and has GMime make one up. It is copied, because the multipart
  // owns the string it returns.
  g_mime_multipart_set_boundary(layout.report, nullptr);
  layout.boundary = g_mime_multipart_get_boundary(layout.report);
}

void RenderReport(ArfLayout& layout, bool headers_only, const ArfFields& fields, std::string& head,
                  std::string& tail) {
  head.clear();
  tail.clear();
  std::string* out = &head;
  // Filling a slot changes the message and the remembered lines but not the piece lists, so this
  // loop's reference stays valid.
  for (const Piece& piece : Pieces(layout, headers_only)) {
    *out += piece.literal;
    switch (piece.slot) {
      case Slot::kBoundary:
        *out += layout.boundary;
        break;
      case Slot::kTo:
        AppendToLine(layout, fields.to, *out);
        break;
      case Slot::kSubject:
        *out += SubjectLine(layout, fields.subject);
        break;
      case Slot::kDate:
        *out += DateLine(layout, fields.date);
        break;
      case Slot::kMessageId:
        AppendMessageIdLine(layout, fields.message_id, *out);
        break;
      case Slot::kTextPart:
        AppendTextPart(layout, fields.body, *out);
        break;
      // Goes in as it is, without line end conversion, so the caller supplies CR LF.
      case Slot::kFeedback:
        *out += fields.feedback;
        break;
      case Slot::kCopy:
        out = &tail;
        break;
      case Slot::kEnd:
        break;
    }
  }
}

std::string DecodeHeaderText(const std::string& text) {
  // May be called before any layout exists, so the library is started here as well.
  EnsureGMime();
  char* decoded = g_mime_utils_header_decode_text(nullptr, text.c_str());
  std::string result = decoded != nullptr ? decoded : "";
  g_free(decoded);
  return result;
}

}  // namespace output
