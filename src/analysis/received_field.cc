#include "analysis/received_field.h"

#include <cstddef>

#include "analysis/excluded_names.h"
#include "util/ascii.h"

namespace analysis {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

using util::AsciiLower;
using util::EqualsNoCase;
using util::StartsWithNoCase;

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

enum class ItemKind { kEnd, kWord, kGroup };

struct Item {
  ItemKind kind = ItemKind::kEnd;
  std::string_view text;  // a group's content, without its parentheses
};

// The next blank-separated word or parenthesised group of `text` from `pos`.
// A group runs to its matching ")" (nesting counted) or to the end. With
// `span_brackets`, blanks inside "[...]" stay in the word, as some relays
// write "[192.0.2.1 ]"; that is only done inside a relay's own group, since
// an unclosed "[" in a HELO would otherwise swallow the rest of the field.
// Every call but the last advances `pos`.
Item NextItem(std::string_view text, size_t& pos, bool span_brackets) {
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  if (pos >= text.size()) return Item();
  if (text[pos] == '(') {
    size_t start = ++pos;
    int depth = 1;
    for (; pos < text.size(); ++pos) {
      if (text[pos] == '(') {
        ++depth;
      } else if (text[pos] == ')' && --depth == 0) {
        break;
      }
    }
    Item item{ItemKind::kGroup, text.substr(start, pos - start)};
    if (pos < text.size()) ++pos;
    return item;
  }
  size_t start = pos;
  if (text[pos] == ')') {
    ++pos;  // a stray one is a word of its own
  } else {
    bool in_brackets = false;
    for (; pos < text.size(); ++pos) {
      char c = text[pos];
      if (c == '(' || c == ')' || (IsBlank(c) && !in_brackets)) break;
      if (span_brackets && c == '[') in_brackets = true;
      if (c == ']') in_brackets = false;
    }
  }
  return Item{ItemKind::kWord, text.substr(start, pos - start)};
}

// An IPv4 address with a ".port" or ":port" after it, as some relays record
// the connection; after an IPv6 address a port cannot be told apart.
bool ParseAddressWithPort(std::string_view word, IpAddress& address) {
  size_t end = word.find_last_of(".:");
  if (end == std::string_view::npos || !AllDigits(word.substr(end + 1))) return false;
  std::string_view host = word.substr(0, end);
  return host.find(':') == std::string_view::npos && ParseIpAddress(host, address) &&
         address.IsV4();
}

struct AddressWord {
  IpAddress address;
  bool bracketed = false;
  bool port = false;  // a ":port" after the brackets
};

// "[ADDR]", "[IPv6:ADDR]", "[ADDR]:port", "ident@ADDR", "ADDR.port", ...
bool ReadAddressWord(std::string_view word, AddressWord& out) {
  size_t at = word.rfind('@');
  if (at != std::string_view::npos) word.remove_prefix(at + 1);
  if (!word.empty() && word.front() == '[') {
    size_t close = word.find(']');
    if (close == std::string_view::npos) return false;
    std::string_view inner = Trim(word.substr(1, close - 1));
    if (StartsWithNoCase(inner, "IPv6:")) inner.remove_prefix(5);
    inner = inner.substr(0, inner.find('%'));
    if (!ParseIpAddress(inner, out.address) && !ParseAddressWithPort(inner, out.address)) {
      return false;
    }
    std::string_view rest = word.substr(close + 1);
    out.bracketed = true;
    out.port = rest.size() > 1 && rest.front() == ':' && AllDigits(rest.substr(1));
    return true;
  }
  out.bracketed = false;
  out.port = false;
  return ParseIpAddress(word, out.address) || ParseAddressWithPort(word, out.address);
}

// The recorded name, or nothing: "ident@" and one trailing dot dropped;
// "unknown", a name without a dot, an address and anything that is not a
// host name are no name a complaint could go to.
void SetReverseName(std::string_view name, util::ShortText& out) {
  out.Clear();
  size_t at = name.rfind('@');
  if (at != std::string_view::npos) name.remove_prefix(at + 1);
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  if (name.empty() || name.size() > static_cast<size_t>(util::kMaxTextLength)) return;
  if (EqualsNoCase(name, "unknown") || name.find('.') == std::string_view::npos) return;
  if (name.front() == '.' || name.back() == '.' || name.find("..") != std::string_view::npos ||
      !IsHostName(name)) {
    return;
  }
  IpAddress literal;
  if (ParseIpAddress(name, literal)) return;
  out.Set(name);
}

bool IsHeloWord(std::string_view word) {
  return EqualsNoCase(word, "HELO") || EqualsNoCase(word, "EHLO") || EqualsNoCase(word, "HELLO");
}

bool ContainsNoCase(std::string_view text, std::string_view word) {
  for (size_t i = 0; i + word.size() <= text.size(); ++i) {
    if (StartsWithNoCase(text.substr(i), word)) return true;
  }
  return false;
}

// A word written where an address belongs: a bracketed literal, or digits
// and dots, or hexadecimal digits with colons (an "ident@" or "helo=" before
// it and a "," or ";" after it left out).
bool LooksLikeAddress(std::string_view word) {
  size_t cut = word.find_last_of("=@");
  if (cut != std::string_view::npos) word.remove_prefix(cut + 1);
  while (!word.empty() && (word.back() == ',' || word.back() == ';')) word.remove_suffix(1);
  if (word.empty()) return false;
  if (word.front() == '[') return true;
  bool dot = false, colon = false, other_hex = false;
  for (char c : word) {
    char lower = AsciiLower(c);
    if (c == '.') {
      dot = true;
    } else if (c == ':') {
      colon = true;
    } else if (lower >= 'a' && lower <= 'f') {
      other_hex = true;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return colon || (dot && !other_hex);
}

// A word meant as an address that reads as none: "[300.1.2.3]", "[x.y]".
bool IsDamagedAddress(std::string_view word) {
  if (!LooksLikeAddress(word)) return false;
  while (!word.empty() && (word.back() == ',' || word.back() == ';')) word.remove_suffix(1);
  size_t equals = word.rfind('=');
  if (equals != std::string_view::npos) word.remove_prefix(equals + 1);
  AddressWord parsed;
  return !ReadAddressWord(word, parsed);
}

// "jm@localhost", "DSmith@aol.com": a sender that is a mail address or
// user, not an "ident@ADDRESS".
bool IsUserWord(std::string_view word) {
  size_t at = word.rfind('@');
  return at != std::string_view::npos && at > 0 && at + 1 < word.size() &&
         word.find('=') == std::string_view::npos && !LooksLikeAddress(word.substr(at + 1));
}

// True when some word of a group, outside the sender's HELO claim, is a
// mail address or user.
bool GroupHoldsUser(std::string_view content) {
  size_t pos = 0;
  for (int index = 0;; ++index) {
    Item item = NextItem(content, pos, true);
    if (item.kind == ItemKind::kEnd) return false;
    if (item.kind != ItemKind::kWord) continue;
    if (IsHeloWord(item.text)) {
      if (index == 0) return false;
      NextItem(content, pos, true);
      continue;
    }
    if (IsUserWord(item.text)) return true;
  }
}

// True when some blank- or parenthesis-separated word of `text` is a damaged
// address.
bool HoldsDamagedAddress(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t start = pos;
    while (pos < text.size() && !IsBlank(text[pos]) && text[pos] != '(' && text[pos] != ')') ++pos;
    if (pos > start && IsDamagedAddress(text.substr(start, pos - start))) return true;
    if (pos == start) ++pos;
  }
  return false;
}

// One parenthesised group after the HELO word `from_word`: true when it holds
// the relay-recorded address, with `hop` filled.
bool ReadGroup(std::string_view content, std::string_view from_word, ReceivedHop& hop) {
  size_t pos = 0;
  int index = 0;
  std::string_view previous;  // the word right before the current one
  std::string_view name;
  bool found = false, address_first = false, helo_item = false, forged = false;
  AddressWord word;
  for (;; ++index) {
    Item item = NextItem(content, pos, true);
    if (item.kind == ItemKind::kEnd) break;
    if (item.kind == ItemKind::kGroup) {
      if (EqualsNoCase(Trim(item.text), "may be forged")) forged = true;
      previous = {};
      continue;
    }
    std::string_view text = item.text;
    if (IsHeloWord(text)) {
      // qmail's "(HELO name)": the whole group is the sender's claim; later
      // in a group ("account u@example.edu HELO [10.0.0.1]") only the word
      // after it is.
      if (index == 0) return false;
      NextItem(content, pos, true);
      previous = {};
      continue;
    }
    if (text.find('=') != std::string_view::npos) {  // Exim's helo=, ident=, port=
      if (StartsWithNoCase(text, "helo=")) helo_item = true;
      previous = {};
      continue;
    }
    // A bracketed address is the relay's explicit record; a bare one counts
    // only when the group holds no bracketed one.
    AddressWord candidate;
    if (!(found && word.bracketed) && ReadAddressWord(text, candidate) &&
        (!found || candidate.bracketed)) {
      found = true;
      word = candidate;
      address_first = index == 0;
      name = word.bracketed ? previous : std::string_view();
    }
    previous = text;
  }
  if (!found) return false;
  hop.address = word.address;
  // Exim puts the reverse name right after "from" and the address first in
  // the group, with a port or a "helo=" that tells its form apart.
  if (word.bracketed && address_first && (word.port || helo_item) && !from_word.empty() &&
      from_word.front() != '[') {
    name = from_word;
  }
  SetReverseName(forged ? std::string_view() : name, hop.reverse_name);
  return true;
}

// Fields a mail retrieval program adds name the user's own mailbox server.
bool IsFetchProtocol(std::string_view word) {
  for (std::string_view protocol :
       {"POP", "IMAP", "APOP", "RPOP", "KPOP", "SDPS", "ODMR", "ETRN"}) {
    if (StartsWithNoCase(word, protocol)) return true;
  }
  return false;
}

// What the receiving relay wrote after "by": its name, the protocol, and
// what follows the name.
struct ByPart {
  std::string_view host;
  bool nothing_after = false;   // nothing after the name but ";" and a date
  bool name_then_more = false;  // "with", "via", "for" or "(" right after the name
  bool retrieval = false;       // the user's own mail retrieval
  bool local = false;           // "with local...", "by uid N"
  bool lmtp = false;
  bool scanner = false;  // "with qmail-scanner-1.24", "with spam-scanned"
};

bool IsLocalProtocol(std::string_view word) {
  return EqualsNoCase(word, "local") || StartsWithNoCase(word, "local-");
}

// `pos` is right after the word "by" in `text`.
ByPart ReadByPart(std::string_view text, size_t pos) {
  ByPart by;
  Item item = NextItem(text, pos, false);
  if (item.kind == ItemKind::kWord) {
    by.host = item.text;
    if (by.host.back() == ';') {
      by.host.remove_suffix(1);
      by.nothing_after = true;
    } else {
      size_t next_pos = pos;
      Item next = NextItem(text, next_pos, false);
      by.nothing_after =
          next.kind == ItemKind::kEnd || (next.kind == ItemKind::kWord && next.text.front() == ';');
      by.name_then_more = next.kind == ItemKind::kGroup ||
                          (next.kind == ItemKind::kWord &&
                           (EqualsNoCase(next.text, "with") || EqualsNoCase(next.text, "via") ||
                            EqualsNoCase(next.text, "for")));
    }
  } else if (item.kind == ItemKind::kEnd) {
    return by;
  }
  // qmail's "invoked by uid 89" and "by HOST by uid 502" name a local user;
  // the first "by" was read by the caller.
  std::string_view previous = "by";
  bool after_with = false;
  for (;;) {
    if (item.kind == ItemKind::kEnd) return by;
    if (item.kind == ItemKind::kGroup) {
      if (ContainsNoCase(item.text, "by uid ")) by.local = true;
      after_with = false;
      previous = {};
    } else {
      std::string_view word = item.text;
      if (EqualsNoCase(previous, "by") && EqualsNoCase(word, "uid")) by.local = true;
      if (after_with) {
        by.retrieval = by.retrieval || IsFetchProtocol(word);
        by.local = by.local || IsLocalProtocol(word);
        by.lmtp = by.lmtp || StartsWithNoCase(word, "LMTP");
        by.scanner =
            by.scanner || ContainsNoCase(word, "scanner") || ContainsNoCase(word, "scanned");
      }
      after_with = EqualsNoCase(word, "with");
      previous = word;
    }
    item = NextItem(text, pos, false);
  }
}

// Two host names the same, letter case and one trailing dot aside.
bool SameHost(std::string_view a, std::string_view b) {
  if (!a.empty() && a.back() == '.') a.remove_suffix(1);
  if (!b.empty() && b.back() == '.') b.remove_suffix(1);
  return !a.empty() && EqualsNoCase(a, b);
}

// The field without its leading "from" word, or nothing when it has none.
// Some relays wrap the whole "from" part in parentheses ("(from NAME
// [ADDR]) by ..."); then that group's text and the rest are returned apart.
struct FromPart {
  bool present = false;
  std::string_view inner;  // the "from" part's text when it was wrapped
  std::string_view rest;   // the remaining field text
};

FromPart FindFromPart(std::string_view value) {
  FromPart part;
  size_t pos = 0;
  Item item = NextItem(value, pos, false);
  if (item.kind == ItemKind::kWord && EqualsNoCase(item.text, "from")) {
    part.present = true;
    part.rest = value.substr(pos);
  } else if (item.kind == ItemKind::kGroup) {
    size_t inner_pos = 0;
    Item first = NextItem(item.text, inner_pos, false);
    if (first.kind == ItemKind::kWord && EqualsNoCase(first.text, "from")) {
      part.present = true;
      part.inner = item.text.substr(inner_pos);
      part.rest = value.substr(pos);
    }
  }
  return part;
}

// Reads the words and groups of a "from" part up to the word "by" (or the
// end), filling what it finds into `scan`. True when "by" was reached.
struct FromScan {
  std::string_view from_word;  // the HELO, Exim's reverse name, or a bare address
  std::string_view literal;    // the first bracketed word outside parentheses
  ReceivedHop hop;
  bool have_address = false;
  bool forged = false;  // a "(may be forged)" after the address group
  bool first = true;
  int items = 0;         // words and groups before "by"
  bool user = false;     // a mail address or user as the sender
  bool damaged = false;  // a word meant as an address that is none
};

bool ScanFromPart(std::string_view text, size_t& pos, FromScan& scan) {
  for (;; scan.first = false) {
    Item item = NextItem(text, pos, false);
    if (item.kind == ItemKind::kEnd) return false;
    if (item.kind == ItemKind::kGroup) {
      ++scan.items;
      if (!scan.have_address) {
        scan.have_address = ReadGroup(item.text, scan.from_word, scan.hop);
        // Only wanted when the field names no address after all.
        if (!scan.have_address) {
          scan.user = scan.user || GroupHoldsUser(item.text);
          scan.damaged = scan.damaged || HoldsDamagedAddress(item.text);
        }
      } else if (EqualsNoCase(Trim(item.text), "may be forged")) {
        scan.forged = true;
      }
      continue;
    }
    if (scan.first) {
      scan.from_word = item.text;  // never "by"
    } else if (EqualsNoCase(item.text, "by")) {
      return true;
    }
    ++scan.items;
    if (!scan.have_address) {
      scan.user = scan.user || IsUserWord(item.text);
      scan.damaged = scan.damaged || IsDamagedAddress(item.text);
    }
    if (scan.literal.empty() && item.text.front() == '[') scan.literal = item.text;
  }
}

// A field with a "from" and a "by" part that records no network sender.
SkipReason HandOver(const FromScan& scan, const ByPart& by) {
  if (by.scanner) return SkipReason::kScanner;  // whatever its "from" part says
  // LMTP from the receiving host itself, by the name its relay recorded
  // (the HELO is the sender's claim).
  bool local = by.local || (by.lmtp && SameHost(scan.hop.reverse_name.view(), by.host));
  if (scan.have_address) {
    if (local) return SkipReason::kLocal;
    IpAddress receiver;
    if (scan.items == 1 && !scan.from_word.empty() && scan.from_word.front() != '[' &&
        by.nothing_after && ParseIpAddress(by.host, receiver)) {
      return SkipReason::kSendingProgram;
    }
    return SkipReason::kNone;
  }
  // The relay meant to record an address and what it wrote is none.
  if (scan.damaged) return SkipReason::kNone;
  if (local) return SkipReason::kLocal;
  if (scan.user) return SkipReason::kMailAddress;
  if (scan.items == 1 && !scan.from_word.empty() && !by.host.empty() && by.name_then_more) {
    return SkipReason::kNameOnly;
  }
  return SkipReason::kNone;
}

}  // namespace

ReceivedReading ReadReceivedField(std::string_view value, ReceivedHop& hop, SkipReason* reason) {
  SkipReason ignored;
  SkipReason& why = reason != nullptr ? *reason : ignored;
  why = SkipReason::kNoHandOver;
  FromPart part = FindFromPart(value);
  if (!part.present) return ReceivedReading::kSkipped;
  FromScan scan;
  if (!part.inner.empty()) {
    // A wrapped part: the relay's "by" follows the group.
    size_t inner_pos = 0;
    ScanFromPart(part.inner, inner_pos, scan);
    scan.first = false;
  }
  size_t pos = 0;
  bool reached_by = ScanFromPart(part.rest, pos, scan);
  // A field that does not say which relay recorded it proves nothing.
  if (!reached_by) return ReceivedReading::kSkipped;
  ByPart by = ReadByPart(part.rest, pos);
  if (by.retrieval) return ReceivedReading::kSkipped;
  // Exim without a reverse name writes "from [ADDR] (helo=...)": with no
  // address in parentheses, the literal is the relay's.
  AddressWord word;
  if (!scan.have_address && !scan.literal.empty() && ReadAddressWord(scan.literal, word) &&
      word.bracketed) {
    scan.hop.address = word.address;
    scan.hop.reverse_name.Clear();
    scan.have_address = true;
  }
  // Webmail and the large providers write the connecting address bare,
  // right after "from".
  if (!scan.have_address && !scan.from_word.empty() && scan.from_word.front() != '[' &&
      ParseIpAddress(scan.from_word, word.address)) {
    scan.hop.address = word.address;
    scan.hop.reverse_name.Clear();
    scan.have_address = true;
  }
  why = HandOver(scan, by);
  if (why != SkipReason::kNone) return ReceivedReading::kSkipped;
  if (!scan.have_address) return ReceivedReading::kUnreadable;
  if (scan.forged) scan.hop.reverse_name.Clear();
  hop = scan.hop;
  return ReceivedReading::kHop;
}

std::string_view HandOverFormName(SkipReason reason) {
  switch (reason) {
    case SkipReason::kMailAddress:
      return "a mail address or user as the sender";
    case SkipReason::kLocal:
      return "a local submission or re-injection";
    case SkipReason::kScanner:
      return "a content scanner's record";
    case SkipReason::kNameOnly:
      return "a name and no address";
    case SkipReason::kNone:
    case SkipReason::kNoHandOver:
    case SkipReason::kSendingProgram:
      break;
  }
  return {};
}

bool ParseReceivedField(std::string_view value, ReceivedHop& hop) {
  return ReadReceivedField(value, hop) == ReceivedReading::kHop;
}

}  // namespace analysis
