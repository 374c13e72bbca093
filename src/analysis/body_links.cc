#include "analysis/body_links.h"

#include <gmime/gmime.h>

#include <cerrno>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "analysis/html_links.h"
#include "platform/file_system.h"
#include "util/gmime_handles.h"

namespace analysis {
namespace {

template <typename T>
using Owned = util::GObjectPtr<T>;

// Small enough for the stack: a buffer from the heap, zero-filled and freed
// for every copy, was a measurable share of reading one.
constexpr size_t kReadSize = 16 * 1024;

bool IsUtf8OrAscii(const char* charset) {
  return g_ascii_strcasecmp(charset, "utf-8") == 0 || g_ascii_strcasecmp(charset, "utf8") == 0 ||
         g_ascii_strcasecmp(charset, "us-ascii") == 0;
}

// What a part's decoded bytes go to: the text scanner, or first a buffer
// for the HTML parser while the part is small enough for it.
struct PartReader {
  PartReader(LinkList& into, bool is_html) : list(into), text(into), html(is_html) {}
  LinkList& list;
  LinkScanner text;
  bool html;
  std::string document;

  void Take(std::string_view bytes) {
    if (html && document.size() + bytes.size() <= kMaxHtmlPartSize) {
      document.append(bytes);
      return;
    }
    if (html) {
      html = false;
      ScanText(text, document);
      std::string().swap(document);
    }
    ScanText(text, bytes);
  }
  void Finish() {
    if (html) ScanHtml(document, list);
    EndText(text);
  }
};

// Reads `source` from its start through the decoding filters into `reader`.
int ReadDecoded(GMimeStream* source, GMimeContentEncoding encoding, const char* charset,
                PartReader& reader, std::span<char> buffer) {
  if (g_mime_stream_reset(source) != 0) return EIO;
  Owned<GMimeStream> filtered(g_mime_stream_filter_new(source));
  auto* filters = GMIME_STREAM_FILTER(filtered.get());
  if (encoding == GMIME_CONTENT_ENCODING_BASE64 ||
      encoding == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE ||
      encoding == GMIME_CONTENT_ENCODING_UUENCODE) {
    Owned<GMimeFilter> decode(g_mime_filter_basic_new(encoding, FALSE));
    g_mime_stream_filter_add(filters, decode.get());
  }
  if (charset != nullptr && !IsUtf8OrAscii(charset)) {
    // An unknown charset leaves the bytes as they are.
    Owned<GMimeFilter> convert(g_mime_filter_charset_new(charset, "UTF-8"));
    if (convert != nullptr) g_mime_stream_filter_add(filters, convert.get());
  }
  for (;;) {
    errno = 0;
    ssize_t got = g_mime_stream_read(filtered.get(), buffer.data(), buffer.size());
    if (got < 0) return errno != 0 ? errno : EIO;
    if (got == 0) break;
    reader.Take(std::string_view(buffer.data(), static_cast<size_t>(got)));
  }
  reader.Finish();
  return 0;
}

int ReadPart(GMimeObject* object, LinkList& list, std::span<char> buffer) {
  GMimeContentType* type = g_mime_object_get_content_type(object);
  const bool plain = type == nullptr || g_mime_content_type_is_type(type, "text", "plain");
  const bool html = type != nullptr && g_mime_content_type_is_type(type, "text", "html");
  if (!plain && !html) return 0;
  GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(object));
  if (content == nullptr) return 0;
  PartReader reader(list, html);
  return ReadDecoded(g_mime_data_wrapper_get_stream(content),
                     g_mime_data_wrapper_get_encoding(content),
                     g_mime_object_get_content_type_parameter(object, "charset"), reader, buffer);
}

// Whether the copy at `start` opens with "From " or ">From ", as a line of
// a mailbox does; the stream is left at `start`.
int OpensWithFromLine(GMimeStream* stream, gint64 start, bool& from_line) {
  char head[6];
  size_t have = 0;
  while (have < sizeof head) {
    errno = 0;
    ssize_t got = g_mime_stream_read(stream, head + have, sizeof head - have);
    if (got < 0) return errno != 0 ? errno : EIO;
    if (got == 0) break;
    have += static_cast<size_t>(got);
  }
  std::string_view opening(head, have);
  if (opening.starts_with('>')) opening.remove_prefix(1);
  from_line = opening.starts_with("From ");
  return g_mime_stream_seek(stream, start, GMIME_STREAM_SEEK_SET) < 0 ? EIO : 0;
}

}  // namespace

int ReadObjectLinks(GMimeObject* object, LinkList& list) {
  util::EnsureGMime();
  char buffer[kReadSize];
  // Depth first in the order of the parts, without recursion.
  std::vector<GMimeObject*> stack = {object};
  while (!stack.empty()) {
    GMimeObject* next = stack.back();
    stack.pop_back();
    if (next == nullptr) continue;
    if (GMIME_IS_MULTIPART(next)) {
      GMimeMultipart* multipart = GMIME_MULTIPART(next);
      for (int i = g_mime_multipart_get_count(multipart); i > 0; --i) {
        stack.push_back(g_mime_multipart_get_part(multipart, i - 1));
      }
    } else if (GMIME_IS_MESSAGE_PART(next)) {
      GMimeMessage* message = g_mime_message_part_get_message(GMIME_MESSAGE_PART(next));
      if (message != nullptr) stack.push_back(g_mime_message_get_mime_part(message));
    } else if (GMIME_IS_MESSAGE(next)) {
      stack.push_back(g_mime_message_get_mime_part(GMIME_MESSAGE(next)));
    } else if (GMIME_IS_PART(next) && !GMIME_IS_MESSAGE_PARTIAL(next)) {
      if (int err = ReadPart(next, list, buffer)) return err;
    }
  }
  return 0;
}

int ReadStreamLinks(GMimeStream* stream, LinkList& list) {
  util::EnsureGMime();
  const gint64 start = g_mime_stream_tell(stream);
  bool from_line = false;
  if (int err = OpensWithFromLine(stream, start, from_line)) return err;
  Owned<GMimeParser> parser(g_mime_parser_new_with_stream(stream));
  // Parts stay in the stream and are read from there, not copied to memory.
  g_mime_parser_set_persist_stream(parser.get(), TRUE);
  // Only the parts are read: parsed as a part, the copy's header block
  // gives the same parts without the message around them, whose address,
  // date and message-id fields were a tenth of the cost of reading a copy.
  // A mailbox's "From " line before the header block is stepped over by
  // the message parser alone.
  if (from_line) {
    Owned<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
    if (message != nullptr) return ReadObjectLinks(GMIME_OBJECT(message.get()), list);
  } else {
    Owned<GMimeObject> part(g_mime_parser_construct_part(parser.get(), nullptr));
    if (part != nullptr) return ReadObjectLinks(part.get(), list);
  }
  // No header block GMime can read: the whole copy is one text.
  if (g_mime_stream_seek(stream, start, GMIME_STREAM_SEEK_SET) < 0) return EIO;
  char buffer[kReadSize];
  PartReader reader(list, false);
  for (;;) {
    errno = 0;
    ssize_t got = g_mime_stream_read(stream, buffer, sizeof buffer);
    if (got < 0) return errno != 0 ? errno : EIO;
    if (got == 0) break;
    reader.Take(std::string_view(buffer, static_cast<size_t>(got)));
  }
  reader.Finish();
  return 0;
}

int ReadFileLinks(std::string_view path, LinkList& list) {
  int err = 0;
  const int fd = platform::OpenRegularForReading(path, err);
  if (fd < 0) return err;
  util::EnsureGMime();
  Owned<GMimeStream> stream(g_mime_stream_fs_new(fd));  // closes the descriptor
  return ReadStreamLinks(stream.get(), list);
}

int ReadRangeLinks(std::string_view path, int64_t begin, int64_t end, LinkList& list) {
  int err = 0;
  const int fd = platform::OpenRegularForReading(path, err);
  if (fd < 0) return err;
  util::EnsureGMime();
  Owned<GMimeStream> file(g_mime_stream_fs_new(fd));  // closes the descriptor
  Owned<GMimeStream> copy(g_mime_stream_substream(file.get(), begin, end));
  return ReadStreamLinks(copy.get(), list);
}

}  // namespace analysis
