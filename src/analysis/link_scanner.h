// The web and mail addresses a spam advertises, as read from its text.
//
// An address in text is a URL with the scheme http, https or ftp; a host
// name starting with "www." or "ftp."; or a bare host name whose last label
// is a top-level domain of the ICANN section of the Public Suffix List.
// Blanks, control bytes, quotes, "<" and ">" end it, and trailing ".", ",",
// ")", "!", "?", ":", ";", "-" (and a "]" or "}" that opens nowhere in it)
// are not part of it. A host without a scheme may follow other punctuation
// ("--www.a.example--"), which is not part of it. A mail address
// ("name@host.tld", its name every atom character and dot before the "@")
// is kept apart: it is no site.
//
// Hosts are compared in one form: %-escapes decoded, lower case, A-labels
// for international names, and a host written as a number ("1113515555",
// "0x42.0136.234.35") as its dotted IPv4 address.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/ip_address.h"

namespace analysis {

// How the copy uses an address. Only a link is something the copy makes
// its reader click: a host merely named in text ("ready.Click") or a
// picture it loads (a borrowed logo) says nothing of who sent it.
enum class LinkRole : uint8_t {
  kMention,  // a bare host name in text
  kSource,   // an img or iframe src, a CSS url(...)
  kLink,     // with a scheme, a "www."/"ftp." host, an href, action or refresh
};

struct FoundLink {
  bool mail = false;  // a mail address; `text` is "mailto:" + the address
  LinkRole role = LinkRole::kLink;
  // The address as it is shown: the scheme in lower case (added when the
  // text had none), the host in its compared form, the rest as written.
  std::string text;
  std::string host;      // the compared form; for a mail address its domain
  bool numeric = false;  // the host is an IP address, held in `address`
  IpAddress address;
};

// The addresses of one copy in order of first appearance, each once.
struct LinkList {
  std::vector<FoundLink> links;
  std::unordered_map<std::string, size_t> seen;  // texts of `links`, to their index
};

// Adds the link unless its text is there already; an address seen again
// in a stronger role keeps its place and takes that role. A link's query
// values that are absolute http(s) URLs, plain or %-escaped (a redirect:
// "/url?q=https%3A%2F%2Fa.example%2F"), are links too, added right after it.
void AddLink(LinkList& list, FoundLink&& link);

// A URL with the scheme http, https or ftp (any letter case), taken whole:
// nothing is cut off its end. False when its host is no valid host.
bool ParseWebAddress(std::string_view url, FoundLink& link);

// "name@domain": false unless the domain is a valid host with a dot.
bool ParseMailAddress(std::string_view address, FoundLink& link);

// Reads text in pieces of any size; an address may span pieces. An address
// longer than kMaxAddressLength is read up to there.
inline constexpr size_t kMaxAddressLength = 8192;

struct LinkScanner {
  explicit LinkScanner(LinkList& into) : list(&into) {}
  LinkList* list;
  std::string word;             // the run of bytes since the last ending byte
  bool overlong = false;        // the word outgrew kMaxAddressLength; skipped to its end
  bool word_is_source = false;  // `word` stands after 'src="' or 'url(' (a picture)
  // The last bytes before the text now read, to see what a word opening a
  // piece stands after.
  char before[5] = {' ', ' ', ' ', ' ', ' '};
};

// Blanks, control bytes, quotes and angle brackets: bytes that no address
// shown or sent may hold.
bool IsUnsafeInUrl(char c);
// `url` with those bytes %-escaped, as a browser sends them: an address shown
// is one word that reads back as itself.
std::string EscapeUnsafeBytes(std::string_view url);

void ScanText(LinkScanner& scanner, std::string_view text);
// The text so far ends here, as at a blank (the end of a part, a block of HTML).
void EndText(LinkScanner& scanner);

}  // namespace analysis
