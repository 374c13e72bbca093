// The opt-in settings for mail spam: keys beyond the classic ones, each off
// unless its line is in TOLVA.CFG. A key is matched as the classic keys are
// (at the start of the line, exact letter case, the blank after the colon
// belonging to it); the last occurrence wins, except for keys that add.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

struct MailSettings {
  // A mail key was given: the run may show more than the classic screens.
  bool AnyKeyGiven = false;
  std::vector<std::string> Mailboxes;  // "Mailbox: ", adds
  bool ForwardWholeCopy = false;       // "Forward whole copy"
  bool MailOrigin = false;             // "Mail origin"
  // "Trusted relays: ", adds; each value checked when the run starts.
  std::vector<std::string> TrustedRelayLines;
  std::string AbuseContactsFile;    // "Abuse contacts in: "
  bool ComplainToAbuse = false;     // "Complain to: abuse" (or "postmaster")
  bool ReportArf = false;           // "Report format: ARF" (or "plain")
  std::string Reporter;             // "Reporter: ", an RFC 5322 mailbox
  std::vector<std::string> Redact;  // "Redact: ", adds blank-separated addresses
  int64_t ReportSizeLimit = 0;      // "Report size limit: ", bytes; 0: none
  std::string SendCommand;          // "Send with: "
  int32_t SendLimit = 0;            // "Send limit: ", per complaint address; 0: none
  int64_t SendTimeoutMs = 60000;    // "Send timeout: ", the send command's time for one file
  // "Complaint kinds: ": the kinds made, their names checked when the run starts.
  std::string ComplaintKinds;
  bool ComplaintKindsGiven = false;
  // "Move reported to: ", a Maildir that takes each reported Maildir message;
  // the path itself is checked when the run starts.
  std::string MoveReportedTo;
  bool LookUpContacts = false;  // "Look up contacts"
  // "RDAP bootstrap: ", a directory or an http(s) URL ending in "/"; empty:
  // the registry's public one.
  std::string RdapBootstrap;
  std::string AbuseZone;  // "Abuse zone: ", a domain name; empty: none
  // "DNS server: ADDRESS[:PORT]", kept as "ADDRESS:PORT" with an IPv6
  // address in brackets; empty: the system's resolver.
  std::string DnsServer;
  std::string LookupCacheFile;    // "Lookup cache: "; empty: tolva.cache beside TOLVA.CFG
  bool AdvertisedSites = false;   // "Advertised sites"
  int32_t SiteLimit = 3;          // "Site limit: ", advertised sites a copy complains of
  bool ReportRegistrars = false;  // "Report registrars"
  // "Site age limit: ": a site's domain registered more days than this
  // before the run's date belongs to a real organisation, not the spammer.
  int32_t SiteAgeLimit = 365;
};

// The most "Site age limit: " allows: a hundred years.
inline constexpr int32_t kMaxSiteAgeLimit = 36500;

// The most "Site limit: " allows: every site may add a registrar's
// complaint, and a copy's complaints are written side by side (twice this
// many Site targets a copy).
inline constexpr int32_t kMaxSiteLimit = 10;

// The longest "Send timeout: " allows, in seconds: a day.
inline constexpr int64_t kMaxSendTimeoutSeconds = 86400;

// What made a setting invalid: the key, the value as written, and why.
struct SettingProblem {
  std::string_view key;
  std::string value;
  std::string reason;
};

// Reads `line` when it is a mail key: true when it was one. An invalid value
// fills `problem` (the key is then non-empty).
bool ReadMailSettingLine(std::string_view line, MailSettings& mail, SettingProblem& problem);

// The keys of the table ReadMailSettingLine matches, as written there (a
// value key ends with the blank after its colon).
const std::vector<std::string_view>& MailKeyNames();

// After the whole file: keys that need or exclude each other. `use_mail` is
// the classic "Use Mail" switch, `souper_packet` the "SOUPER Packet" one. False with `problem`
// filled.
bool CheckMailSettingPairs(const MailSettings& mail, bool use_mail, bool souper_packet,
                           SettingProblem& problem);

}  // namespace settings
