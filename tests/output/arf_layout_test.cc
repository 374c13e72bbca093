// A report filled in from the layout must be the very bytes GMime writes for
// the same message built whole, whatever the values in its slots.
#include "output/arf_layout.h"

#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// One input to the comparison. The defaults make up a complete plain report, so a case names just
// the slots it changes.
struct Case {
  const char* name;
  std::string reporter = "Pat Example <pat@example.org>";
  std::string to = "abuse@example.net";
  std::string subject = "FW: Cheap pills";
  std::string message_id = "<19961210.1a2b.A.xyz@example.org>";
  std::string body = "Unsolicited bulk mail\n\nPat Example\n\nThis message names example.net.\n";
  std::string copy = "Subject: Cheap pills\nTo: pat@example.org\n\nBuy now.\n";
  bool headers_only = false;
};

// Cuts the boundary out of a rendered head. The 10 is the length of boundary=" with its opening
// quote. A head without the parameter gives an empty string, which the test refuses before it
// compares anything.
std::string Boundary(const std::string& head) {
  size_t at = head.find("boundary=\"");
  if (at == std::string::npos) return "";
  at += 10;
  return head.substr(at, head.find('"', at) - at);
}

// The caller owns the returned part. Part and wrapper hold their own references, so the local ones
// are dropped here. A generic part serves for message/rfc822 too: the copy goes in as bytes and is
// not parsed into a message object.
GMimePart* PartWith(const char* type, const char* subtype, const std::string& content) {
  GMimePart* part = g_mime_part_new_with_type(type, subtype);
  GMimeStream* stream = g_mime_stream_mem_new_with_buffer(content.data(), content.size());
  GMimeDataWrapper* wrapper =
      g_mime_data_wrapper_new_with_stream(stream, GMIME_CONTENT_ENCODING_DEFAULT);
  g_mime_part_set_content(part, wrapper);
  g_object_unref(wrapper);
  g_object_unref(stream);
  return part;
}

// The whole message, built and written by GMime in one go.
std::string WholeMessage(const Case& c, const std::string& feedback, const std::string& boundary) {
  // FALSE leaves out GMime's preset header order, so the order of the setter calls below helps
  // decide the bytes, and moving one can change the expected text.
  GMimeMessage* message = g_mime_message_new(FALSE);
  InternetAddressList* reporter = internet_address_list_parse(nullptr, c.reporter.c_str());
  internet_address_list_append(g_mime_message_get_from(message), reporter);
  g_object_unref(reporter);
  GMimeMultipart* report = g_mime_multipart_new_with_subtype("report");
  g_mime_object_set_content_type_parameter(GMIME_OBJECT(report), "report-type", "feedback-report");
  // Left alone, GMime would make up a random boundary and the two texts could not be compared.
  g_mime_multipart_set_boundary(report, boundary.c_str());
  GMimeTextPart* text = g_mime_text_part_new_with_subtype("plain");
  g_mime_text_part_set_text(text, c.body.c_str());
  GMimePart* fields = PartWith("message", "feedback-report", feedback);
  GMimePart* copy = c.headers_only ? PartWith("text", "rfc822-headers", c.copy)
                                   : PartWith("message", "rfc822", c.copy);
  for (GMimeObject* part : {GMIME_OBJECT(text), GMIME_OBJECT(fields), GMIME_OBJECT(copy)}) {
    g_mime_multipart_add(report, part);
    g_object_unref(part);
  }
  g_mime_message_set_mime_part(message, GMIME_OBJECT(report));
  g_object_unref(report);
  InternetAddress* to = internet_address_mailbox_new(nullptr, c.to.c_str());
  internet_address_list_add(g_mime_message_get_to(message), to);
  g_object_unref(to);
  g_mime_message_set_subject(message, c.subject.c_str(), "utf-8");
  // The offset is in seconds: 3600 is +0100, the same zone as utc_offset_minutes = 60 in the
  // test's fields.
  GTimeZone* zone = g_time_zone_new_offset(3600);
  GDateTime* date = g_date_time_new(zone, 1996, 12, 10, 14, 3, 7);
  g_mime_message_set_date(message, date);
  g_date_time_unref(date);
  g_time_zone_unref(zone);
  g_mime_object_set_header(GMIME_OBJECT(message), "Message-ID", c.message_id.c_str(), nullptr);

  GMimeFormatOptions* format = g_mime_format_options_new();
  g_mime_format_options_set_newline_format(format, GMIME_NEWLINE_FORMAT_DOS);
  GMimeStream* memory = g_mime_stream_mem_new();
  g_mime_object_write_to_stream(GMIME_OBJECT(message), format, memory);
  // The array belongs to the stream, so its bytes are copied into a string before the stream is
  // released.
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory));
  std::string written(reinterpret_cast<const char*>(bytes->data), bytes->len);
  g_object_unref(memory);
  g_mime_format_options_free(format);
  g_object_unref(message);
  return written;
}

// In a text of bare LFs each byte becomes two, hence a buffer of twice the size, which the length
// returned by ToCrlf then cuts down. previous starts as NUL, so an LF at the very start has no CR
// before it.
std::string Crlf(const std::string& text) {
  std::string out(2 * text.size(), '\0');
  char previous = '\0';
  out.resize(output::ToCrlf(text.data(), text.size(), previous, out.data()));
  return out;
}

TEST(ArfLayout, FilledInReportIsWhatGMimeWritesForTheWholeMessage) {
  const std::string feedback =
      "Feedback-Type: abuse\r\nUser-Agent: tolva/0.20\r\nVersion: 1\r\n"
      "Reported-Domain: example.net\r\n";
  // The long address has 11 + 60 + 17 = 88 bytes, past the usual 78 of a header line. The
  // international domain is split into two literals because the c of cher is a hex digit and would
  // be read as part of the \xBC escape.
  const Case cases[] = {
      {.name = "plain values"},
      {.name = "an address long enough to be folded",
       .to = "postmaster@" + std::string(60, 'm') + ".mail.example.net"},
      {.name = "an address with a name-like local part", .to = "\"abuse desk\"@example.net"},
      {.name = "an international domain",
       .to = "abuse@b\xC3\xBC"
             "cher.example"},
      {.name = "a long Message-ID",
       .message_id = "<19961210.1a2b.A.xyz@" + std::string(90, 'd') + ".example.org>"},
      {.name = "a subject to encode and fold",
       .subject = "FW: p\xC3\xADlls" + std::string(20, ' ') +
                  "and more words to make it "
                  "longer than one line of seventy-eight characters, say twice over"},
      {.name = "Latin-1 text in the text part", .body = "Caf\xC3\xA9 near your site\n"},
      {.name = "other 8-bit text in the text part", .body = "\xE2\x82\xAC and \xE6\x97\xA5\n"},
      {.name = "ASCII text without a last line end, CR LF lines",
       .body = "first\r\nsecond\nno end"},
      {.name = "a copy with CR LF, lone CR and no last line end",
       .copy = "\nSubject: x\r\nA: b\rc\n\nbody\r\nlast"},
      {.name = "the header block alone",
       .copy = "Subject: x\nTo: pat@example.org\n",
       .headers_only = true},
      {.name = "a reporter without a name", .reporter = "pat@example.org"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reporter goes into the layout when it is built, so each case needs its own. The deleter
    // also frees it when ASSERT_FALSE leaves the test early.
    std::unique_ptr<output::ArfLayout, void (*)(output::ArfLayout*)> layout(
        output::NewArfLayout(c.reporter), output::FreeArfLayout);
    output::ArfFields fields{.to = c.to,
                             .subject = c.subject,
                             .date = {.year = 1996,
                                      .month = 12,
                                      .day = 10,
                                      .hour = 14,
                                      .minute = 3,
                                      .second = 7,
                                      .utc_offset_minutes = 60},
                             .message_id = c.message_id,
                             .body = c.body,
                             .feedback = feedback};
    // Twice with other values in between, so that remembered forms are used.
    for (int round = 0; round < 2; ++round) {
      std::string head, tail;
      output::RenderReport(*layout, c.headers_only, fields, head, tail);
      // The expected message needs the boundary that the layout picked, so it is read from this
      // round's head; after ChooseBoundary the next round may have another.
      std::string boundary = Boundary(head);
      ASSERT_FALSE(boundary.empty());
      // RenderReport gives the text before and after the copy; the copy itself is put between them
      // here, with CR LF line ends.
      EXPECT_EQ(head + Crlf(c.copy) + tail, WholeMessage(c, feedback, boundary));
      // Short values and the opposite kind of third part are rendered in between, so the second
      // round fails if a slot keeps anything from the render before it.
      output::ArfFields other = fields;
      other.to = "x@example.com";
      other.message_id = "<a@b>";
      other.body = "other\n";
      output::RenderReport(*layout, !c.headers_only, other, head, tail);
      output::ChooseBoundary(*layout);
    }
  }
}

}  // namespace
