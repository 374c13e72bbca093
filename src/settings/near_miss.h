// Settings lines that almost name a mail key: the letter case differs, or the
// blank after the colon is missing. Such a line is ignored as any unknown
// line is, but the user is told, since a feature they meant to switch on
// (or a relay they meant to trust) would otherwise be off without a word.
// The classic keys get no such help: their unknown lines stay silent.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace settings {

struct NearMiss {
  std::string line;      // the settings line as read
  std::string_view key;  // the key it misses, without its trailing blank
};

// The mail key that `line` misses; empty when the line is no near miss (it
// names a key exactly, or resembles none).
std::string_view NearMissKey(std::string_view line);

// The console line for `miss`:
// Setting ignored: LINE (did you mean "KEY"?)
// LINE in the caret form of outside text.
void AnnounceNearMiss(const NearMiss& miss);

}  // namespace settings
