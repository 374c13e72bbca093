// A whole spam copy read for its links: its MIME parts found and decoded by
// GMime, HTML parts parsed. Besides crashes it checks that the header block
// cut down to its Content- fields (the program's way) gives the same links,
// in the same roles (link, picture, name), as the whole block given to the
// parser.
#include <gmime/gmime.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "analysis/body_links.h"
#include "fuzz_support.h"
#include "util/gmime_handles.h"

namespace {

std::string LinksOf(const uint8_t* data, size_t size, analysis::HeaderBlock block) {
  util::GObjectPtr<GMimeStream> stream(
      g_mime_stream_mem_new_with_buffer(reinterpret_cast<const char*>(data), size));
  analysis::LinkList list;
  const int err = analysis::ReadStreamLinks(stream.get(), list, block);
  std::string all = "error " + std::to_string(err) + "\n";
  for (const analysis::FoundLink& link : list.links) {
    all += std::to_string(static_cast<int>(link.role)) + " " + link.text + "\n";
  }
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  util::EnsureGMime();
  const std::string trimmed = LinksOf(data, size, analysis::HeaderBlock::kContentFieldsAlone);
  const std::string whole = LinksOf(data, size, analysis::HeaderBlock::kWhole);
  FUZZ_CHECK(trimmed == whole, "Content- fields alone:\n" + trimmed + "whole block:\n" + whole);
  return 0;
}
