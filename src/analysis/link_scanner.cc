#include "analysis/link_scanner.h"

#include <idn2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

#include "analysis/registrable_domain.h"
#include "util/ascii.h"

namespace analysis {
namespace {

constexpr size_t kNone = std::string_view::npos;

struct IdnFree {
  void operator()(char* p) const { idn2_free(p); }
};

constexpr bool EndsWord(unsigned char c) {
  return c <= ' ' || c == 0x7f || c == '"' || c == '\'' || c == '<' || c == '>';
}

// What a byte is to the text scanner, looked up once per byte of a text.
enum : uint8_t {
  kEndsWord = 1,
  kMaybeNoBreak = 2,  // 0xa0: the end of a no-break space after 0xc2
  kAddressMark = 4,   // "." ":" "@": a word without one holds no address
};
constexpr std::array<uint8_t, 256> kByteClass = [] {
  std::array<uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    if (EndsWord(static_cast<unsigned char>(c))) table[c] |= kEndsWord;
  }
  table[0xa0] |= kMaybeNoBreak;
  table['.'] |= kAddressMark;
  table[':'] |= kAddressMark;
  table['@'] |= kAddressMark;
  return table;
}();

bool IsHostByte(char c) {
  return util::IsAsciiAlnum(c) || c == '-' || c == '.' || c == '_' || c == '%' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// What a mail address's name part is made of, as far as text shows it.
bool IsLocalByte(char c) { return IsHostByte(c) || c == '+'; }

// The other atom characters a mail address's name may hold
// ("sentto-4934-foo=addr.com@verper.com" is one address). Not "/", "?" nor
// "#": before an "@" they begin the path, query or fragment of a host
// ("www.a.example/?to=jo@b.example" is a web address).
bool IsMoreAtomByte(char c) { return std::string_view("!$&*=^`{|}~").find(c) != kNone; }

// Punctuation that may stand before a host without a scheme and is not
// part of it ("--www.a.example--", "....www.a.example").
bool IsLeadingPunctuation(char c) { return c == '-' || c == '.' || c == '_' || c == '+'; }

// Whether what stands before an address opens a picture's or a frame's
// source: 'src=', 'url(', either with a quote after it, in any letter case.
bool OpensSource(std::string_view before) {
  if (!before.empty() && (before.back() == '"' || before.back() == '\'')) before.remove_suffix(1);
  if (before.size() < 4) return false;
  const std::string_view last = before.substr(before.size() - 4);
  return util::EqualsNoCase(last, "src=") || util::EqualsNoCase(last, "url(");
}

// "http://", "https://" or "ftp://" at the start of `text`: its length.
size_t SchemeLength(std::string_view text) {
  static constexpr std::string_view kSchemes[] = {"http://", "https://", "ftp://"};
  // Called at the start of every name in the text: most start with neither letter.
  const char first = text.empty() ? '\0' : util::AsciiLower(text[0]);
  if (first != 'h' && first != 'f') return 0;
  for (std::string_view scheme : kSchemes) {
    if (util::StartsWithNoCase(text, scheme)) return scheme.size();
  }
  return 0;
}

// The end of an address that starts at `start` and runs to `end` at most,
// without the punctuation that closes a sentence or a bracket around it.
size_t TrimEnd(std::string_view text, size_t start, size_t end) {
  std::string_view closing = ".,)!?:;-";
  // No opening bracket is ever trimmed, so whether one stands in the
  // address stays the same while its end moves.
  std::string_view address = text.substr(start, end - start);
  const bool square = address.find('[') != kNone, curly = address.find('{') != kNone;
  while (end > start) {
    char c = text[end - 1];
    bool unopened = (c == ']' && !square) || (c == '}' && !curly);
    if (closing.find(c) == kNone && !unopened) break;
    --end;
  }
  return end;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = util::AsciiLower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool DecodePercent(std::string_view in, std::string& out) {
  if (in.find('%') == kNone) {
    out.assign(in);
    return true;
  }
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    if (i + 2 >= in.size()) return false;
    int high = HexDigit(in[i + 1]), low = HexDigit(in[i + 2]);
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

// Decimal digits, or "0x" and hexadecimal digits: a label a browser reads
// as part of an IPv4 address.
bool LooksNumeric(std::string_view label) {
  if (label.size() >= 2 && label[0] == '0' && (label[1] == 'x' || label[1] == 'X')) {
    for (char c : label.substr(2)) {
      if (HexDigit(c) < 0) return false;
    }
    return true;
  }
  if (label.empty()) return false;
  for (char c : label) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A part of a numeric host: hexadecimal after "0x", octal after a leading
// "0", decimal otherwise. False for a value over 32 bits.
bool NumberPart(std::string_view part, uint64_t& value) {
  int base = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    base = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    base = 8;
    part.remove_prefix(1);
  } else if (part.empty()) {
    return false;
  }
  value = 0;
  for (char c : part) {
    int digit = HexDigit(c);
    if (digit < 0 || digit >= base) return false;
    value = value * base + digit;
    if (value > 0xffffffffu) return false;
  }
  return true;
}

enum class NumericHost { kNo, kYes, kBroken };

// A host whose last label is a number is an IPv4 address of one to four
// parts, the last part filling the bytes the others leave.
NumericHost ParseNumericHost(std::string_view host, IpAddress& address) {
  size_t last_dot = host.rfind('.');
  if (!LooksNumeric(host.substr(last_dot == kNone ? 0 : last_dot + 1))) return NumericHost::kNo;
  uint64_t parts[4];
  int count = 0;
  for (size_t start = 0;;) {
    size_t dot = host.find('.', start);
    if (count == 4 || !NumberPart(host.substr(start, dot - start), parts[count])) {
      return NumericHost::kBroken;
    }
    ++count;
    if (dot == kNone) break;
    start = dot + 1;
  }
  uint64_t value = 0;
  for (int i = 0; i < count - 1; ++i) {
    if (parts[i] > 255) return NumericHost::kBroken;
    value |= parts[i] << (8 * (3 - i));
  }
  const uint64_t last = parts[count - 1];
  if (last >= (uint64_t{1} << (8 * (5 - count)))) return NumericHost::kBroken;
  value |= last;
  IpAddress parsed;
  parsed.bytes[10] = parsed.bytes[11] = 0xff;
  for (int i = 0; i < 4; ++i) parsed.bytes[12 + i] = static_cast<uint8_t>(value >> (8 * (3 - i)));
  address = parsed;
  return NumericHost::kYes;
}

// Letters, digits, "-", "_" in labels that are not empty and neither
// begin nor end with "-", at most 253 bytes.
bool IsPlainHost(std::string_view host) {
  if (host.empty() || host.size() > 253 || host.front() == '.' || host.back() == '.' ||
      host.front() == '-' || host.back() == '-') {
    return false;
  }
  char previous = '\0';
  for (char c : host) {
    if (!util::IsAsciiAlnum(c) && c != '-' && c != '_' && c != '.') return false;
    if (c == '.' && (previous == '.' || previous == '-')) return false;
    if (c == '-' && previous == '.') return false;
    previous = c;
  }
  return true;
}

// The host of a URL or mail address in its compared form, into link.host
// (and link.numeric, link.address). False when it is no valid host.
bool NormalizeHost(std::string_view raw, FoundLink& link) {
  std::string host;
  if (!DecodePercent(raw, host)) return false;
  if (!host.empty() && host.back() == '.') host.pop_back();
  bool ascii = true;
  for (char& c : host) {
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    c = util::AsciiLower(c);
  }
  if (!ascii) {
    if (host.find('\0') != kNone) return false;
    char* converted = nullptr;
    const auto* input = reinterpret_cast<const uint8_t*>(host.c_str());
    int rc = idn2_lookup_u8(input, reinterpret_cast<uint8_t**>(&converted),
                            IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
    if (rc != IDN2_OK) {
      rc = idn2_lookup_u8(input, reinterpret_cast<uint8_t**>(&converted),
                          IDN2_NFC_INPUT | IDN2_TRANSITIONAL);
    }
    std::unique_ptr<char, IdnFree> owned(converted);
    if (rc != IDN2_OK || converted == nullptr) return false;
    host = converted;
  }
  if (!IsPlainHost(host)) return false;
  IpAddress address;
  switch (ParseNumericHost(host, address)) {
    case NumericHost::kBroken:
      return false;
    case NumericHost::kYes:
      link.numeric = true;
      link.address = address;
      link.host = FormatIpAddress(address).view();
      return true;
    case NumericHost::kNo:
      break;
  }
  link.numeric = false;
  link.host = std::move(host);
  return true;
}

// An IPv6 literal "[...]"; an IPv4-mapped one counts as its IPv4 address.
bool NormalizeBracketedHost(std::string_view inner, FoundLink& link) {
  IpAddress address;
  if (inner.find(':') == kNone || !ParseIpAddress(inner, address)) return false;
  link.numeric = true;
  link.address = address;
  std::string text(FormatIpAddress(address).view());
  link.host = address.IsV4() ? text : "[" + text + "]";
  return true;
}

// Empty, or ":" and decimal digits.
bool IsPortPart(std::string_view port) {
  if (port.empty()) return true;
  if (port[0] != ':') return false;
  for (char c : port.substr(1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool HasTopLevelDomain(std::string_view host) {
  size_t dot = host.rfind('.');
  return dot != kNone && IsIcannTopLevelDomain(host.substr(dot + 1));
}

// The bytes a host's end drops: the dots and hyphens after it.
size_t TrimHostEnd(std::string_view t, size_t start, size_t end) {
  while (end > start && (t[end - 1] == '.' || t[end - 1] == '-')) --end;
  return end;
}

// The addresses in one word of text. `source_before`: the word stands
// after 'src="' or 'url(' and its first address is a picture's.
void ScanAddresses(std::string_view t, LinkList& list, bool source_before) {
  size_t i = 0;
  size_t atom_end = 0;  // where the run of atom characters holding `i` ends
  while (i < t.size()) {
    // An address starts a word: never inside a name, nor after the "@" of
    // a name (a mail address's domain is no site of its own).
    if (!IsLocalByte(t[i]) || (i > 0 && IsLocalByte(t[i - 1])) ||
        (i > 1 && t[i - 1] == '@' && IsLocalByte(t[i - 2]))) {
      ++i;
      continue;
    }
    const bool source = i == 0 ? source_before : OpensSource(t.substr(0, i));
    size_t j = i;
    while (j < t.size() && IsLocalByte(t[j])) ++j;
    // A name may go on with other atom characters up to its "@". Such a
    // run is measured once, not again from each name start inside it.
    if (atom_end <= i) {
      atom_end = j;
      while (atom_end < t.size() && (IsLocalByte(t[atom_end]) || IsMoreAtomByte(t[atom_end]))) {
        ++atom_end;
      }
    }
    if (atom_end < t.size() && t[atom_end] == '@') j = atom_end;
    if (j < t.size() && t[j] == '@') {
      size_t k = j + 1;
      while (k < t.size() && IsHostByte(t[k])) ++k;
      size_t end = TrimHostEnd(t, j + 1, k);
      FoundLink link;
      if (ParseMailAddress(t.substr(i, end - i), link) && HasTopLevelDomain(link.host)) {
        AddLink(list, std::move(link));
      }
      i = k;
      continue;
    }
    // The punctuation before an address is not part of it.
    size_t p = i;
    while (p < j && IsLeadingPunctuation(t[p])) ++p;
    if (size_t n = SchemeLength(t.substr(p))) {
      size_t end = TrimEnd(t, p, t.size());
      FoundLink link;
      if (end > p + n && ParseWebAddress(t.substr(p, end - p), link)) {
        link.role = source ? LinkRole::kSource : LinkRole::kLink;
        AddLink(list, std::move(link));
      }
      i = end > p + n ? end : p + n;
      continue;
    }
    size_t h = p;
    while (h < t.size() && IsHostByte(t[h])) ++h;
    size_t host_end = TrimHostEnd(t, p, h);
    std::string_view host = t.substr(p, host_end - p);
    if (host.find('.') != kNone) {
      const bool www = util::StartsWithNoCase(host, "www.");
      const bool ftp = util::StartsWithNoCase(host, "ftp.");
      // With what follows the host ("/path", ":8080"), or else the host
      // alone ("example.com:today").
      size_t ends[2] = {host_end, host_end};
      if (host_end == h && h < t.size() && std::string_view("/:?#").find(t[h]) != kNone) {
        ends[0] = TrimEnd(t, p, t.size());
      }
      bool found = false;
      for (size_t end : ends) {
        std::string url = ftp ? "ftp://" : "http://";
        url += t.substr(p, end - p);
        FoundLink link;
        if (ParseWebAddress(url, link) &&
            (www || ftp || (!link.numeric && HasTopLevelDomain(link.host)))) {
          // A bare host name is only named, not linked to.
          link.role = source       ? LinkRole::kSource
                      : www || ftp ? LinkRole::kLink
                                   : LinkRole::kMention;
          AddLink(list, std::move(link));
          i = end;
          found = true;
          break;
        }
        if (ends[1] == ends[0]) break;
      }
      if (found) continue;
    }
    i = j;
  }
}

// A web address has "://" or a dot in its host, a mail address an "@":
// most words of a text have none of these, and are passed over here.
inline void ScanWord(std::string_view word, LinkList& list, bool source_before) {
  if (std::any_of(word.begin(), word.end(),
                  [](char c) { return c == '.' || c == ':' || c == '@'; })) {
    ScanAddresses(word, list, source_before);
  }
}

void EndWord(LinkScanner& scanner) {
  if (!scanner.overlong && !scanner.word.empty()) {
    ScanWord(scanner.word, *scanner.list, scanner.word_is_source);
  }
  scanner.word.clear();
  scanner.overlong = false;
  scanner.word_is_source = false;
}

// Whether the word starting at `pos` of `text` stands after 'src="' or
// 'url(': the bytes before it, from the text before this one if need be.
bool WordIsSource(const LinkScanner& scanner, std::string_view text, size_t pos) {
  constexpr size_t kLook = sizeof(LinkScanner::before);
  char last[kLook];
  for (size_t k = 0; k < kLook; ++k) {
    // last[kLook - 1] is the byte just before `pos`.
    const size_t back = kLook - k;
    last[k] = back <= pos ? text[pos - back] : scanner.before[kLook - (back - pos)];
  }
  return OpensSource(std::string_view(last, kLook));
}

// Keeps the last bytes of `text` after those kept before.
void KeepLastBytes(LinkScanner& scanner, std::string_view text) {
  constexpr size_t kLook = sizeof(LinkScanner::before);
  if (text.size() >= kLook) {
    std::copy(text.end() - kLook, text.end(), scanner.before);
    return;
  }
  std::copy(scanner.before + text.size(), scanner.before + kLook, scanner.before);
  std::copy(text.begin(), text.end(), scanner.before + (kLook - text.size()));
}

}  // namespace

namespace {

// A redirect inside a redirect is read this deep.
constexpr int kMaxCarriedDepth = 4;

// %-escapes decoded; a "%" without two hexadecimal digits after it stays.
std::string DecodeEscapes(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    int high = -1, low = -1;
    if (in[i] == '%' && i + 2 < in.size()) {
      high = HexDigit(in[i + 1]);
      low = HexDigit(in[i + 2]);
    }
    if (high >= 0 && low >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += in[i];
    }
  }
  return out;
}

bool StartsWithWebScheme(std::string_view text) {
  return util::StartsWithNoCase(text, "http://") || util::StartsWithNoCase(text, "https://");
}

// A query value that is an absolute http(s) URL, plain or %-escaped once
// or twice, into `link`.
bool CarriedLink(std::string_view value, FoundLink& link) {
  if (value.empty() || (value[0] != 'h' && value[0] != 'H')) return false;
  std::string inner;
  if (StartsWithWebScheme(value)) {
    inner.assign(value);
  } else {
    inner = DecodeEscapes(value);
    if (!StartsWithWebScheme(inner)) inner = DecodeEscapes(inner);
  }
  return StartsWithWebScheme(inner) && ParseWebAddress(EscapeUnsafeBytes(inner), link);
}

// The absolute http(s) URLs in the query values of `url`, plain
// ("?u=http://a.example/") or %-escaped once or twice.
void CarriedLinks(std::string_view url, std::vector<FoundLink>& carried) {
  const size_t question = url.find('?');
  if (question == kNone) return;
  std::string_view query = url.substr(question + 1);
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    const size_t amp = query.find('&');
    std::string_view field = query.substr(0, amp);
    const size_t equals = field.find('=');
    // "?https://a.example/?b=c" is a URL without a name before it, unless
    // it is no valid one: then its value after the "=" may be.
    FoundLink link;
    bool found = (equals == kNone || StartsWithWebScheme(field)) && CarriedLink(field, link);
    if (!found && equals != kNone) {
      link = FoundLink();
      found = CarriedLink(field.substr(equals + 1), link);
    }
    if (found) carried.push_back(std::move(link));
    if (amp == kNone) break;
    query.remove_prefix(amp + 1);
  }
}

void AddLinkAtDepth(LinkList& list, FoundLink&& link, int depth) {
  const auto [known, added] = list.seen.try_emplace(link.text, list.links.size());
  const bool is_link = !link.mail && link.role == LinkRole::kLink;
  size_t index = known->second;
  if (added) {
    list.links.push_back(std::move(link));
  } else {
    // Seen before in a weaker role (named, or a picture): now a link.
    FoundLink& before = list.links[index];
    if (before.mail || before.role >= link.role) return;
    before.role = link.role;
  }
  if (!is_link || depth >= kMaxCarriedDepth) return;
  std::vector<FoundLink> carried;
  CarriedLinks(list.links[index].text, carried);
  for (FoundLink& inner : carried) AddLinkAtDepth(list, std::move(inner), depth + 1);
}

}  // namespace

void AddLink(LinkList& list, FoundLink&& link) { AddLinkAtDepth(list, std::move(link), 0); }

bool ParseWebAddress(std::string_view url, FoundLink& link) {
  const size_t n = SchemeLength(url);
  if (n == 0) return false;
  std::string_view rest = url.substr(n);
  // find_first_of() looked up each byte with a call of its own.
  size_t authority_end = 0;
  while (authority_end < rest.size() && rest[authority_end] != '/' && rest[authority_end] != '?' &&
         rest[authority_end] != '#' && rest[authority_end] != '\\') {
    ++authority_end;
  }
  std::string_view authority = rest.substr(0, authority_end);
  const size_t at = authority.rfind('@');
  std::string_view userinfo = at == kNone ? std::string_view() : authority.substr(0, at + 1);
  std::string_view hostport = at == kNone ? authority : authority.substr(at + 1);
  std::string_view port;
  if (!hostport.empty() && hostport[0] == '[') {
    const size_t close = hostport.find(']');
    if (close == kNone || !NormalizeBracketedHost(hostport.substr(1, close - 1), link))
      return false;
    port = hostport.substr(close + 1);
  } else {
    const size_t colon = hostport.rfind(':');
    port = colon == kNone ? std::string_view() : hostport.substr(colon);
    if (!NormalizeHost(hostport.substr(0, colon), link)) return false;
  }
  if (!IsPortPart(port)) return false;
  link.mail = false;
  link.text.clear();
  link.text.reserve(url.size() + link.host.size());
  for (char c : url.substr(0, n)) link.text += util::AsciiLower(c);
  link.text.append(userinfo).append(link.host).append(port).append(rest.substr(authority.size()));
  return true;
}

bool ParseMailAddress(std::string_view address, FoundLink& link) {
  const size_t at = address.rfind('@');
  if (at == kNone || at == 0) return false;
  std::string_view name = address.substr(0, at);
  for (char c : name) {
    if (EndsWord(static_cast<unsigned char>(c)) || c == '@') return false;
  }
  if (!NormalizeHost(address.substr(at + 1), link) || link.numeric ||
      link.host.find('.') == kNone) {
    return false;
  }
  link.mail = true;
  link.text = "mailto:";
  link.text.append(name).append("@").append(link.host);
  return true;
}

namespace {

// Where a word that starts at `pos` or later and holds a "." ":" or "@"
// starts, or else the last word, which may go on in the next piece: the
// words before it hold no address, and are passed over a byte at a time
// with one lookup each. Only for a word that starts at `pos`, none carried
// over from the piece before.
size_t NextMarkedWord(std::string_view text, size_t pos) {
  size_t mark = pos;
  while (mark < text.size() &&
         !(kByteClass[static_cast<unsigned char>(text[mark])] & kAddressMark)) {
    ++mark;
  }
  // Back to the byte after the blank that ends the word before: a byte
  // that ends a word, or the A0 of a no-break space (not at `pos`, where
  // no word is carried over).
  size_t start = mark;
  while (start > pos) {
    const auto before = static_cast<unsigned char>(text[start - 1]);
    if ((kByteClass[before] & kEndsWord) || (before == 0xa0 && start - 1 > pos &&
                                             static_cast<unsigned char>(text[start - 2]) == 0xc2)) {
      break;
    }
    --start;
  }
  return start;
}

}  // namespace

namespace {

void ScanPiece(LinkScanner& scanner, std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    if (scanner.word.empty()) {
      pos = NextMarkedWord(text, pos);
      if (pos == text.size()) break;
    }
    size_t stop = pos;
    uint8_t seen = 0;  // the classes of the word's bytes
    for (; stop < text.size(); ++stop) {
      const uint8_t byte_class = kByteClass[static_cast<unsigned char>(text[stop])];
      if (byte_class & (kEndsWord | kMaybeNoBreak)) {
        if (byte_class & kEndsWord) break;
        // A no-break space (UTF-8 C2 A0) is a blank between words too.
        if (stop > pos ? static_cast<unsigned char>(text[stop - 1]) == 0xc2
                       : !scanner.word.empty() &&
                             static_cast<unsigned char>(scanner.word.back()) == 0xc2) {
          break;
        }
      }
      seen |= byte_class;
    }
    if (stop < text.size() && scanner.word.empty() && stop - pos <= kMaxAddressLength) {
      // A whole word in this piece is read where it is, not copied first,
      // and only when it has what an address needs.
      std::string_view word = text.substr(pos, stop - pos);
      if (static_cast<unsigned char>(text[stop]) == 0xa0 && !word.empty() &&
          static_cast<unsigned char>(word.back()) == 0xc2) {
        word.remove_suffix(1);
      }
      if (seen & kAddressMark) {
        ScanAddresses(word, *scanner.list, WordIsSource(scanner, text, pos));
      }
      pos = stop + 1;
      continue;
    }
    if (!scanner.overlong) {
      if (scanner.word.empty()) scanner.word_is_source = WordIsSource(scanner, text, pos);
      size_t room = kMaxAddressLength - scanner.word.size();
      scanner.word.append(text.substr(pos, std::min(stop - pos, room)));
      // Only a word that goes on past the limit is cut there: one that
      // fills it up to a no-break space loses the space's first byte below.
      if (stop - pos > room) {
        // Read up to the limit; the rest of the word is skipped.
        ScanWord(scanner.word, *scanner.list, scanner.word_is_source);
        scanner.overlong = true;
      }
    }
    if (stop == text.size()) break;
    if (static_cast<unsigned char>(text[stop]) == 0xa0 && !scanner.word.empty() &&
        static_cast<unsigned char>(scanner.word.back()) == 0xc2) {
      scanner.word.pop_back();
    }
    EndWord(scanner);
    pos = stop + 1;
  }
}

}  // namespace

void ScanText(LinkScanner& scanner, std::string_view text) {
  ScanPiece(scanner, text);
  KeepLastBytes(scanner, text);
}

void EndText(LinkScanner& scanner) {
  EndWord(scanner);
  std::fill(std::begin(scanner.before), std::end(scanner.before), ' ');
}

bool IsUnsafeInUrl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte <= ' ' || byte == 0x7f || c == '"' || c == '\'' || c == '<' || c == '>';
}

std::string EscapeUnsafeBytes(std::string_view url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(url.size());
  for (char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsUnsafeInUrl(c)) {
      escaped += '%';
      escaped += kHex[byte >> 4];
      escaped += kHex[byte & 15];
    } else {
      escaped += c;
    }
  }
  return escaped;
}

}  // namespace analysis
