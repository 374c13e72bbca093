// The bytes of a feedback report as GMime writes them, taken apart once per
// run: fixed pieces, the boundary, and slots for what changes from report to
// report. A slot's bytes are written by GMime too, once per distinct value,
// so a report costs copying bytes instead of building and formatting some
// fifty library objects.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace output {

struct ArfLayout;  // the library's objects and the pieces taken from them

// What changes from report to report.
struct ArfFields {
  std::string_view to;          // the complaint address
  std::string_view subject;     // the whole Subject text, UTF-8
  platform::ClockReading date;  // for the Date field
  std::string_view message_id;  // with its angle brackets
  std::string_view body;        // the text part, LF line ends
  std::string_view feedback;    // the feedback part's fields, CR LF line ends
};

ArfLayout* NewArfLayout(std::string_view reporter);
void FreeArfLayout(ArfLayout* layout);

// The reporter the layout was made for, and the domain of its address.
const std::string& LayoutReporter(const ArfLayout& layout);
const std::string& ReporterDomain(const ArfLayout& layout);

// Has GMime choose a new boundary for the reports that follow.
void ChooseBoundary(ArfLayout& layout);

// Sets `head` to the report's bytes before the attached copy, and `tail` to
// those after it. With `headers_only` the copy is attached as its header
// block alone (text/rfc822-headers).
void RenderReport(ArfLayout& layout, bool headers_only, const ArfFields& fields, std::string& head,
                  std::string& tail);

// Line ends made CR LF as GMime's newline filter makes them: a LF gets a CR
// unless one comes before it; `previous` carries the last byte over chunks.
// `out` has room for twice `size`. Returns the bytes written.
size_t ToCrlf(const char* in, size_t size, char& previous, char* out);

// An RFC 2047 header text decoded to UTF-8.
std::string DecodeHeaderText(const std::string& text);

}  // namespace output
