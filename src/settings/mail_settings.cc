#include "settings/mail_settings.h"

#include "util/short_text.h"

namespace settings {
namespace {

enum class KeyForm { kSwitch, kValue };

struct MailKey {
  std::string_view key;
  KeyForm form;
  // Stores the value (nothing for a switch); false with `reason` set when
  // the value is invalid.
  bool (*store)(std::string_view value, MailSettings& mail, std::string& reason);
};

bool StoreMailbox(std::string_view value, MailSettings& mail, std::string& reason) {
  if (value.empty()) {
    reason = "no path";
    return false;
  }
  mail.Mailboxes.emplace_back(value);
  return true;
}

bool StoreForwardWholeCopy(std::string_view, MailSettings& mail, std::string&) {
  mail.ForwardWholeCopy = true;
  return true;
}

bool StoreMailOrigin(std::string_view, MailSettings& mail, std::string&) {
  mail.MailOrigin = true;
  return true;
}

bool StoreTrustedRelays(std::string_view value, MailSettings& mail, std::string&) {
  mail.TrustedRelayLines.emplace_back(value);
  return true;
}

bool StoreAbuseContacts(std::string_view value, MailSettings& mail, std::string& reason) {
  if (value.empty()) {
    reason = "no file name";
    return false;
  }
  mail.AbuseContactsFile = value;
  return true;
}

bool StoreComplainTo(std::string_view value, MailSettings& mail, std::string& reason) {
  if (value != "abuse" && value != "postmaster") {
    reason = "neither abuse nor postmaster";
    return false;
  }
  mail.ComplainToAbuse = value == "abuse";
  return true;
}

constexpr MailKey kMailKeys[] = {
    {"Mailbox: ", KeyForm::kValue, StoreMailbox},
    {"Forward whole copy", KeyForm::kSwitch, StoreForwardWholeCopy},
    {"Mail origin", KeyForm::kSwitch, StoreMailOrigin},
    {"Trusted relays: ", KeyForm::kValue, StoreTrustedRelays},
    {"Abuse contacts in: ", KeyForm::kValue, StoreAbuseContacts},
    {"Complain to: ", KeyForm::kValue, StoreComplainTo},
};

}  // namespace

bool ReadMailSettingLine(std::string_view line, MailSettings& mail, SettingProblem& problem) {
  for (const MailKey& key : kMailKeys) {
    if (!line.starts_with(key.key)) continue;
    std::string_view value = line.substr(key.key.size());
    std::string reason;
    if (key.form == KeyForm::kValue && line.size() >= static_cast<size_t>(util::kMaxTextLength)) {
      // A settings line is read up to 255 characters: a longer value would
      // name another file or command than the one written.
      reason = "the line is too long";
    } else if (key.store(value, mail, reason)) {
      return true;
    }
    problem = SettingProblem{key.key, std::string(value), reason};
    return true;
  }
  return false;
}

}  // namespace settings
