/*
 * Sorts each header line into a slot by its keyword and, for four of the slots, works out the site
 * to complain to. Both scanning loops pass their lines to ExamineHeaderLine, which keeps a cut
 * copy of the line and runs the derivation on the line as it got it. The derivations share the
 * targets: a Message-ID's site stands in for a Path site that is still empty, so the order of the
 * lines matters. The mail evidence, when asked for, sees the same lines and is finished once after
 * the last.
 */
#include "analysis/header_scanner.h"

#include "analysis/header_set.h"
#include "util/header_lines.h"
#include "util/text_helpers.h"

namespace analysis {
namespace {

using util::ShortText;

struct SlotRule {
  std::string_view keyword;
  int limit;
};

// The rows stand in the order of Slot, because MatchingSlot returns a row's index as the slot.
// Keywords are compared with their letter case and include the blank after the colon.
constexpr SlotRule kSlotRules[kSlotCount] = {
    {"From: ", 72},          {"Path: ", 255},
    {"Newsgroups: ", 255},   {"Subject: ", 72},
    {"Date: ", 72},          {"Organization: ", 72},
    {"Lines: ", 72},         {"Message-ID: ", 72},
    {"Reply-To: ", 72},      {"NNTP-Posting-Host: ", 72},
    {"Mime-Version: ", 72},  {"Content-Type: ", 72},
    {"X-Newsreader: ", 72},  {"Xref: ", 255},
    {"X-NETCOM-Date: ", 72}, {"X-GNN-Newsserver-Posting-Date: ", 72},
    {"X-Mailer: ", 72},      {"Content-Transfer-Encoding: ", 72},
    {"Sender: ", 72},
};
// As long as the table's spelling, so DerivePostingHost can cut either one off by this length.
constexpr std::string_view kPostingHostOtherSpelling = "Nntp-Posting-Host: ";

bool HasDot(std::string_view text) { return text.find('.') != std::string_view::npos; }

ShortText Lowered(std::string_view text, int max = util::kMaxTextLength) {
  ShortText result;
  result.Set(text, max);
  return util::LowerText(result);
}

std::string_view BeforeFirst(std::string_view text, char c) {
  size_t at = text.find(c);
  return at == std::string_view::npos ? text : text.substr(0, at);
}

// Takes the rightmost element with a dot, leaving out the last: "Path:
// a.example!News.example.com!bar!not-for-mail" gives "news.example.com".
void DerivePath(const ShortText& line, ComplaintTargets& targets) {
  std::string_view text = line.view();
  // The last character of a full line matters only when it is a "!": left in, it would make the
  // element before it a candidate.
  if (line.size() == util::kMaxTextLength) text.remove_suffix(1);
  text.remove_prefix(kSlotRules[kPath].keyword.size());
  SetSite(targets.PathTarget, {});
  targets.PathFromMessageId = false;
  // The last element is never a candidate; walk the others right to left.
  size_t last_bang = text.rfind('!');
  if (last_bang == std::string_view::npos) return;
  std::string_view before = text.substr(0, last_bang);
  for (;;) {
    size_t bang = before.rfind('!');
    std::string_view element = bang == std::string_view::npos ? before : before.substr(bang + 1);
    if (HasDot(element)) {
      SetSite(targets.PathTarget, Lowered(element).view());
      return;
    }
    if (bang == std::string_view::npos) return;
    before = before.substr(0, bang);
  }
}

void DeriveMessageId(const ShortText& line, ComplaintTargets& targets) {
  targets.MessageIdTargetEnabled = true;
  std::string_view text = line.view();
  size_t at = text.find('@');
  if (at == std::string_view::npos) {
    targets.MessageIdTargetEnabled = false;
    return;
  }
  // The site ends at the closing ">", or with the line when there is none.
  std::string_view candidate = BeforeFirst(text.substr(at + 1), '>');
  if (!HasDot(candidate)) {
    targets.MessageIdTargetEnabled = false;
    return;
  }
  SetSite(targets.MessageIdTarget, Lowered(candidate, kMessageIdTargetLength).view());
  // The site takes the place of the absent Path site, and the kind's own switch goes off so that
  // one site is not a target twice.
  if (targets.PathTarget.empty()) {
    SetSite(targets.PathTarget, targets.MessageIdTarget.value.view());
    targets.PathFromMessageId = true;
    targets.MessageIdTargetEnabled = false;
  }
}

// Without a dotted first word only the switch goes off. The target keeps whatever it held, so the
// switch has to be read before the site.
void DerivePostingHost(const ShortText& line, ComplaintTargets& targets) {
  targets.PostingHostTargetEnabled = true;
  std::string_view value = line.view().substr(kPostingHostOtherSpelling.size());
  // The site is the value's first word; comments such as "(192.0.2.7)" go.
  size_t start = value.find_first_not_of(' ');
  std::string_view candidate =
      start == std::string_view::npos ? std::string_view() : BeforeFirst(value.substr(start), ' ');
  if (HasDot(candidate)) {
    SetSite(targets.PostingHostTarget, Lowered(candidate).view());
  } else {
    targets.PostingHostTargetEnabled = false;
  }
}

void DeriveSender(const ShortText& line, ComplaintTargets& targets) {
  targets.SenderTargetEnabled = true;
  std::string_view candidate = line.view();
  size_t at = candidate.find('@');
  if (at != std::string_view::npos) candidate = candidate.substr(at + 1);
  candidate = BeforeFirst(BeforeFirst(candidate, ' '), '>');
  if (HasDot(candidate)) {
    SetSite(targets.SenderTarget, Lowered(candidate).view());
  } else {
    targets.SenderTargetEnabled = false;
  }
}

int MatchingSlot(std::string_view text) {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (text.starts_with(kSlotRules[slot].keyword)) return slot;
    if (slot == kPostingHost && text.starts_with(kPostingHostOtherSpelling)) return slot;
  }
  return -1;
}

}  // namespace

// A repeated field replaces the line kept before it. A continuation line starts with a blank,
// matches no keyword and is passed over.
void ExamineHeaderLine(const ShortText& line, HeaderSet& headers, ComplaintTargets& targets) {
  int slot = MatchingSlot(line.view());
  if (slot < 0) return;
  HeaderSlot& kept = headers.slots[slot];
  kept.Present = true;
  // Only the kept line is cut to the slot's limit; the derivations below read `line`, so a site
  // beyond character 72 is still found.
  kept.Line.Set(line.view(), kSlotRules[slot].limit);
  switch (slot) {
    case kPath:
      DerivePath(line, targets);
      break;
    case kMessageId:
      DeriveMessageId(line, targets);
      break;
    case kPostingHost:
      DerivePostingHost(line, targets);
      break;
    case kSender:
      DeriveSender(line, targets);
      break;
    default:
      break;
  }
}

void ScanHeaders(util::TextReader& copy, HeaderSet& headers, ComplaintTargets& targets,
                 MailEvidence* evidence) {
  // Only the Path site is cleared here. The slots and the other targets keep what the caller
  // passed in until a line sets them.
  SetSite(targets.PathTarget, {});
  ShortText line;
  util::ReadTextLine(copy, line);
  ExamineHeaderLine(line, headers, targets);  // even an empty first line does not end the block
  if (evidence != nullptr) FeedHeaderLine(*evidence, line.view());
  for (;;) {
    util::ReadTextLine(copy, line);
    if (util::IsEmptyHeaderLine(line.view())) break;
    ExamineHeaderLine(line, headers, targets);
    if (evidence != nullptr) FeedHeaderLine(*evidence, line.view());
  }
  if (evidence != nullptr) FinishHeaderBlock(*evidence);
}

void ScanHeadersWhole(util::TextReader& copy, HeaderSet& headers, ComplaintTargets& targets,
                      MailEvidence* evidence) {
  SetSite(targets.PathTarget, {});
  std::string whole;
  ShortText line;
  for (bool first = true;; first = false) {
    // Even an empty first line does not end the block.
    if (!util::ReadWholeLine(copy, whole) || (!first && util::IsEmptyHeaderLine(whole))) break;
    line.Set(whole, util::kMaxTextLength);
    ExamineHeaderLine(line, headers, targets);
    // The evidence gets the line at its full length, while the slots and targets work from the cut
    // one.
    if (evidence != nullptr) FeedHeaderLine(*evidence, whole);
  }
  // Reached at the end of the copy as well as at the empty line, so a copy without a body has its
  // evidence finished too.
  if (evidence != nullptr) FinishHeaderBlock(*evidence);
}

void ScanCopyHeaders(util::TextReader& copy, HeaderSet& headers, ComplaintTargets& targets,
                     MailEvidence* evidence, bool whole) {
  if (whole) {
    ScanHeadersWhole(copy, headers, targets, evidence);
  } else {
    ScanHeaders(copy, headers, targets, evidence);
  }
}

}  // namespace analysis
