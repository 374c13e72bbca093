// "Move reported to: ": a Maildir message whose complaints were all made
// (and, when sending, sent) leaves its mailbox for the named Maildir, so
// that the next run does not report it again. A message for which no
// complaint could be made stays where it is and the run says so: moved, it
// would look reported; kept silently, it would be read run after run
// without anyone knowing why. So does a message one of whose contact
// lookups failed (a server that did not answer, lookups off): the
// complaint it lacks is made by a later run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/run_context.h"
#include "input/mailbox.h"

namespace app {

// Refuses an unusable "Move reported to: " value, before any file is made.
void CheckMoveTarget(const RunContext& run);

// Before the walk: a move across file systems that a run ended during is
// finished, so that its message is neither reported again nor kept twice.
void FinishInterruptedMoves(RunContext& run);

// Where the complaints of the next copy begin.
struct CopyMark {
  int32_t created = 0;
  size_t made = 0;
};
CopyMark MarkCopy(const RunContext& run);

// Notes a mailbox message after its processing, with the complaints made
// since `before`. Only Maildir messages are noted, and only with the key set.
void NoteMailboxMessage(RunContext& run, const input::MailboxReader& mailbox,
                        const input::SpamCopyRef& message, CopyMark before);

// After the sending: moves every noted message whose complaints were all
// made and none of which is among `unsent` (complaint files of this run not
// sent). A message that cannot be moved for a reason of the file system
// ends the run; it stays in its mailbox.
void MoveReportedMessages(RunContext& run, const std::vector<std::string>& unsent);

}  // namespace app
