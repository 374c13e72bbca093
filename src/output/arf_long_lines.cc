/*
 * Finds copies whose lines are too long for mail and writes them anew through GMime.
 * WriteArfReports asks HasLongLine when no addresses are listed, and otherwise makes the same test
 * in its own scan. For such a copy it calls WriteReencodedCopy once per report, after flushing
 * that report's buffer, because the bytes here go straight to the descriptor. The copy is parsed
 * into a message, its fields and parts are changed in memory, and GMime writes the result.
 */
#include "output/arf_long_lines.h"

#include <cerrno>
#include <cstring>

#include "output/arf_encoded_parts.h"
#include "platform/file_system.h"
#include "util/gmime_handles.h"

namespace output {
namespace {

using util::GObjectPtr;

// Header fields: the reporter's addresses redacted, and a field whose raw
// form has a line too long for mail written anew, which GMime folds.
void PrepareHeaders(GMimeObject* object, const RedactList& redact) {
  GMimeHeaderList* headers = g_mime_object_get_header_list(object);
  const int count = g_mime_header_list_get_count(headers);
  for (int i = 0; i < count; ++i) {
    GMimeHeader* header = g_mime_header_list_get_header_at(headers, i);
    const char* raw = g_mime_header_get_raw_value(header);
    if (raw == nullptr) continue;
    int replaced = 0;
    std::string value = RedactedField(redact, raw, replaced);
    // Set only when an address was replaced, so that other fields keep their raw bytes.
    if (replaced > 0) g_mime_header_set_raw_value(header, value.c_str());
    bool long_line = false;
    // The name and its colon share the first line with the value: "Subject" starts the count at 8.
    size_t line = std::strlen(g_mime_header_get_name(header)) + 1;
    for (char c : value) {
      line = c == '\n' ? 0 : line + 1;
      long_line = long_line || line > kLongestMailLine;
    }
    if (long_line) {
      // Built from the redacted value, so the rewritten field does not bring an address back.
      std::string unfolded = util::TakeGString(g_mime_utils_header_unfold(value.c_str()));
      g_mime_header_set_value(header, nullptr, unfolded.c_str(), nullptr);
    }
  }
}

// Every part's header fields and content redacted, a forwarded message's
// parts included; each leaf encoded for a 7-bit transport.
void PreparePart(GMimeObject*, GMimeObject* part, gpointer data) {
  const RedactList& redact = *static_cast<const RedactList*>(data);
  PrepareHeaders(part, redact);
  if (GMIME_IS_MESSAGE_PART(part)) {
    GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(part));
    if (inner == nullptr) return;
    PrepareHeaders(GMIME_OBJECT(inner), redact);
    // GMime's walk stops at a forwarded message, so its parts need a walk of their own.
    g_mime_message_foreach(inner, PreparePart, data);
    return;
  }
  // A multipart has no content of its own; the walk reaches its children separately.
  if (!GMIME_IS_PART(part)) return;
  GMimePart* leaf = GMIME_PART(part);
  RedactPartContent(leaf, redact);
  // Chosen after redaction, which may have changed the content.
  GMimeContentEncoding best =
      g_mime_part_get_best_content_encoding(leaf, GMIME_ENCODING_CONSTRAINT_7BIT);
  // When 7bit would do, the part keeps the encoding it has.
  if (best != GMIME_CONTENT_ENCODING_7BIT) g_mime_part_set_content_encoding(leaf, best);
}

}  // namespace

bool HasLongLine(CopyReader& reader, char* chunk, size_t chunk_size, int& err) {
  err = 0;
  // Kept outside the read loop, so a line split between two chunks is counted whole.
  size_t line = 0;
  bool found = false;
  ptrdiff_t got;
  while (!found && (got = ReadCopy(reader, chunk, chunk_size)) > 0) {
    for (ptrdiff_t i = 0; i < got; ++i) {
      if (chunk[i] == '\n') {
        line = 0;
      } else if (chunk[i] != '\r' && ++line > kLongestMailLine) {
        found = true;
        break;
      }
    }
  }
  if (!found && got < 0) err = reader.err;
  SetHeadersOnly(reader, reader.headers_only);
  return found;
}

int WriteReencodedCopy(int fd, const std::string& path, int64_t begin, int64_t end,
                       bool headers_only, const RedactList& redact) {
  util::EnsureGMime();
  int err = 0;
  int in = platform::OpenForReading(path, err);
  if (in < 0) return err;
  // The stream owns `in` and reads the copy where it lies.
  GObjectPtr<GMimeStream> source(g_mime_stream_fs_new_with_bounds(in, begin, end));
  GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(source.get()));
  g_mime_parser_set_persist_stream(parser.get(), TRUE);
  GObjectPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
  if (!message) return EINVAL;
  PrepareHeaders(GMIME_OBJECT(message.get()), redact);
  if (!headers_only) {
    void* data = const_cast<RedactList*>(&redact);
    g_mime_message_foreach(message.get(), PreparePart, data);
  }

  util::FormatOptionsPtr format(g_mime_format_options_new());
  g_mime_format_options_set_newline_format(format.get(), GMIME_NEWLINE_FORMAT_DOS);
  GObjectPtr<GMimeStream> out(g_mime_stream_fs_new(fd));
  // The caller still writes the closing boundary to `fd` and closes it.
  g_mime_stream_fs_set_owner(GMIME_STREAM_FS(out.get()), FALSE);
  ssize_t written;
  if (headers_only) {
    std::string head =
        util::TakeGString(g_mime_object_get_headers(GMIME_OBJECT(message.get()), format.get()));
    written = g_mime_stream_write(out.get(), head.data(), head.size());
  } else {
    written = g_mime_object_write_to_stream(GMIME_OBJECT(message.get()), format.get(), out.get());
  }
  // EIO stands in when errno is unset, so that a failure is not returned as 0.
  if (written < 0 || g_mime_stream_flush(out.get()) != 0) return errno != 0 ? errno : EIO;
  return 0;
}

}  // namespace output
