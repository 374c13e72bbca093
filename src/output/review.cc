#include "output/review.h"

#include "analysis/address_selection.h"
#include "analysis/header_set.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "settings/settings.h"
#include "util/short_text.h"

namespace output {
namespace {

using analysis::g_headers;
using analysis::g_targets;
using util::ShortText;

// The header lines shown above the addresses, in this order.
constexpr analysis::Slot kSummarySlots[] = {
    analysis::kFrom,      analysis::kPath,        analysis::kSender,
    analysis::kMessageId, analysis::kPostingHost, analysis::kReplyTo,
};

constexpr std::string_view kOkPrompt = "   OK?  Y/n";
constexpr std::string_view kNewAddressPrompt = "New address = ";
constexpr std::string_view kAnotherPrompt = "Another address? y/N";
constexpr std::string_view kAddressPrompt = "Address = ";

// Writes text from a spam copy with its control bytes in caret form ("^[" for
// ESC, "^?" for DEL), so that a copy cannot drive the terminal.
void WriteVisible(const ShortText& text) {
  char shown[2 * util::kMaxTextLength];
  size_t n = 0;
  for (char c : text.view()) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) {
      shown[n++] = '^';
      shown[n++] = static_cast<char>(byte ^ 0x40);
    } else {
      shown[n++] = c;
    }
  }
  platform::ConsoleWrite(std::string_view(shown, n));
}

void WriteSummary() {
  platform::ConsoleLineEnd();
  for (analysis::Slot slot : kSummarySlots) {
    if (!g_headers[slot].Present) continue;
    WriteVisible(g_headers[slot].Line);
    platform::ConsoleLineEnd();
  }
  platform::ConsoleLineEnd();
}

char UpperKey(char key) {
  return key >= 'a' && key <= 'z' ? static_cast<char>(key - 'a' + 'A') : key;
}

// Shows an address and asks for it; false only when the answer is "N".
bool Confirmed(const ShortText& address) {
  WriteVisible(address);
  platform::ConsoleWrite(kOkPrompt);
  char key = platform::ReadKey();
  platform::ConsoleLineEnd();
  return UpperKey(key) != 'N';
}

// Reads a typed address of at most `max` characters and completes it.
void ReadAddress(ShortText& target, int max) {
  char typed[util::kMaxTextLength];
  size_t kept = platform::ReadLine(typed, static_cast<size_t>(max));
  target.Set(std::string_view(typed, kept), max);
  analysis::CompleteAddress(target, max);
}

// One added address at its "OK?" question; false when the user replaced it.
bool ReviewAddedAddress(analysis::ComplaintKind kind, bool line_end_after_new) {
  ShortText& target = analysis::TargetOf(kind);
  if (Confirmed(target)) return true;
  platform::ConsoleWrite(kNewAddressPrompt);
  ReadAddress(target, analysis::TargetLength(kind));
  if (line_end_after_new) platform::ConsoleLineEnd();
  return false;
}

// Takes the first free extra slot for a new address; false when all three
// are taken.
bool TakeFreeSlot(analysis::ComplaintKind& kind) {
  if (!g_targets.SenderTargetEnabled) {
    g_targets.SenderTargetEnabled = true;
    kind = analysis::kSenderKind;
  } else if (!settings::g_settings.UsePostingHost) {
    settings::g_settings.UsePostingHost = true;
    g_targets.PostingHostTargetEnabled = true;
    kind = analysis::kPostingHostKind;
  } else if (!g_targets.MessageIdTargetEnabled) {
    g_targets.MessageIdTargetEnabled = true;
    kind = analysis::kMessageIdKind;
  } else {
    return false;
  }
  return true;
}

}  // namespace

void ReviewPathTarget() {
  for (;;) {
    WriteSummary();
    if (Confirmed(g_targets.PathTarget)) return;
    platform::ConsoleWrite(kNewAddressPrompt);
    ReadAddress(g_targets.PathTarget, util::kMaxTextLength);
    platform::ConsoleLineEnd();
  }
}

void ReviewExtraTargets() {
  // Only addresses that the user adds below can follow.
  g_targets.SenderTargetEnabled = false;
  g_targets.PostingHostTargetEnabled = false;
  settings::g_settings.UsePostingHost = false;
  g_targets.MessageIdTargetEnabled = false;

  for (;;) {
    bool confirmed = true;
    WriteSummary();
    WriteVisible(g_targets.PathTarget);
    platform::ConsoleLineEnd();
    if (g_targets.SenderTargetEnabled && !ReviewAddedAddress(analysis::kSenderKind, true)) {
      confirmed = false;
    }
    // No line end after a new posting-host address: the next text follows
    // on the same row.
    if (settings::g_settings.UsePostingHost &&
        !ReviewAddedAddress(analysis::kPostingHostKind, false)) {
      confirmed = false;
    }
    if (g_targets.MessageIdTargetEnabled && !ReviewAddedAddress(analysis::kMessageIdKind, true)) {
      confirmed = false;
    }
    platform::ConsoleWrite(kAnotherPrompt);
    platform::ConsoleLineEnd();
    if (UpperKey(platform::ReadKey()) == 'Y') {
      analysis::ComplaintKind kind;
      if (TakeFreeSlot(kind)) {
        confirmed = false;
        platform::ConsoleWrite(kAddressPrompt);
        ReadAddress(analysis::TargetOf(kind), analysis::TargetLength(kind));
        platform::ConsoleLineEnd();
      }
      continue;
    }
    if (confirmed) return;
  }
}

}  // namespace output
