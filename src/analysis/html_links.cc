#include "analysis/html_links.h"

#include <gumbo.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "util/ascii.h"

namespace analysis {
namespace {

constexpr size_t kNone = std::string_view::npos;

// The parser makes thousands of small allocations for one document (every
// token, attribute and text run, and each growth of a buffer) and frees
// them all at the end: taken from a few large blocks, released together,
// they cost a fraction of what the general allocator does. Only for small
// documents, since a block freed early is not reused.
class ParseArena {
 public:
  static constexpr size_t kLargestDocument = 256 * 1024;

  static void* Allocate(void* arena, size_t size) {
    return static_cast<ParseArena*>(arena)->Take(size);
  }
  static void Release(void*, void*) {}

 private:
  static constexpr size_t kBlockSize = 64 * 1024;
  static constexpr size_t kAlignment = alignof(std::max_align_t);

  void* Take(size_t size) {
    size = (size + kAlignment - 1) & ~(kAlignment - 1);
    if (size > left_) {
      const size_t block = std::max(size, kBlockSize);
      blocks_.emplace_back(new (std::align_val_t(kAlignment)) char[block]);
      next_ = blocks_.back().get();
      left_ = block;
    }
    char* taken = next_;
    next_ += size;
    left_ -= size;
    return taken;
  }

  struct AlignedFree {
    void operator()(char* block) const { ::operator delete[](block, std::align_val_t(kAlignment)); }
  };
  std::vector<std::unique_ptr<char[], AlignedFree>> blocks_;
  char* next_ = nullptr;
  size_t left_ = 0;
};

// Frees a parse through the allocator it was made with. An arena's goes
// with the arena: walking its tree to free nothing is left out.
struct GumboOutputFree {
  const GumboOptions* options;
  void operator()(GumboOutput* output) const {
    if (options->deallocator != ParseArena::Release) gumbo_destroy_output(options, output);
  }
};

bool IsUrlBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Without the blanks and control bytes around it.
std::string_view TrimBlanks(std::string_view reference) {
  while (!reference.empty() && IsUrlBlank(reference.front())) reference.remove_prefix(1);
  while (!reference.empty() && IsUrlBlank(reference.back())) reference.remove_suffix(1);
  return reference;
}

bool IsBreakInUrl(char c) { return c == '\t' || c == '\n' || c == '\r'; }

// As a browser takes an attribute's URL: blanks and control bytes around it
// dropped, tabs and line ends inside it removed.
std::string CleanReference(std::string_view reference) {
  std::string clean(TrimBlanks(reference));
  std::erase_if(clean, IsBreakInUrl);
  return clean;
}

// Whether the reference starts with a scheme ("mailto:", "http:").
bool HasScheme(std::string_view reference) {
  if (reference.empty() || !((reference[0] | 0x20) >= 'a' && (reference[0] | 0x20) <= 'z')) {
    return false;
  }
  for (char c : reference.substr(1)) {
    if (c == ':') return true;
    if (!util::IsAsciiAlnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

// Elements that run on in the same line of text; every other one ends the
// words before and after it, as a browser shows them.
bool IsInline(GumboTag tag) {
  static constexpr GumboTag kInline[] = {
      GUMBO_TAG_A,      GUMBO_TAG_ABBR,  GUMBO_TAG_B,     GUMBO_TAG_BDI,  GUMBO_TAG_BDO,
      GUMBO_TAG_BIG,    GUMBO_TAG_BLINK, GUMBO_TAG_CITE,  GUMBO_TAG_CODE, GUMBO_TAG_DATA,
      GUMBO_TAG_DEL,    GUMBO_TAG_DFN,   GUMBO_TAG_EM,    GUMBO_TAG_FONT, GUMBO_TAG_I,
      GUMBO_TAG_INS,    GUMBO_TAG_KBD,   GUMBO_TAG_MARK,  GUMBO_TAG_NOBR, GUMBO_TAG_Q,
      GUMBO_TAG_S,      GUMBO_TAG_SAMP,  GUMBO_TAG_SMALL, GUMBO_TAG_SPAN, GUMBO_TAG_STRIKE,
      GUMBO_TAG_STRONG, GUMBO_TAG_SUB,   GUMBO_TAG_SUP,   GUMBO_TAG_TIME, GUMBO_TAG_TT,
      GUMBO_TAG_U,      GUMBO_TAG_VAR,   GUMBO_TAG_WBR,
  };
  return std::find(std::begin(kInline), std::end(kInline), tag) != std::end(kInline);
}

// Elements whose text is never shown.
bool HidesText(GumboTag tag) {
  return tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_TEMPLATE;
}

// The children of the document or of an element; nullptr for other nodes.
const GumboVector* Children(const GumboNode* node) {
  if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
  if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
    return &node->v.element.children;
  }
  return nullptr;
}

const char* Attribute(const GumboElement& element, const char* name) {
  const GumboAttribute* attribute = gumbo_get_attribute(&element.attributes, name);
  return attribute != nullptr ? attribute->value : nullptr;
}

// The URL of a meta refresh's content: "5; url=http://...", quotes allowed.
std::string_view RefreshUrl(std::string_view content) {
  size_t pos = 0;
  auto skip_blanks = [&] {
    while (pos < content.size() && IsUrlBlank(content[pos])) ++pos;
  };
  skip_blanks();
  while (pos < content.size() &&
         ((content[pos] >= '0' && content[pos] <= '9') || content[pos] == '.')) {
    ++pos;
  }
  skip_blanks();
  if (pos < content.size() && (content[pos] == ';' || content[pos] == ',')) ++pos;
  skip_blanks();
  if (util::StartsWithNoCase(content.substr(pos), "url")) {
    size_t after = pos + 3;
    while (after < content.size() && IsUrlBlank(content[after])) ++after;
    if (after < content.size() && content[after] == '=') {
      pos = after + 1;
      skip_blanks();
    }
  }
  std::string_view url = content.substr(pos);
  if (!url.empty() && (url[0] == '"' || url[0] == '\'')) {
    size_t close = url.find(url[0], 1);
    url = url.substr(1, close == kNone ? kNone : close - 1);
  }
  return url;
}

// One link of an attribute: a web address, or the mail addresses of a
// "mailto:" (several may stand before its "?").
void AddReference(std::string_view base, std::string_view value, LinkRole role, LinkList& list) {
  // Nearly every link is an absolute URL with nothing to clean nor escape
  // (tabs and line ends are unsafe too), read where it is rather than
  // copied first.
  std::string_view url = TrimBlanks(value);
  bool safe = std::none_of(url.begin(), url.end(), IsUnsafeInUrl);
  std::string resolved;
  if (!safe || !HasScheme(url)) {
    resolved = ResolveReference(base, value);
    url = resolved;
    safe = std::none_of(url.begin(), url.end(), IsUnsafeInUrl);
  }
  if (util::StartsWithNoCase(url, "mailto:")) {
    std::string_view addresses = std::string_view(url).substr(7);
    addresses = addresses.substr(0, addresses.find('?'));
    while (!addresses.empty()) {
      size_t comma = addresses.find(',');
      FoundLink link;
      if (ParseMailAddress(addresses.substr(0, comma), link)) AddLink(list, std::move(link));
      if (comma == kNone) break;
      addresses.remove_prefix(comma + 1);
    }
    return;
  }
  FoundLink link;
  std::string escaped;
  if (!safe) url = escaped = EscapeUnsafeBytes(url);
  if (ParseWebAddress(url, link)) {
    link.role = role;
    AddLink(list, std::move(link));
  }
}

// The first <base href> of the document, when it is an absolute web URL.
std::string DocumentBase(const GumboNode* root) {
  std::vector<const GumboNode*> stack = {root};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    const GumboVector* children = Children(node);
    if (children == nullptr) continue;
    if (node->type != GUMBO_NODE_DOCUMENT && node->v.element.tag == GUMBO_TAG_BASE) {
      if (const char* href = Attribute(node->v.element, "href")) {
        std::string base = CleanReference(href);
        FoundLink link;
        return ParseWebAddress(base, link) ? base : std::string();
      }
    }
    for (size_t i = children->length; i > 0; --i) {
      stack.push_back(static_cast<const GumboNode*>(children->data[i - 1]));
    }
  }
  return std::string();
}

void ElementLinks(const GumboElement& element, std::string_view base, LinkList& list) {
  const char* name = nullptr;
  // What a page loads by itself is a picture or a frame, not a link its
  // reader follows: a logo borrowed from the brand or a CDN.
  LinkRole role = LinkRole::kLink;
  switch (element.tag) {
    case GUMBO_TAG_A:
    case GUMBO_TAG_AREA:
      name = "href";
      break;
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_IFRAME:
      name = "src";
      role = LinkRole::kSource;
      break;
    case GUMBO_TAG_FORM:
      name = "action";
      break;
    case GUMBO_TAG_META: {
      const char* equiv = Attribute(element, "http-equiv");
      const char* content = Attribute(element, "content");
      if (equiv != nullptr && content != nullptr && util::EqualsNoCase(equiv, "refresh")) {
        AddReference(base, RefreshUrl(content), LinkRole::kLink, list);
      }
      return;
    }
    default:
      return;
  }
  if (const char* value = Attribute(element, name)) AddReference(base, value, role, list);
}

// RFC 3986 section 5.2.4: "." and ".." segments of a path taken out
// ("/a/b/../c/./d" is "/a/c/d"). A "\\" counts as "/" and is written so,
// as browsers take it in a web address.
std::string RemoveDotSegments(std::string_view in) {
  std::string out;
  auto is_slash = [](char c) { return c == '/' || c == '\\'; };
  auto drop_last_segment = [&out, &is_slash] {
    while (!out.empty() && !is_slash(out.back())) out.pop_back();
    if (!out.empty()) out.pop_back();
  };
  // A segment of "." or ".." between `in`'s first slash and the next one
  // or its end: its length, or 0.
  auto dots = [&in, &is_slash](size_t from) -> size_t {
    size_t n = 0;
    while (from + n < in.size() && in[from + n] == '.') ++n;
    if (n == 0 || n > 2 || (from + n < in.size() && !is_slash(in[from + n]))) return 0;
    return n;
  };
  while (!in.empty()) {
    if (size_t n = dots(0)) {
      // "../" or "./" before the path: dropped.
      in.remove_prefix(std::min(n + 1, in.size()));
    } else if (is_slash(in[0]) && (n = dots(1)) != 0) {
      // "/./" or "/../" (or one at the end): the slash stays.
      if (n == 2) drop_last_segment();
      in.remove_prefix(1 + n);
      if (in.empty()) out += '/';
    } else {
      size_t next = 1;
      while (next < in.size() && !is_slash(in[next])) ++next;
      out.append(in.substr(0, next));
      if (is_slash(out[out.size() - next])) out[out.size() - next] = '/';
      in.remove_prefix(next);
    }
  }
  return out;
}

// Start tags ("<" and a letter): more than the elements the parser builds.
size_t StartTags(std::string_view html) {
  size_t count = 0;
  for (size_t at = html.find('<'); at != kNone && at + 1 < html.size();
       at = html.find('<', at + 1)) {
    const char c = static_cast<char>(html[at + 1] | 0x20);
    if (c >= 'a' && c <= 'z') ++count;
  }
  return count;
}

}  // namespace

std::string ResolveReference(std::string_view base, std::string_view reference) {
  std::string clean = CleanReference(reference);
  if (HasScheme(clean)) return clean;
  if (base.empty() || clean.empty() || clean[0] == '#') return std::string();
  const size_t scheme_end = base.find("://");
  if (scheme_end == kNone) return std::string();
  const size_t authority_end = std::min(base.find_first_of("/?#", scheme_end + 3), base.size());
  // The reference's path, and its query and fragment after it as written.
  const std::string_view whole = clean;
  const size_t path_end = std::min(whole.find_first_of("?#"), whole.size());
  const std::string_view path = whole.substr(0, path_end), rest = whole.substr(path_end);
  auto is_slash = [](char c) { return c == '/' || c == '\\'; };
  if (path.size() >= 2 && is_slash(path[0]) && is_slash(path[1])) {
    // "//host/path": the base's scheme alone.
    const size_t host_end = std::min(path.find_first_of("/\\", 2), path.size());
    return std::string(base.substr(0, scheme_end + 1)) + "//" +
           std::string(path.substr(2, host_end - 2)) + RemoveDotSegments(path.substr(host_end)) +
           std::string(rest);
  }
  const std::string_view base_path =
      base.substr(authority_end,
                  std::min(base.find_first_of("?#", authority_end), base.size()) - authority_end);
  std::string merged;
  if (path.empty()) {
    merged.assign(base_path);  // "?page=2": the base's own path
  } else if (is_slash(path[0])) {
    merged.assign(path);
  } else if (base_path.empty()) {
    merged = "/" + std::string(path);
  } else {
    const size_t slash = base_path.find_last_of("/\\");
    merged = std::string(base_path.substr(0, slash == kNone ? 0 : slash + 1)) + std::string(path);
  }
  return std::string(base.substr(0, authority_end)) +
         (path.empty() ? merged : RemoveDotSegments(merged)) + std::string(rest);
}

void ScanHtml(std::string_view html, LinkList& list) {
  if (StartTags(html) > kMaxHtmlElements) {
    LinkScanner text(list);
    ScanText(text, html);
    EndText(text);
    return;
  }
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;  // parse errors are not wanted, only the tree
  ParseArena arena;
  if (html.size() <= ParseArena::kLargestDocument) {
    options.allocator = ParseArena::Allocate;
    options.deallocator = ParseArena::Release;
    options.userdata = &arena;
  }
  // Declared after the arena, so freed before it.
  std::unique_ptr<GumboOutput, GumboOutputFree> output(
      gumbo_parse_with_options(&options, html.data(), html.size()), GumboOutputFree{&options});
  if (output == nullptr) return;
  const std::string base = DocumentBase(output->root);
  LinkScanner text(list);

  // Depth first, in document order, without recursion: a part may nest
  // elements as deep as it likes.
  struct Step {
    const GumboNode* node;
    size_t next_child;
  };
  std::vector<Step> stack = {{output->root, 0}};
  while (!stack.empty()) {
    Step& step = stack.back();
    const GumboNode* node = step.node;
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
        node->type == GUMBO_NODE_CDATA) {
      ScanText(text, node->v.text.text);
      stack.pop_back();
      continue;
    }
    const GumboVector* children = Children(node);
    if (children == nullptr) {
      stack.pop_back();  // a comment
      continue;
    }
    const bool is_element = node->type != GUMBO_NODE_DOCUMENT;
    const bool block = !is_element || !IsInline(node->v.element.tag);
    const bool hidden = is_element && HidesText(node->v.element.tag);
    if (step.next_child == 0) {
      if (block) EndText(text);
      if (is_element) ElementLinks(node->v.element, base, list);
    }
    if (step.next_child < children->length && !hidden) {
      const auto* child = static_cast<const GumboNode*>(children->data[step.next_child++]);
      stack.push_back({child, 0});
      continue;
    }
    if (block) EndText(text);
    stack.pop_back();
  }
  EndText(text);
}

}  // namespace analysis
