#include "analysis/mail_evidence.h"

#include <algorithm>

#include "util/ascii.h"

namespace analysis {
namespace {

using util::StartsWithNoCase;

std::string_view TrimBlanks(std::string_view text) {
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t");
  return text.substr(start, end - start + 1);
}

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
    evidence.field_tail.clear();
  }
  if (!evidence.seen_received) {
    evidence.seen_received = true;
    evidence.top_received = evidence.field;
  }
  if (evidence.on_received) evidence.on_received(evidence.field);
  if (!evidence.walk.done && evidence.relays != nullptr) {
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
  evidence.header_digest = (evidence.header_digest ^ '\r') * 1099511628211ull;
  if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
    if (evidence.in_received) {
      AppendToField(evidence, " ");
      AppendToField(evidence, TrimBlanks(line));
    }
    return;
  }
  EndField(evidence);
  // The walk is over once the origin is found; only the first field is kept.
  constexpr std::string_view kReceived = "received:";
  if (StartsWithNoCase(line, kReceived) && !(evidence.walk.done && evidence.seen_received)) {
    evidence.in_received = true;
    evidence.field.clear();
    AppendToField(evidence, TrimBlanks(line.substr(kReceived.size())));
    return;
  }
  constexpr std::string_view kReturnPath = "return-path:";
  if (StartsWithNoCase(line, kReturnPath) && evidence.return_path.empty()) {
    evidence.return_path.Set(TrimBlanks(line.substr(kReturnPath.size())));
  }
}

void FinishHeaderBlock(MailEvidence& evidence) { EndField(evidence); }

}  // namespace analysis
