#include "settings/near_miss.h"

#include "platform/console.h"
#include "settings/mail_settings.h"
#include "util/ascii.h"

namespace settings {
namespace {

std::string_view WithoutTrailingBlank(std::string_view key) {
  if (!key.empty() && key.back() == ' ') key.remove_suffix(1);
  return key;
}

template <typename Visit>
void ForEachMailKey(Visit visit) {
  for (std::string_view key : MailKeyNames()) visit(key);
}

}  // namespace

std::string_view NearMissKey(std::string_view line) {
  bool exact = false;
  ForEachMailKey([&](std::string_view key) { exact = exact || line.starts_with(key); });
  if (exact) return {};
  std::string_view missed;
  ForEachMailKey([&](std::string_view key) {
    // "Mailbox:x" and "MAILBOX: x" both start like "Mailbox:" in any case;
    // a switch ("Mail origin") has no blank to miss.
    std::string_view stem = WithoutTrailingBlank(key);
    if (missed.empty() && util::StartsWithNoCase(line, stem)) missed = stem;
  });
  return missed;
}

void AnnounceNearMiss(const NearMiss& miss) {
  platform::ConsoleWrite("Setting ignored: ");
  platform::ConsoleWriteVisible(miss.line);
  platform::ConsoleWrite(" (did you mean \"");
  platform::ConsoleWrite(miss.key);
  platform::ConsoleWrite("\"?)");
  platform::ConsoleLineEnd();
}

}  // namespace settings
