// Reported Maildir messages leave their mailbox: each file is moved into the
// cur/ directory of another Maildir, so that no later run reports it again.
// A move never leaves a message in neither place, nor half a message at the
// destination; a move across file systems that is cut short leaves the
// message in both, and FinishInterruptedMoves settles that before the next
// walk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace input {

// The name a message file `name` gets in the destination's cur/: the
// ",U=N" part that mbsync writes into names is dropped (it is the number in
// the folder the message came from; kept, the next sync takes the message
// for one it already knows there), and ":2," is added to a name without
// flags, as a message in cur/ has them. The flags themselves are kept.
std::string ReportedName(std::string_view name);

// Why `maildir` cannot take reported messages (empty when it can): it must
// be a Maildir (a directory holding cur/), or missing with its parent
// directory there, and not be one of the Maildirs in `mailboxes`.
std::string MoveTargetProblem(std::string_view maildir, const std::vector<std::string>& mailboxes);

// Makes `maildir` and its cur/, new/ and tmp/ where missing. Returns 0, or
// an errno value with `failed` set to the directory that could not be made.
int MakeMaildir(std::string_view maildir, std::string& failed);

enum class MoveOutcome : uint8_t {
  kMoved,      // the message is in the destination's cur/ and gone from its mailbox
  kGone,       // the message file was no longer there
  kNameTaken,  // a different message of the same name is at the destination
  kFailed,     // `err` on `path`; the message is still in its mailbox
};

struct MoveResult {
  MoveOutcome outcome = MoveOutcome::kFailed;
  int err = 0;
  std::string path;     // kFailed: the file the failure concerns
  bool copied = false;  // the two lay on different file systems
};

// Moves the message file `message` into `maildir`/cur/ (which must exist)
// under ReportedName. A rename; across file systems CopyIntoMaildir.
MoveResult MoveIntoMaildir(std::string_view message, std::string_view maildir);

// The move across file systems: the copy is written into `maildir`/tmp/,
// synced, given its name in cur/ as a second link (never replacing a file),
// and only then is `message` removed. Cut short anywhere, the message is
// still in its mailbox, or whole in cur/ with the tmp/ link left to tell.
MoveResult CopyIntoMaildir(std::string_view message, std::string_view maildir);

struct RecoveryResult {
  int finished = 0;  // messages removed from their mailbox: they were in cur/ already
  int err = 0;       // an errno value when a file could not be removed
  std::string path;  // the file that could not be removed
};

// Settles the moves into `maildir` that a run ended during: a copy whose
// tmp/ link shows that it reached cur/ has its original, found by name in
// the Maildirs of `mailboxes` and checked byte for byte, removed; a copy that
// did not reach cur/ is removed. Costs one listing of tmp/ when none was cut
// short.
RecoveryResult FinishInterruptedMoves(std::string_view maildir,
                                      const std::vector<std::string>& mailboxes);

}  // namespace input
