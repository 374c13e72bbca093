#include "output/review.h"

#include "analysis/address_selection.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "util/short_text.h"
#include "util/words.h"

namespace output {
namespace {

using analysis::ComplaintKind;
using analysis::ComplaintTargets;
using analysis::HeaderSet;
using analysis::KindSwitches;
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

void WriteVisible(const ShortText& text) { platform::ConsoleWriteVisible(text.view()); }

void WriteSummary(const ReviewedCopy& copy) {
  const HeaderSet& headers = copy.headers;
  platform::ConsoleLineEnd();
  for (analysis::Slot slot : kSummarySlots) {
    const std::string_view line = headers[slot].Line.view();
    const bool folded =
        !headers[slot].Present || util::TrimBlanks(line.substr(line.find(':') + 1)).empty();
    if (slot == analysis::kMessageId && copy.show_subject && folded && !copy.message_id.empty()) {
      platform::ConsoleWrite("Message-ID: ");
      platform::ConsoleWriteVisible(copy.message_id);
      platform::ConsoleLineEnd();
    } else if (headers[slot].Present) {
      WriteVisible(headers[slot].Line);
      platform::ConsoleLineEnd();
    }
    // What the spam is about tells a forged name from a real one.
    if (slot == analysis::kFrom && copy.show_subject && headers[analysis::kSubject].Present) {
      WriteVisible(headers[analysis::kSubject].Line);
      platform::ConsoleLineEnd();
    }
  }
  platform::ConsoleLineEnd();
}

char UpperKey(char key) {
  return key >= 'a' && key <= 'z' ? static_cast<char>(key - 'a' + 'A') : key;
}

// Shows an address and asks for it; false only when the answer is "N".
bool Confirmed(const analysis::Target& address) {
  WriteVisible(analysis::Reads(address));
  platform::ConsoleWrite(kOkPrompt);
  char key = platform::ReadKey();
  platform::ConsoleLineEnd();
  return UpperKey(key) != 'N';
}

// Reads a typed address of at most `max` characters and completes it; false
// when the line is empty or blank: the user declines the complaint, which
// must not become one to "postmaster@" and nobody.
bool ReadAddress(analysis::Target& target, int max) {
  char typed[util::kMaxTextLength];
  size_t kept = platform::ReadLine(typed, static_cast<size_t>(max));
  std::string_view line(typed, kept);
  if (util::TrimBlanks(line).empty()) return false;
  target.value.Set(line, max);
  analysis::CompleteAddress(target.value, max);
  target.stage = analysis::TargetStage::kAddress;
  target.source = analysis::AddressSource::kNone;  // the user's own
  return true;
}

enum class Answer { kConfirmed, kReplaced, kDeclined };

// An address at its "OK?" question, replaced when the user says no; an
// empty replacement declines the complaint.
Answer AskAboutAddress(analysis::Target& target, int limit, bool line_end_after_new) {
  if (Confirmed(target)) return Answer::kConfirmed;
  platform::ConsoleWrite(kNewAddressPrompt);
  const bool typed = ReadAddress(target, limit);
  if (line_end_after_new) platform::ConsoleLineEnd();
  return typed ? Answer::kReplaced : Answer::kDeclined;
}

// One added address at its "OK?" question; false when the user replaced it.
// An empty replacement declines the kind for the copy.
bool ReviewAddedAddress(ComplaintTargets& targets, ComplaintKind kind, bool line_end_after_new) {
  Answer answer = AskAboutAddress(analysis::TargetOf(targets, kind),
                                  analysis::kKinds[kind].address_limit, line_end_after_new);
  if (answer == Answer::kDeclined) analysis::Decline(targets, kind);
  return answer == Answer::kConfirmed;
}

void WriteContactSource(std::string_view contact_source) {
  if (contact_source.empty()) return;
  platform::ConsoleWrite("Contact ");
  platform::ConsoleWriteVisible(contact_source);
  platform::ConsoleLineEnd();
}

// A kind the user left out, or one the settings switch off, is never offered.
bool Offered(const KindSwitches& switches, ComplaintKind kind) {
  return switches.chosen[kind] && switches.settings_on[kind];
}

bool AnyOffered(const KindSwitches& switches) {
  for (ComplaintKind extra : analysis::kExtraKinds) {
    if (Offered(switches, extra)) return true;
  }
  return false;
}

// The first free extra kind for a new address; false when all are taken.
bool FindFreeKind(const ComplaintTargets& targets, const KindSwitches& switches,
                  ComplaintKind& kind) {
  for (ComplaintKind extra : analysis::kExtraKinds) {
    if (!Offered(switches, extra) || analysis::KindTaken(targets, switches, extra)) continue;
    kind = extra;
    return true;
  }
  return false;
}

void WriteSiteLines(std::string_view site, std::string_view url) {
  platform::ConsoleWrite("Site: ");
  platform::ConsoleWriteVisible(site);
  platform::ConsoleLineEnd();
  if (url.empty()) return;
  // The link the site was found in tells the spammer's own from a borrowed one.
  platform::ConsoleWrite("Link: ");
  platform::ConsoleWriteVisible(url);
  platform::ConsoleLineEnd();
}

}  // namespace

void ReviewPathTarget(const ReviewedCopy& copy, ComplaintTargets& targets) {
  for (;;) {
    WriteSummary(copy);
    if (Confirmed(targets.PathTarget)) return;
    platform::ConsoleWrite(kNewAddressPrompt);
    bool typed = ReadAddress(targets.PathTarget, util::kMaxTextLength);
    platform::ConsoleLineEnd();
    if (!typed) {
      analysis::Decline(targets, analysis::kPathKind);
      return;
    }
  }
}

void ReviewExtraTargets(const ReviewedCopy& copy, ComplaintTargets& targets,
                        KindSwitches& switches) {
  // Only addresses that the user adds below can follow.
  for (ComplaintKind kind : analysis::kExtraKinds)
    analysis::SetKind(targets, switches, kind, false);

  for (;;) {
    bool confirmed = true;
    WriteSummary(copy);
    if (switches.chosen[analysis::kPathKind] && !analysis::Declined(targets, analysis::kPathKind)) {
      WriteVisible(analysis::Reads(targets.PathTarget));
      platform::ConsoleLineEnd();
    }
    for (ComplaintKind kind : analysis::kExtraKinds) {
      if (!analysis::KindTaken(targets, switches, kind)) continue;
      if (analysis::Declined(targets, kind)) continue;
      // No line end after a new posting-host address: the next text follows
      // on the same row.
      bool line_end_after_new = kind != analysis::kPostingHostKind;
      if (!ReviewAddedAddress(targets, kind, line_end_after_new)) confirmed = false;
    }
    // With every kind left out or switched off the question is not asked:
    // a "y" could only show the same screen again.
    if (!AnyOffered(switches)) {
      if (confirmed) return;
      continue;
    }
    platform::ConsoleWrite(kAnotherPrompt);
    platform::ConsoleLineEnd();
    if (UpperKey(platform::ReadKey()) == 'Y') {
      ComplaintKind kind;
      if (FindFreeKind(targets, switches, kind)) {
        analysis::SetKind(targets, switches, kind, true);
        platform::ConsoleWrite(kAddressPrompt);
        // Nothing typed: no address was added after all.
        if (!ReadAddress(analysis::TargetOf(targets, kind), analysis::kKinds[kind].address_limit)) {
          analysis::SetKind(targets, switches, kind, false);
        }
        platform::ConsoleLineEnd();
      }
      continue;
    }
    if (confirmed) return;
  }
}

void ReviewOrigin(const ReviewedCopy& copy, ComplaintTargets& targets,
                  const analysis::ReceivedHop& origin, std::string_view origin_field,
                  bool show_summary, std::string_view contact_source) {
  if (show_summary) WriteSummary(copy);
  // The relay's own record, for the user to check the reading against.
  platform::ConsoleWrite("Received: ");
  platform::ConsoleWriteVisible(origin_field);
  platform::ConsoleLineEnd();
  platform::ConsoleWrite("Origin: ");
  platform::ConsoleWrite(analysis::FormatIpAddress(origin.address).view());
  if (!origin.reverse_name.empty()) {
    platform::ConsoleWrite(" (");
    WriteVisible(origin.reverse_name);
    platform::ConsoleWrite(")");
  }
  platform::ConsoleLineEnd();
  if (targets.OriginTarget.stage == analysis::TargetStage::kNoContact) {
    // No contact is known: the user may give one, or decline.
    platform::ConsoleWrite(kAddressPrompt);
    analysis::Target typed;
    if (ReadAddress(typed, util::kMaxTextLength)) {
      analysis::SetAddress(targets.OriginTarget, typed.value.view());
      targets.OriginTargetEnabled = true;
    } else {
      analysis::Decline(targets, analysis::kOriginKind);
    }
    platform::ConsoleLineEnd();
    return;
  }
  if (!targets.OriginTargetEnabled) return;
  WriteContactSource(contact_source);
  ReviewAddedAddress(targets, analysis::kOriginKind, true);
}

bool ReviewSite(const ReviewedCopy& copy, analysis::Target& target, std::string_view site,
                std::string_view contact_source, bool show_summary, std::string_view url,
                bool show_site) {
  if (show_summary) WriteSummary(copy);
  if (show_site) WriteSiteLines(site, url);
  if (target.empty()) {
    // No contact is known: the user may give one, or decline.
    platform::ConsoleWrite(kAddressPrompt);
    const bool typed = ReadAddress(target, util::kMaxTextLength);
    platform::ConsoleLineEnd();
    return typed;
  }
  WriteContactSource(contact_source);
  return AskAboutAddress(target, util::kMaxTextLength, true) != Answer::kDeclined;
}

}  // namespace output

namespace output {

bool AskAboutSite(const ReviewedCopy& copy, std::string_view site, std::string_view url,
                  std::string_view note, std::string_view question, bool yes_by_default,
                  bool show_summary) {
  if (show_summary) WriteSummary(copy);
  WriteSiteLines(site, url);
  if (!note.empty()) {
    platform::ConsoleWriteVisible(note);
    platform::ConsoleLineEnd();
  }
  platform::ConsoleWrite(question);
  char key = UpperKey(platform::ReadKey());
  platform::ConsoleLineEnd();
  return yes_by_default ? key != 'N' : key == 'Y';
}

}  // namespace output
