#include "analysis/body_links.h"

#include <gmime/gmime.h>

#include <cerrno>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "analysis/content_fields.h"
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
  const bool decode = encoding == GMIME_CONTENT_ENCODING_BASE64 ||
                      encoding == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE ||
                      encoding == GMIME_CONTENT_ENCODING_UUENCODE;
  // An unknown charset leaves the bytes as they are.
  Owned<GMimeFilter> convert(charset != nullptr && !IsUtf8OrAscii(charset)
                                 ? g_mime_filter_charset_new(charset, "UTF-8")
                                 : nullptr);
  // Most parts need neither filter, and are read straight from the copy.
  Owned<GMimeStream> filtered;
  if (decode || convert != nullptr) {
    filtered.reset(g_mime_stream_filter_new(source));
    auto* filters = GMIME_STREAM_FILTER(filtered.get());
    if (decode) {
      Owned<GMimeFilter> decoder(g_mime_filter_basic_new(encoding, FALSE));
      g_mime_stream_filter_add(filters, decoder.get());
    }
    if (convert != nullptr) g_mime_stream_filter_add(filters, convert.get());
  }
  GMimeStream* input = filtered != nullptr ? filtered.get() : source;
  // A part's own stream is bounded, and a read at its end is an error.
  while (!g_mime_stream_eos(input)) {
    errno = 0;
    ssize_t got = g_mime_stream_read(input, buffer.data(), buffer.size());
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

// Up to `buffer.size()` bytes from the stream's position: fewer only at
// its end.
int ReadHead(GMimeStream* stream, std::span<char> buffer, size_t& have) {
  have = 0;
  while (have < buffer.size() && !g_mime_stream_eos(stream)) {
    errno = 0;
    ssize_t got = g_mime_stream_read(stream, buffer.data() + have, buffer.size() - have);
    if (got < 0) return errno != 0 ? errno : EIO;
    if (got == 0) break;
    have += static_cast<size_t>(got);
  }
  return 0;
}

// Whether the copy opens with "From " or ">From ", as a line of a mailbox
// does.
bool OpensWithFromLine(std::string_view head) {
  if (head.starts_with('>')) head.remove_prefix(1);
  return head.starts_with("From ");
}

// A parser is a large object that GMime zero-fills when it is made: each
// thread keeps one and lends it to one copy at a time. GMime objects are
// not shared between threads, so it is the thread's own.
class ParserLease {
 public:
  explicit ParserLease(GMimeStream* stream) : parser_(Idle()) {
    g_mime_parser_init_with_stream(parser_, stream);
    // Parts stay in the stream and are read from there, not copied to memory.
    g_mime_parser_set_persist_stream(parser_, TRUE);
  }
  // The copy's stream (and with it the file's descriptor) is let go at once,
  // not when the thread reads its next copy.
  ~ParserLease() { g_mime_parser_init_with_stream(parser_, Empty()); }
  ParserLease(const ParserLease&) = delete;
  ParserLease& operator=(const ParserLease&) = delete;
  GMimeParser* get() const { return parser_; }

 private:
  static GMimeParser* Idle() {
    thread_local Owned<GMimeParser> parser(g_mime_parser_new());
    return parser.get();
  }
  static GMimeStream* Empty() {
    thread_local Owned<GMimeStream> empty(g_mime_stream_mem_new());
    return empty.get();
  }
  GMimeParser* parser_;
};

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

// The copy after its header block, behind its Content- fields alone.
Owned<GMimeStream> TrimmedCopy(GMimeStream* stream, gint64 body, std::string_view fields) {
  gint64 end = stream->bound_end;
  if (end == -1) {
    // Bounded, so the parts' streams need not ask the file for its length.
    const gint64 length = g_mime_stream_length(stream);
    if (length < 0) return nullptr;
    end = stream->bound_start + length;
  }
  Owned<GMimeStream> rest(g_mime_stream_substream(stream, body, end));
  Owned<GMimeStream> head(g_mime_stream_mem_new_with_buffer(fields.data(), fields.size()));
  Owned<GMimeStream> copy(g_mime_stream_cat_new());
  if (rest == nullptr || head == nullptr || copy == nullptr) return nullptr;
  g_mime_stream_cat_add_source(GMIME_STREAM_CAT(copy.get()), head.get());
  g_mime_stream_cat_add_source(GMIME_STREAM_CAT(copy.get()), rest.get());
  return copy;
}

int ReadStreamLinks(GMimeStream* stream, LinkList& list, HeaderBlock block) {
  util::EnsureGMime();
  const gint64 start = g_mime_stream_tell(stream);
  char head[kReadSize];
  size_t have = 0;
  if (int err = ReadHead(stream, head, have)) return err;
  const bool from_line = OpensWithFromLine(std::string_view(head, have));
  std::string fields;
  size_t block_size = 0;
  if (block == HeaderBlock::kContentFieldsAlone && !from_line &&
      ContentFields(std::string_view(head, have), fields, block_size)) {
    Owned<GMimeStream> copy = TrimmedCopy(stream, start + static_cast<gint64>(block_size), fields);
    if (copy != nullptr) {
      ParserLease parser(copy.get());
      Owned<GMimeObject> part(g_mime_parser_construct_part(parser.get(), nullptr));
      if (part != nullptr) return ReadObjectLinks(part.get(), list);
    }
  }
  if (g_mime_stream_seek(stream, start, GMIME_STREAM_SEEK_SET) < 0) return EIO;
  ParserLease parser(stream);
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
  // A copy in a mailbox is a bounded stream, and a read at its end is an error.
  while (!g_mime_stream_eos(stream)) {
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
  return ReadRangeLinks(path, 0, -1, list);
}

int ReadRangeLinks(std::string_view path, int64_t begin, int64_t end, LinkList& list) {
  int err = 0;
  int64_t size = 0;
  const int fd = platform::OpenRegularForReading(path, err, size);
  if (fd < 0) return err;
  util::EnsureGMime();
  // Bounded by the size the file was opened with: GMime asks an unbounded
  // stream the file's length (two system calls) for each part it makes.
  Owned<GMimeStream> file(g_mime_stream_fs_new_with_bounds(fd, 0, size));  // closes fd
  if (begin == 0 && (end == -1 || end == size)) return ReadStreamLinks(file.get(), list);
  Owned<GMimeStream> copy(g_mime_stream_substream(file.get(), begin, end == -1 ? size : end));
  return ReadStreamLinks(copy.get(), list);
}

}  // namespace analysis
