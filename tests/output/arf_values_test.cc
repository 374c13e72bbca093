// Reports written with their framing done by hand and only the values
// encoded by GMime must read back through GMime's own parser with every
// value as it was given, whatever its form.
#include "output/arf_values.h"

#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <string>

#include "output/arf_report.h"
#include "support/scratch.h"
#include "util/gmime_handles.h"

namespace {

using testsupport::ReadFile;
using testsupport::ScratchDir;
using testsupport::WriteFile;
using util::GObjectPtr;
using util::TakeGString;

// A row pairs the values that go into a report with those that must come out of it. The defaults
// make a plain report, so a row sets only the fields it is about, in the order declared here, as
// designated initializers require.
struct Case {
  const char* name;
  std::string reporter = "Pat Example <pat@example.org>";
  std::string to = "abuse@example.net";
  std::string message_lines = "Unsolicited bulk mail";
  std::string copy = "Subject: Cheap pills\nTo: pat@example.org\n\nBuy now.\n";
  bool headers_only = false;
  // What the parser must give back.
  std::string from_back = "Pat Example <pat@example.org>";
  std::string to_back = "abuse@example.net";
  std::string subject_back = "FW: Cheap pills";
};

// At 116 bytes this must be folded, and its non-ASCII letter must be encoded. The run of 20 spaces
// shows up a fold or a join of encoded words that loses or adds white space.
const std::string kLongSubject = "p\xC3\xADlls" + std::string(20, ' ') +
                                 "and more words to make it longer than one line of "
                                 "seventy-eight characters, say twice over";

// Writing the wrapper to a stream undoes the transfer encoding. The bytes belong to the memory
// stream, so they are copied before it goes. The argument must be a GMimePart, which a
// message/rfc822 part is not.
std::string PartText(GMimeObject* part) {
  GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
  GObjectPtr<GMimeStream> memory(g_mime_stream_mem_new());
  g_mime_data_wrapper_write_to_stream(content, memory.get());
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory.get()));
  return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

TEST(ArfValues, ReportsReadBackThroughGMimeWithEveryValueAsGiven) {
  // The international domain is split into two literals because "c" is a hex digit and would be
  // read as part of the escape \xBC. The copy with mixed line ends begins with an empty line, so
  // it has no headers and its "Subject: x" is body text, hence "(no subject)".
  const Case cases[] = {
      {.name = "plain values"},
      {.name = "an address long enough to be folded",
       .to = "postmaster@" + std::string(60, 'm') + ".mail.example.net",
       .to_back = "postmaster@" + std::string(60, 'm') + ".mail.example.net"},
      {.name = "an address with a quoted local part",
       .to = "\"abuse desk\"@example.net",
       .to_back = "\"abuse desk\"@example.net"},
      {.name = "an international domain",
       .to = "abuse@b\xC3\xBC"
             "cher.example",
       .to_back = "abuse@xn--bcher-kva.example"},
      {.name = "a subject to encode and fold",
       .copy = "Subject: " + kLongSubject + "\n\nbody\n",
       .subject_back = "FW: " + kLongSubject},
      {.name = "Latin-1 text in the text part", .message_lines = "Caf\xC3\xA9 near your site"},
      {.name = "other 8-bit text in the text part",
       .message_lines = "\xE2\x82\xAC and \xE6\x97\xA5"},
      {.name = "a copy with CR LF, lone CR and no last line end",
       .copy = "\nSubject: x\r\nA: b\rc\n\nbody\r\nlast",
       .subject_back = "FW: (no subject)"},
      {.name = "the header block alone",
       .copy = "Subject: Cheap pills\nTo: pat@example.org\n\nbody\n",
       .headers_only = true},
      {.name = "a reporter without a name",
       .reporter = "pat@example.org",
       .from_back = "pat@example.org"},
      {.name = "a reporter's name to encode",
       .reporter = "P\xC3\xA1t Ex\xC3\xA1mple <pat@example.org>",
       .from_back = "P\xC3\xA1t Ex\xC3\xA1mple <pat@example.org>"},
  };
  util::EnsureGMime();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteFile(dir / "copy", c.copy);
    // A limit of 1 is below the size of the copy and forces the header-only form. With 0 the whole
    // copy is kept, so 0 does not mean a limit of no bytes.
    output::ArfInput input{
        .run = {.reporter = c.reporter,
                .subject = "Unsolicited",
                .message_lines = {c.message_lines},
                .version = "0.20",
                .size_limit = c.headers_only ? 1 : 0},
        .copy = {.path = dir / "copy"},
        .report = {.path = dir / "report",
                   .complaint_address = c.to,
                   .reason = "This message names example.net in its Path header.",
                   .date = {.year = 1996, .month = 12, .day = 10, .hour = 14, .minute = 3},
                   .unique_token = "19961210.a"},
    };
    output::WriteArfReport(input);
    const std::string raw = ReadFile(dir / "report");

    GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(raw.data(), raw.size()));
    GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GObjectPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
    // The checks below need the message, so a failed parse ends the test here, along with the
    // cases still to come.
    ASSERT_TRUE(message);
    EXPECT_EQ(TakeGString(internet_address_list_to_string(g_mime_message_get_from(message.get()),
                                                          nullptr, FALSE)),
              c.from_back);
    EXPECT_EQ(TakeGString(internet_address_list_to_string(g_mime_message_get_to(message.get()),
                                                          nullptr, FALSE)),
              c.to_back);
    EXPECT_EQ(std::string(g_mime_message_get_subject(message.get())), c.subject_back);
    // The unique token comes before the "@" and the domain of the reporter's address after it. One
    // value fits each row because the reporters are all at example.org.
    EXPECT_STREQ(g_mime_message_get_message_id(message.get()), "19961210.a@example.org");

    GMimeObject* body = g_mime_message_get_mime_part(message.get());
    ASSERT_TRUE(GMIME_IS_MULTIPART(body));
    GMimeMultipart* report = GMIME_MULTIPART(body);
    ASSERT_EQ(g_mime_multipart_get_count(report), 3);
    GMimeObject* text = g_mime_multipart_get_part(report, 0);
    ASSERT_TRUE(GMIME_IS_TEXT_PART(text));
    std::string decoded = TakeGString(g_mime_text_part_get_text(GMIME_TEXT_PART(text)));
    // The text comes back as UTF-8 whatever charset the part declares, so one comparison serves
    // both \xC3\xA9, which Latin-1 has, and the euro sign, which it lacks.
    EXPECT_NE(decoded.find(c.message_lines + "\r\n"), std::string::npos) << decoded;
    GMimeObject* third = g_mime_multipart_get_part(report, 2);
    GMimeContentType* type = g_mime_object_get_content_type(third);
    EXPECT_STREQ(g_mime_content_type_get_media_subtype(type),
                 c.headers_only ? "rfc822-headers" : "rfc822");
    if (c.headers_only) {
      // The block is expected with the line end of its last header but without the empty line:
      // "\n\n" is found at offset 40, so 41 bytes are kept. A copy with no empty line would give
      // npos + 1, which is 0, and an empty string.
      EXPECT_EQ(PartText(third), output::ToCrlf(c.copy.substr(0, c.copy.find("\n\n") + 1)));
    }
  }
}

TEST(ArfValues, LineEndsBecomeCrLfOnceAcrossChunks) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a\nb", "a\r\nb"}, {"a\r\nb\n", "a\r\nb\r\n"}, {"\n\n", "\r\n\r\n"}, {"a\rb", "a\rb"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(output::ToCrlf(c.in), c.out) << c.in;
  // A CR at the end of one chunk and its LF at the start of the next.
  char out[8];
  // Carries the last byte of one call over to the next. If it were lost, the second call would
  // take its LF for a bare one and the result would be "x\r\r\n".
  char previous = '\0';
  size_t first = output::ToCrlf("x\r", 2, previous, out);
  size_t second = output::ToCrlf("\n", 1, previous, out + first);
  EXPECT_EQ(std::string(out, first + second), "x\r\n");
}

// Arrival-Date is the date alone: the comments a receiving server writes
// around it name the envelope sender, often the reporter's own address.
TEST(ArfValues, ReceivedDateIsTheDateAloneOrNothing) {
  // The date is formatted anew, not cut out of the header: "4 Jan" becomes "04 Jan" and "(PST)"
  // goes.
  const struct {
    const char* received;
    const char* date;
  } cases[] = {
      {"from a by b with ESMTP id 1; Tue, 10 Dec 1996 13:58:01 +0100",
       "Tue, 10 Dec 1996 13:58:01 +0100"},
      {"from a by b; Mon, 4 Jan 2027 10:00:00 -0800 (PST)", "Mon, 04 Jan 2027 10:00:00 -0800"},
      {"from a by b; Tue, 10 Dec 1996 13:58:01 +0100 (envelope-from "
       "<bounce-pat=example.org@list.example>)",
       "Tue, 10 Dec 1996 13:58:01 +0100"},
      // A ";" inside the comment after the date: an earlier one holds it.
      {"from a by b; Tue, 10 Dec 1996 13:58:01 +0100 (envelope-from <a;pat@example.org>)",
       "Tue, 10 Dec 1996 13:58:01 +0100"},
      {"from a by b (envelope-from pat@example.org)", ""},
      {"from a by b; (envelope-from pat@example.org)", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(output::ReceivedDate(c.received), c.date) << c.received;
}

}  // namespace
