/*
 * Finds the base64 and quoted-printable parts of a stored copy that hold listed addresses, and
 * prepares redacted bytes to take their place. EncodedPartReplacements parses the byte range,
 * Visit walks down the MIME tree, and VisitLeaf decodes, redacts and encodes each such part again,
 * noting the file range it replaces. RedactPartContent applies the same redaction to a part in
 * memory and swaps its content. A part without a listed address is left as it is.
 */
#include "output/arf_encoded_parts.h"

#include <algorithm>

#include "platform/file_system.h"
#include "util/gmime_handles.h"

namespace output {
namespace {

using util::GObjectPtr;

// Copies the bytes out, since the array belongs to the stream and goes away with it.
std::string StreamBytes(GMimeStream* memory) {
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory));
  return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

// The part's content decoded; false when it has none.
bool DecodedContent(GMimePart* part, std::string& decoded) {
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  if (content == nullptr) return false;
  GObjectPtr<GMimeStream> memory(g_mime_stream_mem_new());
  if (g_mime_data_wrapper_write_to_stream(content, memory.get()) < 0) return false;
  decoded = StreamBytes(memory.get());
  return true;
}

// The flush is needed for the tail: base64 turns three bytes into four characters, so of a
// four-byte text the last byte waits in the filter until then.
std::string Encoded(const std::string& text, GMimeContentEncoding encoding) {
  GObjectPtr<GMimeStream> memory(g_mime_stream_mem_new());
  GObjectPtr<GMimeStream> filtered(g_mime_stream_filter_new(memory.get()));
  GObjectPtr<GMimeFilter> encoder(g_mime_filter_basic_new(encoding, TRUE));
  g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered.get()), encoder.get());
  g_mime_stream_write(filtered.get(), text.data(), text.size());
  g_mime_stream_flush(filtered.get());
  return StreamBytes(memory.get());
}

// What one walk shares. `fd` is a descriptor apart from the parser's, used to look at single
// stored bytes.
struct Walk {
  const RedactList& list;
  int fd;
  std::vector<CopyReplacement>& replacements;
};

void VisitLeaf(Walk& walk, GMimePart* part) {
  const GMimeContentEncoding encoding = g_mime_part_get_content_encoding(part);
  if (encoding != GMIME_CONTENT_ENCODING_BASE64 &&
      encoding != GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE) {
    return;  // its bytes are its text: the copy's reader redacts them
  }
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  if (content == nullptr) return;
  GMimeStream* stored = g_mime_data_wrapper_get_stream(content);
  // The bounds are offsets in the file itself, because the parser keeps its contents there, and so
  // they can be compared with the copy reader's position. An empty or unbounded range is skipped.
  const int64_t begin = stored->bound_start;
  const int64_t end = stored->bound_end;
  if (begin < 0 || end <= begin) return;
  std::string decoded;
  if (!DecodedContent(part, decoded)) return;
  int found = 0;
  const std::string redacted = Redacted(walk.list, decoded, found);
  if (found == 0) return;
  std::string bytes = Encoded(redacted, encoding);
  // The line end before the next boundary belongs to the boundary: the
  // part's bytes end as they did.
  char last = '\0';
  size_t got = 0;
  platform::ReadAt(walk.fd, &last, 1, end - 1, got);
  // If the stored part ends in "D" and the encoder closed with a line end, that line end is
  // dropped, or an extra one would stand before the boundary. When the byte could not be read, the
  // encoder's ending stays.
  if (got == 1 && last != '\n' && bytes.ends_with('\n')) bytes.pop_back();
  walk.replacements.push_back({begin, end, std::move(bytes), found});
}

// Goes depth first through multiparts and attached messages, so an encoded part inside a forwarded
// mail is found too.
void Visit(Walk& walk, GMimeObject* object) {
  if (GMIME_IS_MULTIPART(object)) {
    GMimeMultipart* multipart = GMIME_MULTIPART(object);
    const int parts = g_mime_multipart_get_count(multipart);
    for (int i = 0; i < parts; ++i) Visit(walk, g_mime_multipart_get_part(multipart, i));
  } else if (GMIME_IS_MESSAGE_PART(object)) {
    GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
    if (inner != nullptr && g_mime_message_get_mime_part(inner) != nullptr) {
      Visit(walk, g_mime_message_get_mime_part(inner));
    }
  } else if (GMIME_IS_PART(object)) {
    VisitLeaf(walk, GMIME_PART(object));
  }
}

}  // namespace

// Returns 0 or the errno of a failed open. A range that yields no message is no error: it gives 0
// and an empty list.
int EncodedPartReplacements(const std::string& path, int64_t begin, int64_t end,
                            const RedactList& list, std::vector<CopyReplacement>& replacements) {
  replacements.clear();
  if (list.patterns.empty()) return 0;
  util::EnsureGMime();
  int err = 0;
  int fd = platform::OpenForReading(path, err);
  if (fd < 0) return err;
  {
    // The stream owns its own descriptor and reads the copy where it lies;
    // the parts' contents stay in the file.
    int parsed = platform::OpenForReading(path, err);
    if (parsed < 0) {
      platform::CloseFile(fd);
      return err;
    }
    GObjectPtr<GMimeStream> source(g_mime_stream_fs_new_with_bounds(parsed, begin, end));
    GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(source.get()));
    // Keeps each part's content as a range of the file. Without it the contents would be loaded
    // into memory and their bounds would no longer be file offsets.
    g_mime_parser_set_persist_stream(parser.get(), TRUE);
    GObjectPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
    if (message && g_mime_message_get_mime_part(message.get()) != nullptr) {
      Walk walk{list, fd, replacements};
      Visit(walk, g_mime_message_get_mime_part(message.get()));
    }
  }
  platform::CloseFile(fd);
  // The copy reader moves forward only and looks at one replacement at a time: one listed after a
  // later range would be passed over.
  std::sort(replacements.begin(), replacements.end(),
            [](const CopyReplacement& a, const CopyReplacement& b) { return a.begin < b.begin; });
  return 0;
}

// Returns how many addresses were redacted; at 0 the part has not been touched.
int RedactPartContent(GMimePart* part, const RedactList& list) {
  std::string decoded;
  if (list.patterns.empty() || !DecodedContent(part, decoded)) return 0;
  int found = 0;
  const std::string redacted = Redacted(list, decoded, found);
  if (found == 0) return 0;
  GObjectPtr<GMimeStream> memory(
      g_mime_stream_mem_new_with_buffer(redacted.data(), redacted.size()));
  // The default encoding marks these bytes as plain, which they are after decoding. The part's own
  // transfer encoding is not changed here.
  GObjectPtr<GMimeDataWrapper> content(
      g_mime_data_wrapper_new_with_stream(memory.get(), GMIME_CONTENT_ENCODING_DEFAULT));
  g_mime_part_set_content(part, content.get());
  return found;
}

}  // namespace output
