/*
 * Two GMimeStream subclasses connect GMime to this program's own input and output: one pulls a
 * copy's bytes out of a CopyReader, the other gathers a report in a ReportOutput's buffer and
 * writes it to a descriptor. Both run strictly forward, refusing seeks and substreams and giving
 * no length. The streams only borrow the reader or output they are given, which must outlive them.
 * A report is complete only after a final flush or close, since its last bytes wait in the buffer
 * until then.
 */
#include "output/arf_streams.h"

#include <algorithm>
#include <cstring>

#include "platform/file_system.h"

namespace {

// GObject treats a pointer to the instance as a pointer to its parent, so parent must stay the
// first member; AsCopy depends on this too.
struct TolvaCopyStream {
  GMimeStream parent;
  output::CopyReader* reader;
  bool at_end;
};
struct TolvaCopyStreamClass {
  GMimeStreamClass parent_class;
};

struct TolvaReportStream {
  GMimeStream parent;
  output::ReportOutput* output;
};
struct TolvaReportStreamClass {
  GMimeStreamClass parent_class;
};

// The macro generates tolva_copy_stream_get_type and looks for the _class_init and _init functions
// by name, so those names must match the prefix given here.
G_DEFINE_TYPE(TolvaCopyStream, tolva_copy_stream, GMIME_TYPE_STREAM)
G_DEFINE_TYPE(TolvaReportStream, tolva_report_stream, GMIME_TYPE_STREAM)

TolvaCopyStream* AsCopy(GMimeStream* stream) { return reinterpret_cast<TolvaCopyStream*>(stream); }
TolvaReportStream* AsReport(GMimeStream* stream) {
  return reinterpret_cast<TolvaReportStream*>(stream);
}

ssize_t CopyRead(GMimeStream* stream, char* buffer, size_t size) {
  TolvaCopyStream* copy = AsCopy(stream);
  ptrdiff_t got = output::ReadCopy(*copy->reader, buffer, size);
  if (got < 0) return -1;
  // The end is known only once a read returns 0; after the last bytes have been handed out,
  // CopyEos still says false until the next read.
  if (got == 0) copy->at_end = true;
  stream->position += got;
  return got;
}

ssize_t CopyWrite(GMimeStream*, const char*, size_t) { return -1; }
int CopyFlush(GMimeStream*) { return 0; }
int CopyClose(GMimeStream*) { return 0; }
gboolean CopyEos(GMimeStream* stream) { return AsCopy(stream)->at_end; }

int CopyReset(GMimeStream* stream) {
  TolvaCopyStream* copy = AsCopy(stream);
  // The end mark must be cleared along with the rewind, or a second pass would look finished
  // before its first read.
  output::RewindCopy(*copy->reader);
  copy->at_end = false;
  return 0;
}

gint64 CopySeek(GMimeStream*, gint64, GMimeSeekWhence) { return -1; }
gint64 CopyTell(GMimeStream* stream) { return stream->position; }
// Redaction changes the length, so it is not known in advance.
gint64 CopyLength(GMimeStream*) { return -1; }
// The one reader has a single position, so a second view of the same bytes could not move
// independently.
GMimeStream* NoSubstream(GMimeStream*, gint64, gint64) { return nullptr; }

void tolva_copy_stream_class_init(TolvaCopyStreamClass* klass) {
  GMimeStreamClass* stream = GMIME_STREAM_CLASS(klass);
  stream->read = CopyRead;
  stream->write = CopyWrite;
  stream->flush = CopyFlush;
  stream->close = CopyClose;
  stream->eos = CopyEos;
  stream->reset = CopyReset;
  stream->seek = CopySeek;
  stream->tell = CopyTell;
  stream->length = CopyLength;
  stream->substream = NoSubstream;
}

void tolva_copy_stream_init(TolvaCopyStream* stream) {
  stream->reader = nullptr;
  stream->at_end = false;
}

int FlushOutput(output::ReportOutput& output) {
  // An earlier error sticks: later flushes write nothing, so the file never continues after a gap.
  if (output.err != 0) return -1;
  if (output.used == 0) return 0;
  output.err = platform::WriteAll(output.fd, output.buffer, output.used);
  output.used = 0;
  return output.err == 0 ? 0 : -1;
}

ssize_t ReportRead(GMimeStream*, char*, size_t) { return -1; }

ssize_t ReportWrite(GMimeStream* stream, const char* data, size_t size) {
  output::ReportOutput& output = *AsReport(stream)->output;
  size_t left = size;
  while (left > 0) {
    // A full buffer is flushed only when more bytes follow. With a 100-byte buffer holding 90, a
    // write of 25 copies 10, flushes 100 and leaves 15 waiting. Success therefore means accepted,
    // not written, and a failure may show only at a later flush.
    if (output.used == sizeof output.buffer && FlushOutput(output) != 0) return -1;
    size_t n = std::min(left, sizeof output.buffer - output.used);
    std::memcpy(output.buffer + output.used, data, n);
    output.used += n;
    data += n;
    left -= n;
  }
  stream->position += static_cast<gint64>(size);
  return static_cast<ssize_t>(size);
}

int ReportFlush(GMimeStream* stream) { return FlushOutput(*AsReport(stream)->output); }
// Closing flushes but leaves the descriptor open.
int ReportClose(GMimeStream* stream) { return ReportFlush(stream); }
gboolean ReportEos(GMimeStream*) { return FALSE; }
int ReportReset(GMimeStream*) { return -1; }
gint64 ReportSeek(GMimeStream*, gint64, GMimeSeekWhence) { return -1; }
gint64 ReportTell(GMimeStream* stream) { return stream->position; }
gint64 ReportLength(GMimeStream*) { return -1; }

void tolva_report_stream_class_init(TolvaReportStreamClass* klass) {
  GMimeStreamClass* stream = GMIME_STREAM_CLASS(klass);
  stream->read = ReportRead;
  stream->write = ReportWrite;
  stream->flush = ReportFlush;
  stream->close = ReportClose;
  stream->eos = ReportEos;
  stream->reset = ReportReset;
  stream->seek = ReportSeek;
  stream->tell = ReportTell;
  stream->length = ReportLength;
  stream->substream = NoSubstream;
}

void tolva_report_stream_init(TolvaReportStream* stream) { stream->output = nullptr; }

}  // namespace

namespace output {

GMimeStream* NewCopyStream(CopyReader* reader) {
  auto* stream = static_cast<TolvaCopyStream*>(g_object_new(tolva_copy_stream_get_type(), nullptr));
  // Start 0 and end -1 make the stream unbounded, as the length after redaction is unknown.
  g_mime_stream_construct(&stream->parent, 0, -1);
  stream->reader = reader;
  return &stream->parent;
}

GMimeStream* NewReportStream(ReportOutput* output) {
  auto* stream =
      static_cast<TolvaReportStream*>(g_object_new(tolva_report_stream_get_type(), nullptr));
  g_mime_stream_construct(&stream->parent, 0, -1);
  stream->output = output;
  return &stream->parent;
}

}  // namespace output
