#include "settings/mail_settings.h"

#include <cstdint>

#include "util/short_text.h"

namespace settings {
namespace {

enum class KeyForm { kSwitch, kValue };

struct MailKey {
  std::string_view key;
  KeyForm form;
  // A switch turns its flag on; a value is stored by its function, which is
  // false with `reason` set when the value is invalid.
  bool MailSettings::*flag;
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

bool StoreReportFormat(std::string_view value, MailSettings& mail, std::string& reason) {
  if (value != "ARF" && value != "plain") {
    reason = "neither ARF nor plain";
    return false;
  }
  mail.ReportArf = value == "ARF";
  return true;
}

// An RFC 5322 mailbox, as far as a report needs it: an address with one "@"
// and something on both sides, alone or in angle brackets after a name, and
// no control byte (it becomes a header field).
bool StoreReporter(std::string_view value, MailSettings& mail, std::string& reason) {
  std::string_view address = value;
  size_t open = value.find('<');
  if (open != std::string_view::npos) {
    size_t close = value.find('>', open);
    if (close == std::string_view::npos || close != value.size() - 1) {
      reason = "no address in angle brackets at its end";
      return false;
    }
    address = value.substr(open + 1, close - open - 1);
  }
  size_t at = address.find('@');
  bool plain = address.find_first_of(" \t<>,;") == std::string_view::npos;
  if (at == std::string_view::npos || at == 0 || at + 1 == address.size() ||
      address.find('@', at + 1) != std::string_view::npos || !plain) {
    reason = "not a mailbox such as Pat Example <pat@example.org>";
    return false;
  }
  for (char c : value) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) {
      reason = "a control character in it";
      return false;
    }
  }
  mail.Reporter = value;
  return true;
}

bool StoreRedact(std::string_view value, MailSettings& mail, std::string& reason) {
  std::vector<std::string> words;
  while (!value.empty()) {
    size_t start = value.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    value.remove_prefix(start);
    size_t end = value.find_first_of(" \t");
    std::string_view word = value.substr(0, end);
    if (word.find('@') == std::string_view::npos) {
      reason = "an address without \"@\"";
      return false;
    }
    words.emplace_back(word);
    value.remove_prefix(word.size());
  }
  mail.Redact.insert(mail.Redact.end(), words.begin(), words.end());
  return true;
}

bool StoreReportSizeLimit(std::string_view value, MailSettings& mail, std::string& reason) {
  int64_t limit = 0;
  for (char c : value) {
    if (c < '0' || c > '9' || limit > (INT64_MAX - 9) / 10) {
      reason = "not a number of bytes";
      return false;
    }
    limit = limit * 10 + (c - '0');
  }
  if (value.empty() || limit == 0) {
    reason = "not a number of bytes above 0";
    return false;
  }
  mail.ReportSizeLimit = limit;
  return true;
}

bool StoreSendCommand(std::string_view value, MailSettings& mail, std::string& reason) {
  if (value.find_first_not_of(" \t") == std::string_view::npos) {
    reason = "no command";
    return false;
  }
  mail.SendCommand = value;
  return true;
}

bool StoreSendLimit(std::string_view value, MailSettings& mail, std::string& reason) {
  int32_t limit = 0;
  for (char c : value) {
    if (c < '0' || c > '9' || limit > 99999999) {
      reason = "not a number of complaints";
      return false;
    }
    limit = limit * 10 + (c - '0');
  }
  if (value.empty() || limit == 0) {
    reason = "not a number of complaints above 0";
    return false;
  }
  mail.SendLimit = limit;
  return true;
}

bool StoreComplaintKinds(std::string_view value, MailSettings& mail, std::string&) {
  mail.ComplaintKinds.assign(value);
  mail.ComplaintKindsGiven = true;
  return true;
}

bool StoreMoveTarget(std::string_view value, MailSettings& mail, std::string& reason) {
  if (value.empty()) {
    reason = "no path";
    return false;
  }
  mail.MoveReportedTo = value;
  return true;
}

constexpr MailKey kMailKeys[] = {
    {"Mailbox: ", KeyForm::kValue, nullptr, StoreMailbox},
    {"Forward whole copy", KeyForm::kSwitch, &MailSettings::ForwardWholeCopy, nullptr},
    {"Mail origin", KeyForm::kSwitch, &MailSettings::MailOrigin, nullptr},
    {"Trusted relays: ", KeyForm::kValue, nullptr, StoreTrustedRelays},
    {"Abuse contacts in: ", KeyForm::kValue, nullptr, StoreAbuseContacts},
    {"Complain to: ", KeyForm::kValue, nullptr, StoreComplainTo},
    {"Report format: ", KeyForm::kValue, nullptr, StoreReportFormat},
    {"Reporter: ", KeyForm::kValue, nullptr, StoreReporter},
    {"Redact: ", KeyForm::kValue, nullptr, StoreRedact},
    {"Report size limit: ", KeyForm::kValue, nullptr, StoreReportSizeLimit},
    {"Send with: ", KeyForm::kValue, nullptr, StoreSendCommand},
    {"Send limit: ", KeyForm::kValue, nullptr, StoreSendLimit},
    {"Complaint kinds: ", KeyForm::kValue, nullptr, StoreComplaintKinds},
    {"Move reported to: ", KeyForm::kValue, nullptr, StoreMoveTarget},
};

}  // namespace

bool ReadMailSettingLine(std::string_view line, MailSettings& mail, SettingProblem& problem) {
  for (const MailKey& key : kMailKeys) {
    if (!line.starts_with(key.key)) continue;
    if (key.form == KeyForm::kSwitch) {
      mail.*key.flag = true;
      return true;
    }
    std::string_view value = line.substr(key.key.size());
    std::string reason;
    if (line.size() >= static_cast<size_t>(util::kMaxTextLength)) {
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

const std::vector<std::string_view>& MailKeyNames() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> list;
    for (const MailKey& key : kMailKeys) list.push_back(key.key);
    return list;
  }();
  return names;
}

bool CheckMailSettingPairs(const MailSettings& mail, bool use_mail, bool souper_packet,
                           SettingProblem& problem) {
  if (mail.ReportArf && use_mail) {
    problem = {"Report format: ", "ARF", "a report cannot be a mail command's input (Use Mail)"};
    return false;
  }
  if (mail.ReportArf && mail.Reporter.empty()) {
    problem = {"Report format: ", "ARF", "a report needs a \"Reporter: \" line"};
    return false;
  }
  const bool sending = !mail.SendCommand.empty();
  if (sending && use_mail) {
    problem = {"Send with: ", mail.SendCommand,
               "the complaints are a mail command's input (Use Mail)"};
    return false;
  }
  if (sending && souper_packet) {
    problem = {"Send with: ", mail.SendCommand,
               "the reply packet sends the complaints already (SOUPER Packet)"};
    return false;
  }
  if (sending && mail.Reporter.empty()) {
    problem = {"Send with: ", mail.SendCommand, "sending needs a \"Reporter: \" line"};
    return false;
  }
  return true;
}

}  // namespace settings
