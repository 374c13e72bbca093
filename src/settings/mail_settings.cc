/*
 * Turns settings lines, one at a time, into fields of MailSettings, driven by a table that pairs
 * each key text with a flag or a store function. ReadMailSettingLine takes the first key the line
 * begins with; the store function checks the value and writes its field only when the value is
 * good, else its reason goes out in a SettingProblem. The state lives in the caller's
 * MailSettings: mailboxes, relay lines and redactions add up over lines, while a later line
 * replaces any other value. Rules that span two settings are left to CheckMailSettingPairs, which
 * is to be called after the last line. MailKeyNames lists the keys from the same table.
 */
#include "settings/mail_settings.h"

#include <cstdint>
#include <string>

#include "platform/file_system.h"
#include "platform/ip_text.h"
#include "util/ascii.h"
#include "util/short_text.h"

namespace settings {
namespace {

enum class KeyForm { kSwitch, kValue };

// One row of kMailKeys. `form` decides which of the two pointers is used, and the other is
// nullptr, so a row whose form and pointer disagree would go through a null pointer.
struct MailKey {
  std::string_view key;
  KeyForm form;
  // A switch turns its flag on; a value is stored by its function, which is
  // false with `reason` set when the value is invalid.
  bool MailSettings::*flag;
  bool (*store)(std::string_view value, MailSettings& mail, std::string& reason);
};

// A path of the mail tools' kind: a leading "~/" stands for the home
// directory, as in their own settings. False with `reason` set when there is
// no home directory to stand for.
bool ExpandHome(std::string_view value, std::string& path, std::string& reason) {
  // Only a leading "~/" counts: "~" alone or "~pat/in" is kept as an ordinary path. `path` is
  // written on success only, so callers may pass a settings field directly and it keeps its
  // earlier value on failure.
  if (!value.starts_with("~/")) {
    path.assign(value);
    return true;
  }
  std::string home = platform::HomeDirectory();
  if (home.empty()) {
    reason = "\"~/\" with no home directory (HOME is not set to an absolute path)";
    return false;
  }
  // Both characters of "~/" are cut and nothing is put in their place, so the join relies on
  // HomeDirectory giving a text that ends in "/".
  path = home + std::string(value.substr(2));
  return true;
}

// Each line adds one more mailbox, in the order of the lines. Whether the path exists is not
// looked at here.
bool StoreMailbox(std::string_view value, MailSettings& mail, std::string& reason) {
  if (value.empty()) {
    reason = "no path";
    return false;
  }
  std::string path;
  if (!ExpandHome(value, path, reason)) return false;
  mail.Mailboxes.push_back(std::move(path));
  return true;
}

// Takes any text, even an empty one, and keeps the line's value unparsed, so it has no reason to
// give.
bool StoreTrustedRelays(std::string_view value, MailSettings& mail, std::string&) {
  mail.TrustedRelayLines.emplace_back(value);
  return true;
}

bool StoreAbuseContacts(std::string_view value, MailSettings& mail, std::string& reason) {
  if (value.empty()) {
    reason = "no file name";
    return false;
  }
  return ExpandHome(value, mail.AbuseContactsFile, reason);
}

// Exact lower-case words: "Abuse" is refused. The comparison below can therefore treat anything
// but "abuse" as "postmaster".
bool StoreComplainTo(std::string_view value, MailSettings& mail, std::string& reason) {
  if (value != "abuse" && value != "postmaster") {
    reason = "neither abuse nor postmaster";
    return false;
  }
  mail.ComplainToAbuse = value == "abuse";
  return true;
}

bool StoreReportFormat(std::string_view value, MailSettings& mail, std::string& reason) {
  if (value != "ARF" && value != "plain") {
    reason = "neither ARF nor plain";
    return false;
  }
  mail.ReportArf = value == "ARF";
  return true;
}

// An RFC 5322 mailbox, as far as a report needs it: an address with one "@"
// and something on both sides, alone or in angle brackets after a name, and
// no control byte (it becomes a header field).
bool StoreReporter(std::string_view value, MailSettings& mail, std::string& reason) {
  std::string_view address = value;
  size_t open = value.find('<');
  if (open != std::string_view::npos) {
    size_t close = value.find('>', open);
    if (close == std::string_view::npos || close != value.size() - 1) {
      reason = "no address in angle brackets at its end";
      return false;
    }
    address = value.substr(open + 1, close - open - 1);
  }
  size_t at = address.find('@');
  // Blanks, commas and semicolons are refused in the address, which keeps out a list of several
  // mailboxes.
  bool plain = address.find_first_of(" \t<>,;") == std::string_view::npos;
  if (at == std::string_view::npos || at == 0 || at + 1 == address.size() ||
      address.find('@', at + 1) != std::string_view::npos || !plain) {
    reason = "not a mailbox such as Pat Example <pat@example.org>";
    return false;
  }
  // The whole value is checked, the name included, because a line break anywhere would start
  // another header field. The cast keeps bytes above 127, as in UTF-8 names, from counting as
  // negative and so as control characters.
  for (char c : value) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) {
      reason = "a control character in it";
      return false;
    }
  }
  mail.Reporter = value;
  return true;
}

// Words are gathered first and added together at the end, so one bad word leaves the list as it
// was. An empty value adds nothing and is no error. Only an "@" is asked for, so "@example.org" is
// taken too.
bool StoreRedact(std::string_view value, MailSettings& mail, std::string& reason) {
  std::vector<std::string> words;
  while (!value.empty()) {
    size_t start = value.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    value.remove_prefix(start);
    size_t end = value.find_first_of(" \t");
    std::string_view word = value.substr(0, end);
    if (word.find('@') == std::string_view::npos) {
      reason = "an address without \"@\"";
      return false;
    }
    words.emplace_back(word);
    // Uses the word's own length, since `end` is npos for the last word.
    value.remove_prefix(word.size());
  }
  mail.Redact.insert(mail.Redact.end(), words.begin(), words.end());
  return true;
}

bool StoreReportSizeLimit(std::string_view value, MailSettings& mail, std::string& reason) {
  int64_t limit = 0;
  for (char c : value) {
    // The bound is tested before the multiplication: a `limit` that passes can take one more
    // digit, even a 9, without overflowing int64_t.
    if (c < '0' || c > '9' || limit > (INT64_MAX - 9) / 10) {
      reason = "not a number of bytes";
      return false;
    }
    limit = limit * 10 + (c - '0');
  }
  // An empty value runs through the loop untouched and is caught here, together with "0" and
  // "000".
  if (value.empty() || limit == 0) {
    reason = "not a number of bytes above 0";
    return false;
  }
  mail.ReportSizeLimit = limit;
  return true;
}

// A blank command must not get through: CheckMailSettingPairs takes a non-empty SendCommand to
// mean that complaints are sent.
bool StoreSendCommand(std::string_view value, MailSettings& mail, std::string& reason) {
  if (value.find_first_not_of(" \t") == std::string_view::npos) {
    reason = "no command";
    return false;
  }
  mail.SendCommand = value;
  return true;
}

bool StoreSendLimit(std::string_view value, MailSettings& mail, std::string& reason) {
  int32_t limit = 0;
  for (char c : value) {
    // At most 99999999 may grow by a digit, so the largest result is 999999999, which fits
    // int32_t. "1000000000" is refused at its last digit, when `limit` is already 100000000.
    if (c < '0' || c > '9' || limit > 99999999) {
      reason = "not a number of complaints";
      return false;
    }
    limit = limit * 10 + (c - '0');
  }
  if (value.empty() || limit == 0) {
    reason = "not a number of complaints above 0";
    return false;
  }
  mail.SendLimit = limit;
  return true;
}

// Whole seconds, or with up to three decimals ("0.5"): above 0 and at most
// a day.
bool StoreSendTimeout(std::string_view value, MailSettings& mail, std::string& reason) {
  int64_t ms = 0;
  size_t point = value.find('.');
  std::string_view whole = value.substr(0, point);
  std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : value.substr(point + 1);
  // Six digits at most keep the arithmetic far from overflow, and the range itself is tested
  // further down. A point needs digits on both sides: ".5" and "5." are refused.
  bool good = !whole.empty() && whole.size() <= 6 && fraction.size() <= 3 &&
              (point == std::string_view::npos || !fraction.empty());
  for (size_t i = 0; good && i < whole.size(); ++i) {
    good = whole[i] >= '0' && whole[i] <= '9';
    ms = ms * 10 + (whole[i] - '0');
  }
  ms *= 1000;
  // The first decimal is worth 100 ms, the next 10, the third 1: "1.25" gives 1000 + 200 + 50 =
  // 1250.
  int64_t scale = 100;
  for (size_t i = 0; good && i < fraction.size(); ++i, scale /= 10) {
    good = fraction[i] >= '0' && fraction[i] <= '9';
    ms += (fraction[i] - '0') * scale;
  }
  if (!good || ms == 0 || ms > kMaxSendTimeoutSeconds * 1000) {
    reason = "not a number of seconds above 0 and up to " + std::to_string(kMaxSendTimeoutSeconds);
    return false;
  }
  mail.SendTimeoutMs = ms;
  return true;
}

// The value is kept unparsed. The extra flag tells a line with an empty value from no line at all,
// which the text alone could not.
bool StoreComplaintKinds(std::string_view value, MailSettings& mail, std::string&) {
  mail.ComplaintKinds.assign(value);
  mail.ComplaintKindsGiven = true;
  return true;
}

bool StoreMoveTarget(std::string_view value, MailSettings& mail, std::string& reason) {
  if (value.empty()) {
    reason = "no path";
    return false;
  }
  return ExpandHome(value, mail.MoveReportedTo, reason);
}

bool StoreRdapBootstrap(std::string_view value, MailSettings& mail, std::string& reason) {
  if (util::StartsWithNoCase(value, "https://") || util::StartsWithNoCase(value, "http://")) {
    size_t host = value.find("//") + 2;
    if (value.size() == host || value[host] == '/' || !value.ends_with("/")) {
      reason = "not an http or https URL of a host ending in \"/\"";
      return false;
    }
    for (char c : value) {
      if (static_cast<unsigned char>(c) <= 32 || c == 127) {
        reason = "a blank or control character in the URL";
        return false;
      }
    }
    mail.RdapBootstrap = value;
    return true;
  }
  std::string dir;
  if (!ExpandHome(value, dir, reason)) return false;
  if (dir.empty() || !platform::IsDirectory(dir)) {
    reason = "neither a directory nor an http or https URL";
    return false;
  }
  mail.RdapBootstrap = std::move(dir);
  return true;
}

// A DNS name of letters, digits, "-" and "_" labels (no empty label; one
// trailing "." allowed).
bool StoreAbuseZone(std::string_view value, MailSettings& mail, std::string& reason) {
  std::string_view name = value;
  if (name.ends_with(".")) name.remove_suffix(1);
  // 253 characters for a name and 63 for a label are the limits of DNS. The trailing "." is
  // already gone, so it neither counts nor is stored.
  bool good = !name.empty() && name.size() <= 253;
  size_t label = 0;
  // Runs one step past the end so that the last label is checked like those before a ".". "a..b"
  // fails at the second ".", where `label` is still 0.
  for (size_t i = 0; good && i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '.') {
      good = label > 0 && label <= 63;
      label = 0;
    } else {
      good = util::IsAsciiAlnum(name[i]) || name[i] == '-' || name[i] == '_';
      ++label;
    }
  }
  if (!good) {
    reason = "not a domain name";
    return false;
  }
  mail.AbuseZone = name;
  return true;
}

// "ADDRESS", "ADDRESS:PORT" for IPv4, "[ADDRESS]:PORT" or a bare address for
// IPv6; the port 1 to 65535, 53 when left out.
bool StoreDnsServer(std::string_view value, MailSettings& mail, std::string& reason) {
  std::string_view address = value;
  std::string_view port = "53";
  if (value.starts_with("[")) {
    size_t close = value.find(']');
    // After the "]" comes either the end, which leaves the port at 53, or a ":". "[::1]:" gives an
    // empty port, refused below.
    if (close == std::string_view::npos || (close + 1 < value.size() && value[close + 1] != ':')) {
      reason = "not ADDRESS[:PORT]";
      return false;
    }
    address = value.substr(1, close - 1);
    if (close + 1 < value.size()) port = value.substr(close + 2);
  } else if (size_t colon = value.find(':'); colon != std::string_view::npos &&
                                             value.find(':', colon + 1) == std::string_view::npos) {
    address = value.substr(0, colon);
    port = value.substr(colon + 1);
  }
  uint8_t bytes[16];
  bool v4 = platform::ParseIpv4Text(address, bytes);
  bool v6 = !v4 && platform::ParseIpv6Text(address, bytes);
  long number = 0;
  bool port_ok = !port.empty() && port.size() <= 5;
  for (size_t i = 0; port_ok && i < port.size(); ++i) {
    port_ok = port[i] >= '0' && port[i] <= '9';
    number = number * 10 + (port[i] - '0');
  }
  if ((!v4 && !v6) || (v4 && value.starts_with("[")) || !port_ok || number < 1 || number > 65535) {
    reason = "not ADDRESS[:PORT] with an IP address and a port from 1 to 65535";
    return false;
  }
  std::string text(address);
  // Stored in one form whatever was written, with the port always present: "2001:db8::1" becomes
  // "[2001:db8::1]:53". The brackets keep the port's colon apart from the address's own.
  mail.DnsServer = (v6 ? "[" + text + "]" : text) + ":" + std::to_string(number);
  return true;
}

bool StoreLookupCache(std::string_view value, MailSettings& mail, std::string& reason) {
  if (value.empty() || value.ends_with("/")) {
    reason = "no file name";
    return false;
  }
  return ExpandHome(value, mail.LookupCacheFile, reason);
}

bool StoreSiteLimit(std::string_view value, MailSettings& mail, std::string& reason) {
  int32_t limit = 0;
  // Two characters at most, so raising kMaxSiteLimit above 99 also needs this length raised.
  // Leading zeros count: "05" is 5, "005" is refused.
  bool good = !value.empty() && value.size() <= 2;
  for (size_t i = 0; good && i < value.size(); ++i) {
    good = value[i] >= '0' && value[i] <= '9';
    limit = limit * 10 + (value[i] - '0');
  }
  if (!good || limit < 1 || limit > kMaxSiteLimit) {
    reason = "not a number of sites from 1 to " + std::to_string(kMaxSiteLimit);
    return false;
  }
  mail.SiteLimit = limit;
  return true;
}

bool StoreSiteAgeLimit(std::string_view value, MailSettings& mail, std::string& reason) {
  int32_t days = 0;
  // The same tie as in StoreSiteLimit: five characters hold no more than 99999 days, whatever
  // kMaxSiteAgeLimit allows.
  bool good = !value.empty() && value.size() <= 5;
  for (size_t i = 0; good && i < value.size(); ++i) {
    good = value[i] >= '0' && value[i] <= '9';
    days = days * 10 + (value[i] - '0');
  }
  if (!good || days < 1 || days > kMaxSiteAgeLimit) {
    reason = "not a number of days from 1 to " + std::to_string(kMaxSiteAgeLimit);
    return false;
  }
  mail.SiteAgeLimit = days;
  return true;
}

// Searched from the top by prefix, so a key that begins another key must stand after it. The blank
// after the colon is part of a value key: "Mailbox:/x" does not match.
constexpr MailKey kMailKeys[] = {
    {"Mailbox: ", KeyForm::kValue, nullptr, StoreMailbox},
    {"Forward whole copy", KeyForm::kSwitch, &MailSettings::ForwardWholeCopy, nullptr},
    {"Mail origin", KeyForm::kSwitch, &MailSettings::MailOrigin, nullptr},
    {"Trusted relays: ", KeyForm::kValue, nullptr, StoreTrustedRelays},
    {"Abuse contacts in: ", KeyForm::kValue, nullptr, StoreAbuseContacts},
    {"Complain to: ", KeyForm::kValue, nullptr, StoreComplainTo},
    {"Report format: ", KeyForm::kValue, nullptr, StoreReportFormat},
    {"Reporter: ", KeyForm::kValue, nullptr, StoreReporter},
    {"Redact: ", KeyForm::kValue, nullptr, StoreRedact},
    {"Report size limit: ", KeyForm::kValue, nullptr, StoreReportSizeLimit},
    {"Send with: ", KeyForm::kValue, nullptr, StoreSendCommand},
    {"Send limit: ", KeyForm::kValue, nullptr, StoreSendLimit},
    {"Send timeout: ", KeyForm::kValue, nullptr, StoreSendTimeout},
    {"Complaint kinds: ", KeyForm::kValue, nullptr, StoreComplaintKinds},
    {"Move reported to: ", KeyForm::kValue, nullptr, StoreMoveTarget},
    {"Look up contacts", KeyForm::kSwitch, &MailSettings::LookUpContacts, nullptr},
    {"RDAP bootstrap: ", KeyForm::kValue, nullptr, StoreRdapBootstrap},
    {"Abuse zone: ", KeyForm::kValue, nullptr, StoreAbuseZone},
    {"DNS server: ", KeyForm::kValue, nullptr, StoreDnsServer},
    {"Lookup cache: ", KeyForm::kValue, nullptr, StoreLookupCache},
    {"Advertised sites", KeyForm::kSwitch, &MailSettings::AdvertisedSites, nullptr},
    {"Site limit: ", KeyForm::kValue, nullptr, StoreSiteLimit},
    {"Report registrars", KeyForm::kSwitch, &MailSettings::ReportRegistrars, nullptr},
    {"Site age limit: ", KeyForm::kValue, nullptr, StoreSiteAgeLimit},
};

}  // namespace

// True means the line belongs to a mail key, not that its value was good: a bad value also returns
// true, with `problem` filled. On success `problem` is left untouched, so the caller must start
// with a clear one. False leaves the line for others to interpret.
bool ReadMailSettingLine(std::string_view line, MailSettings& mail, SettingProblem& problem) {
  for (const MailKey& key : kMailKeys) {
    if (!line.starts_with(key.key)) continue;
    // Set before the value is checked, so a key with an invalid value counts as given.
    mail.AnyKeyGiven = true;
    if (key.form == KeyForm::kSwitch) {
      // No line turns a flag off again, and text after a switch's key is not looked at.
      mail.*key.flag = true;
      return true;
    }
    std::string_view value = line.substr(key.key.size());
    std::string reason;
    // Measures the whole line, key included, and comes before `store`, so a value that may have
    // been cut is never stored. Switches have returned by now and are not limited.
    if (line.size() >= static_cast<size_t>(util::kMaxTextLength)) {
      // A settings line is read up to 255 characters: a longer value would
      // name another file or command than the one written.
      reason = "the line is too long";
    } else if (key.store(value, mail, reason)) {
      return true;
    }
    problem = SettingProblem{key.key, std::string(value), reason};
    return true;
  }
  return false;
}

// Built on the first call and kept for the rest of the process, so the reference stays valid.
// Value keys come with their ": ".
const std::vector<std::string_view>& MailKeyNames() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> list;
    for (const MailKey& key : kMailKeys) list.push_back(key.key);
    return list;
  }();
  return names;
}

// Lines may come in any order, so a missing "Reporter: " is only certain once all are read. Stops
// at the first conflict and names that one alone; `problem` is untouched when true is returned.
bool CheckMailSettingPairs(const MailSettings& mail, bool use_mail, bool souper_packet,
                           SettingProblem& problem) {
  if (mail.ReportArf && use_mail) {
    problem = {"Report format: ", "ARF", "a report cannot be a mail command's input (Use Mail)"};
    return false;
  }
  if (mail.ReportArf && mail.Reporter.empty()) {
    problem = {"Report format: ", "ARF", "a report needs a \"Reporter: \" line"};
    return false;
  }
  const bool sending = !mail.SendCommand.empty();
  if (sending && use_mail) {
    problem = {"Send with: ", mail.SendCommand,
               "the complaints are a mail command's input (Use Mail)"};
    return false;
  }
  if (sending && souper_packet) {
    problem = {"Send with: ", mail.SendCommand,
               "the reply packet sends the complaints already (SOUPER Packet)"};
    return false;
  }
  // ARF without a reporter was refused above, so this catches plain reports, which need a reporter
  // only when they are sent.
  if (sending && mail.Reporter.empty()) {
    problem = {"Send with: ", mail.SendCommand, "sending needs a \"Reporter: \" line"};
    return false;
  }
  return true;
}

}  // namespace settings
