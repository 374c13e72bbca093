// The values of a feedback report that need MIME encoding, as GMime encodes
// and folds them: header fields and a text part that is not plain ASCII.
// Each is returned whole, CR LF line ends included; the report's framing
// around them is written by the report writer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace output {

// "From: " + the mailbox; `domain` gets the domain of its address.
std::string FromField(const std::string& mailbox, std::string& domain);

// "To: " + the address: written as it is when it is a plain ASCII address,
// else by GMime (a non-ASCII domain in its IDNA form).
std::string ToField(const std::string& address);

// "Subject: " + the UTF-8 text, encoded and folded.
std::string SubjectField(const std::string& subject);

// "Date: " + the date in RFC 5322 form.
std::string DateField(const platform::ClockReading& date);

// A text/plain part (its header and content) for UTF-8 text: GMime picks the
// charset and transfer encoding. Plain ASCII text is framed directly.
std::string TextPart(const std::string& text);

// The date of a Received field's value (the text after one of its ";"
// that reads as a date, the last first), in RFC 5322 form with its own
// zone; "" when none does. Comments around it ("(envelope-from ...)") are
// never part of it.
std::string ReceivedDate(std::string_view received);

// An RFC 2047 header text decoded to UTF-8.
std::string DecodeHeaderText(const std::string& text);

// Line ends made CR LF the way GMime's newline filter makes them: a LF gets
// a CR unless one comes before it; `previous` carries the last byte over
// chunks. `out` has room for twice `size`. Returns the bytes written.
size_t ToCrlf(const char* in, size_t size, char& previous, char* out);
std::string ToCrlf(std::string_view text);

}  // namespace output
