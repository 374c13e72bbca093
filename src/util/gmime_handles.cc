#include "util/gmime_handles.h"

namespace util {

void EnsureGMime() {
  static const bool started = [] {
    g_mime_init();
    // The classes of what reading a copy makes, made here, once, by the
    // thread that sets GMime up: a thread reading copies later only finds
    // them. (GLib makes a class on its first use under locks of its own,
    // which a checker of threaded code cannot see.)
    const GType made[] = {
        GMIME_TYPE_PARSER,
        GMIME_TYPE_STREAM_FS,
        GMIME_TYPE_STREAM_MEM,
        GMIME_TYPE_STREAM_CAT,
        GMIME_TYPE_STREAM_FILTER,
        GMIME_TYPE_FILTER_BASIC,
        GMIME_TYPE_FILTER_CHARSET,
        GMIME_TYPE_DATA_WRAPPER,
        GMIME_TYPE_PART,
        GMIME_TYPE_TEXT_PART,
        GMIME_TYPE_MULTIPART,
        GMIME_TYPE_MULTIPART_SIGNED,
        GMIME_TYPE_MULTIPART_ENCRYPTED,
        GMIME_TYPE_MESSAGE,
        GMIME_TYPE_MESSAGE_PART,
        GMIME_TYPE_MESSAGE_PARTIAL,
        GMIME_TYPE_APPLICATION_PKCS7_MIME,
    };
    for (GType type : made) g_type_class_unref(g_type_class_ref(type));
    return true;
  }();
  (void)started;
}

}  // namespace util
