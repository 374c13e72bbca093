/*
 * Converts cache entries to and from single text lines, finds the entry that answers for an
 * address, a name or a server at a given time, and keeps entries unique by kind, key and source.
 * SameKey compares one pair of entries, while KeyBefore sorts positions for work on a whole cache;
 * the two must agree on which keys are equal. Lookups by time pass over expired entries but do not
 * delete them. Names are lower-cased when read and when remembered, and the plain string
 * comparisons rely on that.
 */
#include "lookup/cache.h"

#include <algorithm>
#include <charconv>

#include "util/ascii.h"

namespace lookup {
namespace {

// Stands in for an empty field, because TakePlainWords refuses an empty word.
constexpr std::string_view kNone = "none";

std::string_view KindWord(CacheEntry::Kind kind) {
  switch (kind) {
    case CacheEntry::Kind::kRange:
      return "range";
    case CacheEntry::Kind::kName:
      return "name";
    case CacheEntry::Kind::kServerOff:
      return "off";
  }
  return "range";
}

// Byte 0 is the most significant, so comparing byte by byte gives numeric order.
bool Before(const analysis::IpAddress& a, const analysis::IpAddress& b) {
  return std::lexicographical_compare(a.bytes, a.bytes + 16, b.bytes, b.bytes + 16);
}

// How many addresses lie beyond `first` up to `last`, compared bytewise:
// a range is narrower when its difference is smaller.
bool Narrower(const AddressRange& a, const AddressRange& b) {
  // Each array gets last minus first as a 16-byte number, worked out from the lowest byte, index
  // 15, with a borrow. If last ends in the bytes 1, 0 and first in 0, 255, then 0 - 255 borrows
  // and stores 1, and 1 - 0 - 1 stores 0: a difference of 1. A range whose last came before its
  // first would wrap to a huge width; ReadCacheLine refuses such ranges.
  uint8_t da[16], db[16];
  int borrow_a = 0, borrow_b = 0;
  for (int i = 15; i >= 0; --i) {
    int x = a.last.bytes[i] - a.first.bytes[i] - borrow_a;
    borrow_a = x < 0;
    da[i] = static_cast<uint8_t>(x + (borrow_a ? 256 : 0));
    int y = b.last.bytes[i] - b.first.bytes[i] - borrow_b;
    borrow_b = y < 0;
    db[i] = static_cast<uint8_t>(y + (borrow_b ? 256 : 0));
  }
  return std::lexicographical_compare(da, da + 16, db, db + 16);
}

// Only the field that the kind uses is compared. Contact, expiry and facts are left out, so a
// newer answer can replace an older one.
bool SameKey(const CacheEntry& a, const CacheEntry& b) {
  return a.kind == b.kind && a.source == b.source &&
         (a.kind == CacheEntry::Kind::kRange ? a.range == b.range : a.name == b.name);
}

// An order of keys, so that a whole cache is matched in n log n steps
// rather than entry by entry.
bool KeyBefore(const CacheEntry& a, const CacheEntry& b) {
  if (a.kind != b.kind) return a.kind < b.kind;
  if (int order = a.source.compare(b.source); order != 0) return order < 0;
  if (a.kind != CacheEntry::Kind::kRange) return a.name < b.name;
  if (a.range.first != b.range.first) return Before(a.range.first, b.range.first);
  return Before(a.range.last, b.range.last);
}

// The positions of `entries` sorted by key, equal keys in their order.
std::vector<uint32_t> KeyOrder(const std::vector<CacheEntry>& entries) {
  std::vector<uint32_t> order(entries.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  // std::sort is not stable, so equal keys are ordered by position; KeepOnePerKey needs this to
  // tell the first of a run from the last.
  std::sort(order.begin(), order.end(), [&entries](uint32_t a, uint32_t b) {
    if (KeyBefore(entries[a], entries[b])) return true;
    return !KeyBefore(entries[b], entries[a]) && a < b;
  });
  return order;
}

// Where `key`'s kind, key and source sit in `order`; order.end() when not.
std::vector<uint32_t>::const_iterator FindInOrder(const std::vector<CacheEntry>& entries,
                                                  const std::vector<uint32_t>& order,
                                                  const CacheEntry& key) {
  auto at = std::lower_bound(order.begin(), order.end(), key,
                             [&entries](uint32_t position, const CacheEntry& k) {
                               return KeyBefore(entries[position], k);
                             });
  // The search gives the first key not before the wanted one, which may be a different key, hence
  // the SameKey test.
  return at != order.end() && SameKey(entries[*at], key) ? at : order.end();
}

// A word of the line: printable, no blank.
bool PlainWord(std::string_view word) {
  if (word.empty()) return false;
  return std::all_of(word.begin(), word.end(), [](char c) {
    // As an unsigned value, a byte above 127 passes, so UTF-8 text is accepted; as a signed char
    // it would be negative and fail.
    unsigned char byte = static_cast<unsigned char>(c);
    return byte > 32 && byte != 127;
  });
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = util::AsciiLower(c);
  return lower;
}

std::string_view OrNone(const std::string& text) {
  return text.empty() ? kNone : std::string_view(text);
}

std::string EncodedName(std::string_view name) {
  std::string encoded;
  for (char c : name) {
    // The percent sign is escaped too, so that a name really containing "%20" survives: "a%20b" is
    // written "a%2520b" and decodes to "a%20b" again.
    if (c == '%') {
      encoded += "%25";
    } else if (c == ' ') {
      encoded += "%20";
    } else {
      encoded += c;
    }
  }
  return encoded;
}

std::string DecodedName(std::string_view word) {
  std::string name;
  for (size_t i = 0; i < word.size(); ++i) {
    if (word.substr(i, 3) == "%20") {
      name += ' ';
      i += 2;
    } else if (word.substr(i, 3) == "%25") {
      name += '%';
      i += 2;
    } else {
      name += word[i];
    }
  }
  return CleanRegistrarName(name);
}

// Fills `words` with the words at the start of `text`, each ended by one
// blank, and leaves the rest in `text`; false when one is not a plain word.
template <size_t N>
bool TakePlainWords(std::string_view& text, std::string_view (&words)[N]) {
  for (std::string_view& word : words) {
    // Without a blank the word takes all that is left and `text` becomes empty, so a further word
    // comes out empty and fails. Two blanks in a row fail the same way.
    size_t blank = text.find(' ');
    word = text.substr(0, blank);
    text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    if (!PlainWord(word)) return false;
  }
  return true;
}

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The three words after a name's expiry time; false when one is damaged.
bool ReadFacts(std::string_view rest, DomainFacts& facts) {
  std::string_view words[3];
  if (!TakePlainWords(rest, words)) return false;
  if (!rest.empty()) return false;
  if (words[0] != kNone) {
    std::string_view date = words[0];
    // Once the shape is fixed at ten characters, comparing as text is the same as comparing as
    // dates. The size test comes first because the indexing after it depends on it.
    if (date.size() != 10 || date[4] != '-' || date[7] != '-' || !AllDigits(date.substr(0, 4)) ||
        !AllDigits(date.substr(5, 2)) || !AllDigits(date.substr(8, 2)) || date < "1900-01-01" ||
        date > "2099-12-31" || date.substr(5, 2) < "01" || date.substr(5, 2) > "12" ||
        date.substr(8, 2) < "01" || date.substr(8, 2) > "31") {
      return false;
    }
    facts.registered = date;
  }
  if (words[1] != kNone) {
    if (!AllDigits(words[1]) || words[1].size() > 8) return false;
    facts.registrar_id = words[1];
  }
  if (words[2] != kNone) facts.registrar_name = DecodedName(words[2]);
  return true;
}

}  // namespace

bool RangeHolds(const AddressRange& range, const analysis::IpAddress& address) {
  return !Before(address, range.first) && !Before(range.last, address);
}

std::string CacheLine(const CacheEntry& entry) {
  std::string line(KindWord(entry.kind));
  line += ' ';
  if (entry.kind == CacheEntry::Kind::kRange) {
    line += analysis::FormatIpAddress(entry.range.first).view();
    line += '-';
    line += analysis::FormatIpAddress(entry.range.last).view();
  } else {
    line += entry.name;
  }
  line += ' ';
  line += entry.contact.empty() ? kNone : std::string_view(entry.contact);
  line += ' ';
  line += entry.source;
  line += ' ';
  line += std::to_string(entry.expires);
  // A name without facts ends at its expiry, which ReadCacheLine reads back as `has_facts` false;
  // "none none none" instead keeps it true with nothing known.
  if (entry.kind == CacheEntry::Kind::kName && entry.has_facts) {
    line += ' ';
    line += OrNone(entry.facts.registered);
    line += ' ';
    line += OrNone(entry.facts.registrar_id);
    line += ' ';
    line += entry.facts.registrar_name.empty() ? std::string(kNone)
                                               : EncodedName(entry.facts.registrar_name);
  }
  return line;
}

bool ReadCacheLine(std::string_view line, CacheEntry& entry) {
  std::string_view words[5];
  if (!TakePlainWords(line, words)) return false;
  // Filled apart from `entry`, which stays untouched when the line is refused.
  CacheEntry read;
  // Text after the fifth word can only be a name's facts; on another kind it makes the line
  // damaged.
  if (!line.empty()) {
    if (words[0] != "name" || !ReadFacts(line, read.facts)) return false;
    read.has_facts = true;
  }
  if (words[0] == "range") {
    size_t dash = words[1].find('-');
    // `kind` is already kRange by default. Ends of different families or in the wrong order are
    // refused, since RangeHolds and Narrower rely on first not being after last.
    if (dash == std::string_view::npos ||
        !analysis::ParseIpAddress(words[1].substr(0, dash), read.range.first) ||
        !analysis::ParseIpAddress(words[1].substr(dash + 1), read.range.last) ||
        read.range.first.IsV4() != read.range.last.IsV4() ||
        Before(read.range.last, read.range.first)) {
      return false;
    }
  } else if (words[0] == "name" || words[0] == "off") {
    read.kind = words[0] == "name" ? CacheEntry::Kind::kName : CacheEntry::Kind::kServerOff;
    read.name = Lower(words[1]);
  } else {
    return false;
  }
  if (words[2] != kNone) read.contact = words[2];
  read.source = words[3];
  auto [end, error] =
      std::from_chars(words[4].data(), words[4].data() + words[4].size(), read.expires);
  // Checking `end` refuses trailing characters: "12x" would otherwise be read as 12. A number too
  // large for the field sets `error`.
  if (error != std::errc() || end != words[4].data() + words[4].size() || read.expires < 0)
    return false;
  entry = std::move(read);
  return true;
}

// The result points into `cache.entries`, so it must not be used after Remember, which may move
// the entries when it adds one.
const CacheEntry* FindAddress(const Cache& cache, const analysis::IpAddress& address, int64_t now) {
  const CacheEntry* best = nullptr;
  for (const CacheEntry& entry : cache.entries) {
    if (entry.kind != CacheEntry::Kind::kRange || entry.expires <= now ||
        !RangeHolds(entry.range, address)) {
      continue;
    }
    // A range of a single address has a difference of zero, so no other beats it; between equal
    // widths the earlier entry stays.
    if (best == nullptr || Narrower(entry.range, best->range)) best = &entry;
  }
  return best;
}

const CacheEntry* FindName(const Cache& cache, std::string_view domain, int64_t now,
                           bool with_facts) {
  std::string name = Lower(domain);
  for (const CacheEntry& entry : cache.entries) {
    // The source is not compared, so the first valid entry for the name answers. When facts are
    // wanted, one without them is passed over and the search goes on.
    if (entry.kind == CacheEntry::Kind::kName && entry.expires > now && entry.name == name &&
        (entry.has_facts || !with_facts)) {
      return &entry;
    }
  }
  return nullptr;
}

int64_t ServerOffUntil(const Cache& cache, std::string_view server, int64_t now) {
  int64_t until = 0;
  std::string name = Lower(server);
  for (const CacheEntry& entry : cache.entries) {
    if (entry.kind == CacheEntry::Kind::kServerOff && entry.expires > now && entry.name == name) {
      // A server can have several entries, one per source, and the latest expiry counts.
      until = std::max(until, entry.expires);
    }
  }
  return until;
}

void Remember(Cache& cache, CacheEntry entry) {
  cache.changed = true;
  // Has to come before the search, or a name in capitals would miss its own entry and be stored
  // twice.
  if (entry.kind != CacheEntry::Kind::kRange) entry.name = Lower(entry.name);
  for (CacheEntry& old : cache.entries) {
    if (SameKey(old, entry)) {
      old = std::move(entry);
      return;
    }
  }
  cache.entries.push_back(std::move(entry));
}

void KeepOnePerKey(Cache& cache) {
  std::vector<CacheEntry>& entries = cache.entries;
  std::vector<uint32_t> order = KeyOrder(entries);
  std::vector<bool> repeated(entries.size(), false);
  for (size_t run = 0; run < order.size();) {
    // Finds the run of positions that share a key, marking all but the first. With entries A1, B1,
    // A2 the order is 0, 2, 1: position 2 is marked and A2's content goes to position 0, leaving
    // A2, B1.
    size_t end = run + 1;
    while (end < order.size() && SameKey(entries[order[run]], entries[order[end]])) {
      repeated[order[end]] = true;
      ++end;
    }
    // Moved only after the whole run is measured, since a moved-from entry no longer has a
    // dependable key to compare.
    if (end - run > 1) entries[order[run]] = std::move(entries[order[end - 1]]);
    run = end;
  }
  size_t kept = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (repeated[i]) continue;
    // Closes the gaps without changing the order; the test avoids moving an entry onto itself,
    // which could lose its strings.
    if (kept != i) entries[kept] = std::move(entries[i]);
    ++kept;
  }
  entries.resize(kept);
}

// The index holds positions, so an entry may be overwritten by another with the same key, but
// adding, removing or reordering entries calls for a new index.
KeyIndex IndexKeys(const Cache& cache) { return {KeyOrder(cache.entries)}; }

// A binary search; if a key is repeated in the cache, the earliest entry with it is found.
const CacheEntry* FindKey(const Cache& cache, const KeyIndex& index, const CacheEntry& entry) {
  auto at = FindInOrder(cache.entries, index.order, entry);
  return at == index.order.end() ? nullptr : &cache.entries[*at];
}

}  // namespace lookup
