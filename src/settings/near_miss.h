// Settings lines that almost name a mail key: a misspelt key ("Trusted
// relay: "), another letter case ("Mail Origin"), or a missing blank after
// the colon. Such a line is ignored as any unknown line is, but the user is
// told, since a feature they meant to switch on (or a relay they meant to
// trust) would otherwise be off without a word. The classic keys get no such
// help: their unknown lines, and lines nearer to a classic key than to any
// mail key, stay silent.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

struct NearMiss {
  std::string line;      // the settings line as read
  std::string_view key;  // the key it misses, as the table writes it
};

// The most edits (insert, delete, replace, swap of two adjacent letters)
// between a line's key part and a key for the line to be told.
inline constexpr int kNearMissEdits = 2;

// The edits between `part` and `key`, letter case ignored; anything above
// `limit` is returned as limit + 1.
int KeyEdits(std::string_view part, std::string_view key, int limit);

// The mail key that `line` misses; empty when the line is no near miss: it
// begins with a key exactly, resembles none, or is at least as near to one
// of `classic_keys` (the keys the line was first matched against, as
// written there).
std::string_view NearMissKey(std::string_view line, std::span<const std::string_view> classic_keys);

// The console line for `miss`:
// Setting ignored: LINE (did you mean "KEY"?)
// LINE in the caret form of outside text.
void AnnounceNearMiss(const NearMiss& miss);

}  // namespace settings
