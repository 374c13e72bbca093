// Reading one Received: header field: the connecting address the receiving
// relay recorded and the reverse name it recorded for it.
#pragma once

#include <string_view>

#include "analysis/ip_address.h"
#include "util/short_text.h"

namespace analysis {

struct ReceivedHop {
  IpAddress address;
  util::ShortText reverse_name;  // empty when none was recorded or it is no host name
};

// `value` is the field body, continuation lines joined and the field name
// removed. Only the part between the leading "from" and the word "by" is
// searched. Understood forms, all relay-written text:
//   from HELO (NAME [ADDR])                  Postfix, Sendmail, Courier, Gmail
//   from HELO (ident@NAME [ADDR] (may be forged))  Sendmail; "may be forged"
//                                            leaves no reverse name
//   from NAME ([ADDR]:PORT helo=HELO)        Exim (NAME is the reverse name)
//   from [ADDR] (helo=HELO)                  Exim without a reverse name
//   from NAME (HELO x) (ident@ADDR)          qmail, and the bare "(ADDR)" of
//                                            Microsoft servers
// A bracketed address may carry "IPv6:", a zone ("%12") and blanks inside
// the brackets; a bare one an "ident@" before it and a ".port" or ":port"
// after an IPv4 address. An address in the parentheses (recorded by the
// relay) wins over an address literal given as the HELO; text inside a
// "(HELO ...)" group or after "helo=" is the sender's claim and never used.
// A reverse name of "unknown" or one that is not a host name counts as none;
// one trailing dot is dropped.
//
// Also read: a port inside the brackets ("[ADDR.PORT]", "[ADDR:PORT]"), the
// whole "from" part wrapped in parentheses ("(from NAME [ADDR]) by ..."), a
// bare address right after "from" when nothing else names one (webmail,
// large providers), and a "HELO" word inside a group, whose next word is
// the claim. A "(may be forged)" mark leaves no reverse name.
//
// kSkipped: the field has no "from" part (an internal hand-off), no "by"
// part (no relay says it recorded it), or records the user's own mail
// retrieval ("with POP3", "with IMAP" and the other fetch protocols after
// "by"). Skipped too are hand-overs inside one system, which record no
// network sender: a mail address or user as the "from" part ("(from
// jm@localhost) by h"), local submissions and re-injections ("with local",
// "with local-esmtp", "with local-bsmtp", "with LMTP" from the receiving
// host itself, "by uid 502"), content scanners' records ("with
// qmail-scanner-1.24", "with spam-scanned", whatever their "from" part
// says: they repeat a hop another field records), and one name with no
// address before "by HOST" and "with", "via", "for" or "(" (a relay that
// records no address). "from ADDR by ADDR" with nothing but a date after
// it is a sending program's record, not a relay's: skipped as well.
// kUnreadable: a "from" part whose connecting address cannot be read,
// among them one holding a damaged literal ("[300.1.2.3]", "(unknown
// [x.y])") even in a form otherwise skipped; nothing below such a field
// can be placed. Never fails on any bytes.
enum class ReceivedReading { kHop, kSkipped, kUnreadable };

// Why a field was skipped.
enum class SkipReason {
  kNone,
  kNoHandOver,      // no "from" or "by" part, or the user's mail retrieval
  kSendingProgram,  // "from ADDR by ADDR" and nothing after
  kMailAddress,     // a mail address or user as the sender
  kLocal,           // a local submission or re-injection
  kScanner,         // a content scanner's record
  kNameOnly,        // one name and no address
};

// `reason`, when given, is set to why a skipped field was skipped
// (kNone for the other readings).
ReceivedReading ReadReceivedField(std::string_view value, ReceivedHop& hop,
                                  SkipReason* reason = nullptr);

// The words --explain shows for a hand-over inside one system ("a local
// submission or re-injection"); empty for the other reasons.
std::string_view HandOverFormName(SkipReason reason);

// True when ReadReceivedField gives a hop.
bool ParseReceivedField(std::string_view value, ReceivedHop& hop);

}  // namespace analysis
