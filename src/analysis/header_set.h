// The per-copy records the header scanner fills: the kept header lines and
// the candidate sites to complain to.
#pragma once

#include "analysis/target.h"
#include "util/short_text.h"

namespace analysis {

// The 19 slots, in the order a header line is tested against them.
enum Slot : int {
  kFrom,
  kPath,
  kNewsgroups,
  kSubject,
  kDate,
  kOrganization,
  kLines,
  kMessageId,
  kReplyTo,
  kPostingHost,
  kMimeVersion,
  kContentType,
  kXNewsreader,
  kXref,
  kXNetcomDate,
  kXGnnNewsserverPostingDate,
  kXMailer,
  kContentTransferEncoding,
  kSender,
  kSlotCount
};

struct HeaderSlot {
  util::ShortText Line;
  bool Present = false;
};

struct HeaderSet {
  HeaderSlot slots[kSlotCount];
  HeaderSlot& operator[](Slot slot) { return slots[slot]; }
  const HeaderSlot& operator[](Slot slot) const { return slots[slot]; }
};

// MessageIdTarget holds at most this many characters.
inline constexpr int kMessageIdTargetLength = 72;

struct ComplaintTargets {
  Target PathTarget;               // empty means none
  bool PathFromMessageId = false;  // PathTarget is the Message-ID site (no Path site)
  Target SenderTarget;
  bool SenderTargetEnabled = false;
  Target PostingHostTarget;
  bool PostingHostTargetEnabled = false;
  Target MessageIdTarget{kMessageIdTargetLength};
  bool MessageIdTargetEnabled = false;
  Target OriginTarget;  // "Mail origin": the contact of the first untrusted hop
  bool OriginTargetEnabled = false;
  unsigned Declined = 0;  // one bit a kind: the user declined its complaint in the review
};

}  // namespace analysis
