/*
 * Maps address prefixes and domain names to contact addresses and answers a lookup with the most
 * specific entry that covers it. LoadAbuseContacts reads the whole file and passes the text to
 * ParseAbuseContacts, which fills the table line by line. Both kinds of entry store an index into
 * the shared addresses list. Prefixes are grouped by length, and the address lookup relies on the
 * sort at the end of parsing.
 */
#include "analysis/abuse_contacts.h"

#include <algorithm>
#include <functional>

#include "analysis/excluded_names.h"
#include "platform/file_system.h"
#include "util/ascii.h"
#include "util/words.h"

namespace analysis {
namespace {

// The longest domain name in text form; it also sizes the buffer in AbuseContactForName.
constexpr size_t kMaxNameLength = 253;

using util::AsciiLower;
using util::IsBlank;

// Refuses empty labels, so a key may not end in a dot, although a looked-up host may. A single
// label such as "com" passes.
bool IsDomainName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength || !IsHostName(name)) return false;
  if (name.front() == '.' || name.back() == '.') return false;
  return name.find("..") == std::string_view::npos;
}

// Written like an address or a prefix, so it must be one.
bool LooksNumeric(std::string_view key) {
  if (key.find(':') != std::string_view::npos || key.find('/') != std::string_view::npos) {
    return true;
  }
  // Digits and dots alone count as numeric, so a mistyped "10.1.2.3.4" goes to the prefix parser
  // and is not stored as a domain.
  for (char c : key) {
    if (c != '.' && (c < '0' || c > '9')) return false;
  }
  return true;
}

bool IsContactAddress(std::string_view address) {
  if (address.find('@') == std::string_view::npos) return false;
  for (char c : address) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  return true;
}

// Keeps one level per prefix length. A prefix given again replaces the earlier index, so its last
// line wins.
void AddPrefix(AbuseContacts& table, const IpPrefix& prefix, uint32_t index) {
  for (AbuseContacts::PrefixLevel& level : table.levels) {
    if (level.length == prefix.length) {
      level.entries[prefix.address] = index;
      return;
    }
  }
  table.levels.push_back(AbuseContacts::PrefixLevel{prefix.length, {}});
  table.levels.back().entries[prefix.address] = index;
}

bool ParseLine(std::string_view line, AbuseContacts& table) {
  size_t first = 0;
  while (first < line.size() && IsBlank(line[first])) ++first;
  if (first == line.size() || line[first] == '#') return true;
  std::string_view words[3];
  int count = 0;
  for (size_t pos = 0; pos < line.size();) {
    if (IsBlank(line[pos])) {
      ++pos;
      continue;
    }
    size_t end = pos;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    if (count == 3) return false;
    words[count++] = line.substr(pos, end - pos);
    pos = end;
  }
  if (count != 2 || !IsContactAddress(words[1])) return false;
  std::string_view key = words[0];
  // The position the contact will get when it is appended at the end; nothing may be added to
  // addresses in between.
  uint32_t index = static_cast<uint32_t>(table.addresses.size());
  if (LooksNumeric(key)) {
    IpPrefix prefix;
    if (!ParseIpPrefix(key, prefix)) return false;
    AddPrefix(table, prefix, index);
  } else {
    if (!IsDomainName(key)) return false;
    std::string name(key);
    // The lookup lowers the host in the same way, which makes matching ignore case.
    for (char& c : name) c = AsciiLower(c);
    table.domains[std::move(name)] = index;
  }
  table.addresses.emplace_back(words[1]);
  return true;
}

}  // namespace

size_t AbuseContacts::BitsHash::operator()(const IpAddress& address) const {
  return std::hash<std::string_view>()(
      std::string_view(reinterpret_cast<const char*>(address.bytes), sizeof address.bytes));
}

size_t AbuseContacts::NameHash::operator()(std::string_view name) const {
  return std::hash<std::string_view>()(name);
}

size_t ParseAbuseContacts(std::string_view text, AbuseContacts& table) {
  // Starts empty. After a malformed line the table holds the entries before it, with the levels
  // still unsorted.
  table = AbuseContacts();
  text = text.substr(0, text.find('\x1a'));
  // One CR anywhere makes CR the line end for the whole text, and an LF right after it is skipped
  // below as part of that line end.
  bool cr_file = text.find('\r') != std::string_view::npos;
  char line_end = cr_file ? '\r' : '\n';
  size_t line_number = 0;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find(line_end, pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (cr_file && pos < text.size() && text[pos] == '\n') ++pos;
    // Counts from 1, blank and comment lines included, which leaves 0 free to mean success.
    ++line_number;
    if (!ParseLine(line, table)) return line_number;
  }
  std::sort(table.levels.begin(), table.levels.end(),
            [](const AbuseContacts::PrefixLevel& a, const AbuseContacts::PrefixLevel& b) {
              return a.length > b.length;
            });
  return 0;
}

AbuseContactsLoad LoadAbuseContacts(std::string_view path, AbuseContacts& table) {
  AbuseContactsLoad load;
  int fd = platform::OpenForReading(path, load.error);
  if (fd < 0) return load;
  std::string text;
  int64_t size = 0;
  // The size only reserves memory. Reading goes on until a read returns no bytes, so a wrong or
  // unavailable size loses nothing.
  if (platform::FileSize(fd, size) == 0 && size > 0) text.reserve(static_cast<size_t>(size));
  char buffer[1 << 16];
  for (;;) {
    size_t got = 0;
    load.error = platform::ReadSome(fd, buffer, sizeof buffer, got);
    if (load.error != 0 || got == 0) break;
    text.append(buffer, got);
  }
  int close_error = platform::CloseFile(fd);
  // An earlier read error is kept; a close error counts only when reading succeeded. With either
  // one the table is left untouched.
  if (load.error == 0) load.error = close_error;
  if (load.error != 0) return load;
  load.malformed_line = ParseAbuseContacts(text, table);
  return load;
}

std::string_view AbuseContactForAddress(const AbuseContacts& table, const IpAddress& address) {
  for (const AbuseContacts::PrefixLevel& level : table.levels) {
    auto hit = level.entries.find(MaskedAddress(address, level.length));
    if (hit != level.entries.end()) return table.addresses[hit->second];
  }
  return {};
}

std::string_view AbuseContactForName(const AbuseContacts& table, std::string_view host) {
  if (table.domains.empty()) return {};
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  // Checked after the final dot is dropped; this bound keeps the copy below inside lower.
  if (host.empty() || host.size() > kMaxNameLength) return {};
  char lower[kMaxNameLength];
  for (size_t i = 0; i < host.size(); ++i) lower[i] = AsciiLower(host[i]);
  std::string_view name(lower, host.size());
  // The name itself, then each domain above it, the longest first.
  for (;;) {
    auto hit = table.domains.find(name);
    if (hit != table.domains.end()) return table.addresses[hit->second];
    size_t dot = name.find('.');
    if (dot == std::string_view::npos) return {};
    // Drops one whole label: "mail.example.com" is followed by "example.com", then "com".
    // "badexample.com" therefore never matches an entry for "example.com".
    name.remove_prefix(dot + 1);
  }
}

}  // namespace analysis
