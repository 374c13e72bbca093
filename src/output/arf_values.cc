/*
 * Builds the header fields and the text part of a feedback report, and reads dates and encoded
 * text out of received headers. Values go to GMime for encoding and folding, and each folded field
 * then passes through ToCrlf, which turns its LF line ends into CR LF. Plain addresses and ASCII
 * text never reach GMime. Each public function that does reach it calls util::EnsureGMime first,
 * and the helpers here rely on that. ToCrlf's chunked form leaves its one byte of state with the
 * caller.
 */
#include "output/arf_values.h"

#include <cstring>

#include "util/gmime_handles.h"

namespace output {
namespace {

using util::GObjectPtr;
using util::TakeGString;

// A folded header as GMime returns it ends with its line end, LF only.
std::string FoldedField(char* folded) {
  std::string field = ToCrlf(TakeGString(folded));
  // The check keeps the field from getting a second line end, which would read as the empty line
  // that closes a header block.
  if (!field.ends_with("\r\n")) field += "\r\n";
  return field;
}

std::string AddressListField(const char* name, InternetAddressList* list) {
  std::string field = name;
  field += ": ";
  field += TakeGString(internet_address_list_to_string(list, nullptr, TRUE));
  return FoldedField(g_mime_utils_structured_header_fold(nullptr, nullptr, field.c_str()));
}

// Printable ASCII without the characters that would need quoting in an
// address; one "@". GMime writes such an address unchanged.
bool IsPlainAddress(const std::string& address) {
  // At most 72 bytes: with the four of "To: " the line reaches 76, so it never needs folding.
  if (address.empty() || address.size() > 76 - 4) return false;
  int at = 0;
  for (char c : address) {
    if (c == '@') {
      ++at;
      continue;
    }
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 std::strchr(".-_+=", c) != nullptr;
    if (!plain) return false;
  }
  return at == 1 && address.front() != '@' && address.back() != '@';
}

bool IsAscii(std::string_view text) {
  for (char c : text) {
    // Without the cast a signed char would hold the UTF-8 byte 0xC3 as -61, and the test would
    // never be true.
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::string FromField(const std::string& mailbox, std::string& domain) {
  util::EnsureGMime();
  GObjectPtr<InternetAddressList> list(internet_address_list_parse(nullptr, mailbox.c_str()));
  // Text that does not parse gives an empty list, so the field is still written, with no address,
  // and `domain` stays empty.
  if (!list) list.reset(internet_address_list_new());
  domain.clear();
  if (internet_address_list_length(list.get()) > 0) {
    InternetAddress* first = internet_address_list_get_address(list.get(), 0);
    if (INTERNET_ADDRESS_IS_MAILBOX(first)) {
      std::string address = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(first));
      size_t at = address.rfind('@');
      if (at != std::string::npos) domain = address.substr(at + 1);
    }
  }
  return AddressListField("From", list.get());
}

std::string ToField(const std::string& address) {
  if (IsPlainAddress(address)) return "To: " + address + "\r\n";
  util::EnsureGMime();
  GObjectPtr<InternetAddressList> list(internet_address_list_new());
  GObjectPtr<InternetAddress> mailbox(internet_address_mailbox_new(nullptr, address.c_str()));
  internet_address_list_add(list.get(), mailbox.get());
  return AddressListField("To", list.get());
}

std::string SubjectField(const std::string& subject) {
  util::EnsureGMime();
  std::string field = "Subject: ";
  field += TakeGString(g_mime_utils_header_encode_text(nullptr, subject.c_str(), nullptr));
  return FoldedField(g_mime_utils_unstructured_header_fold(nullptr, nullptr, field.c_str()));
}

std::string DateField(const platform::ClockReading& d) {
  util::EnsureGMime();
  GTimeZone* zone = g_time_zone_new_offset(d.utc_offset_minutes * 60);
  GDateTime* date = g_date_time_new(zone, d.year, d.month, d.day, d.hour, d.minute, d.second);
  g_time_zone_unref(zone);
  std::string field = "Date: " + TakeGString(g_mime_utils_header_format_date(date)) + "\r\n";
  g_date_time_unref(date);
  return field;
}

std::string TextPart(const std::string& text) {
  if (IsAscii(text)) {
    return "Content-Type: text/plain; charset=us-ascii\r\nContent-Transfer-Encoding: "
           "7bit\r\n\r\n" +
           ToCrlf(text);
  }
  util::EnsureGMime();
  GObjectPtr<GMimeTextPart> part(g_mime_text_part_new_with_subtype("plain"));
  g_mime_text_part_set_text(part.get(), text.c_str());
  util::FormatOptionsPtr format(g_mime_format_options_new());
  g_mime_format_options_set_newline_format(format.get(), GMIME_NEWLINE_FORMAT_DOS);
  GObjectPtr<GMimeStream> memory(g_mime_stream_mem_new());
  g_mime_object_write_to_stream(GMIME_OBJECT(part.get()), format.get(), memory.get());
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory.get()));
  // The stream owns the bytes, so they are copied out before `memory` releases it.
  return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

std::string ReceivedDate(std::string_view received) {
  util::EnsureGMime();
  for (size_t end = received.size(); end > 0;) {
    // Each candidate runs to the end of the whole value, not to the next semicolon. In "by a; DATE
    // (b; c)" the last semicolon leaves " c)", which is no date, so the search moves left to the
    // one before DATE.
    size_t semicolon = received.rfind(';', end - 1);
    if (semicolon == std::string_view::npos) break;
    const std::string candidate(received.substr(semicolon + 1));
    GDateTime* date = g_mime_utils_header_decode_date(candidate.c_str());
    if (date != nullptr) {
      std::string text = TakeGString(g_mime_utils_header_format_date(date));
      g_date_time_unref(date);
      return text;
    }
    end = semicolon;
  }
  return "";
}

std::string DecodeHeaderText(const std::string& text) {
  util::EnsureGMime();
  return TakeGString(g_mime_utils_header_decode_text(nullptr, text.c_str()));
}

size_t ToCrlf(const char* in, size_t size, char& previous, char* out) {
  char* o = out;
  const char* end = in + size;
  while (in < end) {
    const char* lf = static_cast<const char*>(std::memchr(in, '\n', static_cast<size_t>(end - in)));
    const char* stop = lf != nullptr ? lf : end;
    size_t n = static_cast<size_t>(stop - in);
    std::memcpy(o, in, n);
    o += n;
    // An empty piece leaves `previous` alone, so a chunk ending in CR followed by one starting
    // with LF gives a single CR LF.
    if (n > 0) previous = stop[-1];
    if (lf == nullptr) break;
    if (previous != '\r') *o++ = '\r';
    *o++ = '\n';
    // In "\r\n\n" the second LF has an empty piece before it; were `previous` still the CR, that
    // LF would go out bare.
    previous = '\n';
    in = lf + 1;
  }
  return static_cast<size_t>(o - out);
}

std::string ToCrlf(std::string_view text) {
  // Text of line feeds only doubles in size, so this is the largest result; the resize cuts it to
  // the bytes written.
  std::string out(2 * text.size(), '\0');
  char previous = '\0';
  out.resize(ToCrlf(text.data(), text.size(), previous, out.data()));
  return out;
}

}  // namespace output
