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
// Returns false when the field is to be skipped: it does not start with
// "from", holds no connecting address, or records the user's own mail
// retrieval ("with POP3", "with IMAP" and the other fetch protocols after
// "by"). Never fails on any bytes.
bool ParseReceivedField(std::string_view value, ReceivedHop& hop);

}  // namespace analysis
