#include "settings/near_miss.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/console.h"
#include "settings/mail_settings.h"
#include "util/ascii.h"

namespace settings {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimEnd(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A key without its colon and blank: what a line's key part is held against.
std::string_view StemOf(std::string_view key) {
  key = TrimEnd(key);
  if (!key.empty() && key.back() == ':') key.remove_suffix(1);
  return key;
}

size_t WordCount(std::string_view text) {
  size_t words = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!IsBlank(text[i]) && (i == 0 || IsBlank(text[i - 1]))) ++words;
  }
  return words;
}

// The line up to the end of its `words`-th word (the whole line when it has
// fewer): a switch followed by a value ("Mail orign yes") or a value key
// without its colon ("Mailbox spam.mbox").
std::string_view FirstWords(std::string_view line, size_t words) {
  size_t seen = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if (!IsBlank(line[i]) && (i + 1 == line.size() || IsBlank(line[i + 1])) && ++seen == words) {
      return line.substr(0, i + 1);
    }
  }
  return TrimEnd(line);
}

// The fewest edits between the line's key part and the key, or the key with
// an "s" added or dropped at its end. The key part is the text up to the
// first colon, blanks before it ignored; without a colon, the line's first
// words, as many as the key has.
int LineEdits(std::string_view line, std::string_view key) {
  const std::string_view stem = StemOf(key);
  std::string with_s(stem);
  with_s += 's';
  std::string_view forms[3] = {stem, with_s, {}};
  if (stem.ends_with('s') || stem.ends_with('S')) forms[2] = stem.substr(0, stem.size() - 1);
  const size_t colon = line.find(':');
  const std::string_view parts[2] = {
      colon == std::string_view::npos ? std::string_view() : TrimEnd(line.substr(0, colon)),
      FirstWords(line, WordCount(stem))};
  int best = kNearMissEdits + 1;
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    for (std::string_view form : forms) {
      if (!form.empty()) best = std::min(best, KeyEdits(part, form, kNearMissEdits));
    }
  }
  return best;
}

}  // namespace

int KeyEdits(std::string_view part, std::string_view key, int limit) {
  const size_t n = part.size(), m = key.size();
  if ((n > m ? n - m : m - n) > static_cast<size_t>(limit)) return limit + 1;
  // Three rows of the table suffice for the swap of two adjacent letters.
  std::vector<int> before(m + 1), previous(m + 1), current(m + 1);
  for (size_t j = 0; j <= m; ++j) previous[j] = static_cast<int>(j);
  for (size_t i = 1; i <= n; ++i) {
    current[0] = static_cast<int>(i);
    int row_best = current[0];
    const char a = util::AsciiLower(part[i - 1]);
    for (size_t j = 1; j <= m; ++j) {
      const char b = util::AsciiLower(key[j - 1]);
      int edits =
          std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (a == b ? 0 : 1)});
      if (i > 1 && j > 1 && a == util::AsciiLower(key[j - 2]) &&
          util::AsciiLower(part[i - 2]) == b) {
        edits = std::min(edits, before[j - 2] + 1);
      }
      current[j] = edits;
      row_best = std::min(row_best, edits);
    }
    if (row_best > limit) return limit + 1;
    before.swap(previous);
    previous.swap(current);
  }
  return std::min(previous[m], limit + 1);
}

std::string_view NearMissKey(std::string_view line,
                             std::span<const std::string_view> classic_keys) {
  const std::vector<std::string_view>& keys = MailKeyNames();
  if (std::any_of(keys.begin(), keys.end(),
                  [&](std::string_view key) { return line.starts_with(key); })) {
    return {};
  }
  std::string_view missed;
  int fewest = kNearMissEdits + 1;
  for (std::string_view key : keys) {
    int edits = LineEdits(line, key);
    if (edits < fewest) {
      fewest = edits;
      missed = key;
    }
  }
  if (missed.empty()) return {};
  for (std::string_view key : classic_keys) {
    if (LineEdits(line, key) <= fewest) return {};
  }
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
