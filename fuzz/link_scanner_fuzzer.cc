// The address scanner on text and the HTML reader on a document.
//
// Input: byte 0 chooses the path (bit 0: HTML) and byte 1 the size of the
// pieces the text is fed in; the rest is the text or document. Besides
// crashes it checks that text fed in pieces gives what it gives whole, and
// that every address found is shown in a form that reads back as itself:
// a known scheme, no blank or control byte, each address once, no label of
// a host beginning or ending with "-"; and that each plain http(s) URL in
// a link's query values is a link of its own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "analysis/html_links.h"
#include "analysis/link_scanner.h"
#include "fuzz_support.h"

namespace {

// The query values of `link` that are plain absolute http(s) URLs, with
// nothing to escape, are links of their own once the link is added.
void CheckCarried(const analysis::FoundLink& link) {
  const size_t question = link.text.find('?');
  if (question == std::string::npos) return;
  // Redirects inside redirects are followed only so deep.
  size_t schemes = 0;
  for (size_t at = link.text.find("://"); at != std::string::npos;
       at = link.text.find("://", at + 1)) {
    ++schemes;
  }
  if (schemes > 3) return;
  analysis::LinkList alone;
  analysis::AddLink(alone, analysis::FoundLink(link));
  FUZZ_CHECK(!alone.links.empty() && alone.links[0].text == link.text, link.text);
  std::string_view query = std::string_view(link.text).substr(question + 1);
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view field = query.substr(0, amp);
    const size_t equals = field.find('=');
    const std::string_view value =
        equals == std::string_view::npos ? field : field.substr(equals + 1);
    analysis::FoundLink inner;
    if ((value.starts_with("http://") || value.starts_with("https://")) &&
        value.find('%') == std::string_view::npos && analysis::ParseWebAddress(value, inner)) {
      FUZZ_CHECK(alone.seen.count(inner.text) == 1,
                 "not unwrapped: " + inner.text + " from " + link.text);
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
}

void CheckLinks(const analysis::LinkList& list) {
  std::unordered_set<std::string> texts;
  for (const analysis::FoundLink& link : list.links) {
    FUZZ_CHECK(texts.insert(link.text).second, "twice: " + link.text);
    FUZZ_CHECK(!link.host.empty(), link.text);
    for (char c : link.text) {
      FUZZ_CHECK(static_cast<unsigned char>(c) > ' ' && c != 0x7f,
                 "blank or control: " + link.text);
    }
    analysis::FoundLink again;
    if (link.mail) {
      std::string_view text = link.text;
      FUZZ_CHECK(text.substr(0, 7) == "mailto:", link.text);
      FUZZ_CHECK(analysis::ParseMailAddress(text.substr(7), again), link.text);
    } else {
      FUZZ_CHECK(analysis::ParseWebAddress(link.text, again), link.text);
      FUZZ_CHECK(again.numeric == link.numeric && again.address == link.address, link.text);
    }
    FUZZ_CHECK(again.text == link.text, link.text + " reads back as " + again.text);
    FUZZ_CHECK(again.host == link.host, link.text);
    if (!link.numeric) {
      const std::string dotted = "." + link.host + ".";
      FUZZ_CHECK(dotted.find(".-") == std::string::npos && dotted.find("-.") == std::string::npos,
                 "label with a hyphen at an end: " + link.text);
    }
    if (!link.mail && link.role == analysis::LinkRole::kLink) CheckCarried(link);
  }
}

std::string Texts(const analysis::LinkList& list) {
  std::string all;
  for (const analysis::FoundLink& link : list.links) {
    all += std::to_string(static_cast<int>(link.role)) + " " + link.text + "\n";
  }
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool html = (data[0] & 1) != 0;
  const size_t piece = data[1] == 0 ? 1 : data[1];
  std::string_view input(reinterpret_cast<const char*>(data + 2), size - 2);

  if (html) {
    analysis::LinkList list;
    analysis::ScanHtml(input, list);
    CheckLinks(list);
    return 0;
  }
  analysis::LinkList whole;
  analysis::LinkScanner scanner(whole);
  analysis::ScanText(scanner, input);
  analysis::EndText(scanner);
  CheckLinks(whole);

  analysis::LinkList pieces;
  analysis::LinkScanner in_pieces(pieces);
  for (size_t pos = 0; pos < input.size(); pos += piece) {
    analysis::ScanText(in_pieces, input.substr(pos, piece));
  }
  analysis::EndText(in_pieces);
  FUZZ_CHECK(Texts(pieces) == Texts(whole), "pieces of " + std::to_string(piece) + " differ");
  return 0;
}
