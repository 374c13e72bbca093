// What a mail spam copy's header block tells beyond the kept lines: the
// origin from its Received chain, the top Received field and Return-Path.
// Gathered while the header block is scanned, only with "Mail origin".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "analysis/mail_origin.h"
#include "util/short_text.h"

namespace analysis {

struct MailEvidence {
  const TrustedRelays* relays = nullptr;
  OriginWalk walk;
  std::string top_received;     // the first Received field's value, unfolded
  util::ShortText return_path;  // the Return-Path value
  // The first Message-ID field's value, unfolded: a folded one leaves the
  // kept header line without its identifier.
  util::ShortText message_id;
  bool in_message_id = false;
  // A digest of every header line: what identifies the copy when its
  // complaints are sent (a mailbox is read in full again on the next run).
  uint64_t header_digest = 14695981039346656037ull;
  // The Received field being read: continuation lines are joined to it, up
  // to kFieldHead bytes (the part the origin is read from); of the rest only
  // the last bytes are kept (where the date stands), so a field folded over
  // a million lines costs no more memory than a short one.
  std::string field;
  std::string field_tail;
  bool in_received = false;
  bool seen_received = false;
  // When set, called with every Received field's value as the origin walk
  // reads it, top to bottom; the walk itself then needs no relays.
  std::function<void(std::string_view value)> on_received;
};

// Takes the next line of the header block (whole, or cut as the scanner
// reads it).
void FeedHeaderLine(MailEvidence& evidence, std::string_view line);
// The header block ended: the last field is taken too.
void FinishHeaderBlock(MailEvidence& evidence);

}  // namespace analysis
