/*
 * Gathers evidence from a mail's header block one line at a time. A Received field is collected
 * across its continuation lines and is complete only when the next field starts or the block is
 * finished; EndField then keeps the top one, hands the value to the callback and feeds the origin
 * walk. So lines must arrive in order, with FinishHeaderBlock after the last, or a Received field
 * that closes the block is lost.
 */
#include "analysis/mail_evidence.h"

#include <algorithm>

#include "util/ascii.h"
#include "util/header_lines.h"
#include "util/words.h"

namespace analysis {
namespace {

using util::StartsWithNoCase;

constexpr size_t kFieldHead = 4096;
constexpr size_t kFieldTail = 512;

void AppendToField(MailEvidence& evidence, std::string_view text) {
  std::string& field = evidence.field;
  if (field.size() < kFieldHead) {
    size_t room = kFieldHead - field.size();
    field += text.substr(0, room);
    if (text.size() <= room) return;
    text.remove_prefix(room);
  }
  std::string& tail = evidence.field_tail;
  tail += text;
  // Trimming waits until the tail passes twice its size, so short lines do not shift bytes each
  // time: at 1100 bytes the first 588 go and 512 stay.
  if (tail.size() > 2 * kFieldTail) tail.erase(0, tail.size() - kFieldTail);
}

void EndField(MailEvidence& evidence) {
  if (!evidence.in_received) return;
  evidence.in_received = false;
  if (!evidence.field_tail.empty()) {
    // The middle of an overlong field is left out; its date is at its end.
    size_t keep = std::min(evidence.field_tail.size(), kFieldTail);
    evidence.field += " ... ";
    evidence.field.append(evidence.field_tail, evidence.field_tail.size() - keep, keep);
    // A new field clears only `field`, so a tail left here would end up in the next one.
    evidence.field_tail.clear();
  }
  if (!evidence.seen_received) {
    evidence.seen_received = true;
    evidence.top_received = evidence.field;
  }
  if (evidence.on_received) evidence.on_received(evidence.field);
  // Without relays nothing here finishes the walk, so FeedHeaderLine goes on collecting Received
  // fields for the callback.
  if (!evidence.walk.finished && evidence.relays != nullptr) {
    FeedReceivedField(evidence.walk, *evidence.relays, evidence.field);
  }
}

}  // namespace

void FeedHeaderLine(MailEvidence& evidence, std::string_view line) {
  // FNV-1a, each line ended by a byte no line holds.
  for (char c : line) {
    evidence.header_digest =
        (evidence.header_digest ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  // Without this byte the lines "ab", "c" and "a", "bc" would give the same digest.
  evidence.header_digest = (evidence.header_digest ^ '\r') * 1099511628211ull;
  if (util::IsContinuationLine(line)) {
    if (evidence.in_received) {
      AppendToField(evidence, " ");
      AppendToField(evidence, util::TrimBlanks(line));
    }
    if (evidence.in_message_id) {
      if (!evidence.message_id.empty()) evidence.message_id += ' ';
      evidence.message_id += util::ShortText(util::TrimBlanks(line));
    }
    return;
  }
  // Must come before the Received branch below, which clears `field`.
  EndField(evidence);
  evidence.in_message_id = false;
  constexpr std::string_view kMessageId = "message-id:";
  if (StartsWithNoCase(line, kMessageId) && evidence.message_id.empty()) {
    evidence.in_message_id = true;
    evidence.message_id.Set(util::TrimBlanks(line.substr(kMessageId.size())));
    return;
  }
  // Once the walk is finished only the top field is still wanted.
  constexpr std::string_view kReceived = "received:";
  if (StartsWithNoCase(line, kReceived) && !(evidence.walk.finished && evidence.seen_received)) {
    evidence.in_received = true;
    evidence.field.clear();
    AppendToField(evidence, util::TrimBlanks(line.substr(kReceived.size())));
    return;
  }
  constexpr std::string_view kReturnPath = "return-path:";
  if (StartsWithNoCase(line, kReturnPath) && evidence.return_path.empty()) {
    evidence.return_path.Set(util::TrimBlanks(line.substr(kReturnPath.size())));
  }
}

void FinishHeaderBlock(MailEvidence& evidence) { EndField(evidence); }

}  // namespace analysis
