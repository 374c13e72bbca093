/*
 * Moves reported Maildir messages to the configured Maildir, with the RunContext carrying the
 * state between steps. The target is checked and interrupted moves are finished before the walk.
 * Around each message, MarkCopy is called before its processing and NoteMailboxMessage after it,
 * which records the complaints made in between. After the sending, MoveReportedMessages goes
 * through those records and moves a message or tells why it stays.
 */
#include "app/move_step.h"

#include <string_view>
#include <unordered_set>

#include "input/maildir_move.h"
#include "platform/console.h"
#include "platform/error.h"
#include "platform/file_system.h"
#include "settings/settings.h"
#include "util/text_file_writer.h"

namespace app {
namespace {

// A line on the console and, when there is one, in the log.
void Tell(RunContext& run, std::string_view line) {
  // A progress text may still stand on the row; ending it first keeps the two from running
  // together.
  if (!platform::ConsoleAtLineStart()) platform::ConsoleLineEnd();
  platform::ConsoleWriteVisible(line);
  platform::ConsoleLineEnd();
  if (run.log.open) util::WriteTextLine(run.log.writer, line);
}

void NotMoved(RunContext& run, const std::string& path, std::string_view reason) {
  std::string line = "Not moved: " + path + " (";
  line += reason;
  line += ")";
  Tell(run, line);
}

// Keeps the order of the settings and leaves out mailboxes of another kind, since only Maildir
// messages are ever moved.
std::vector<std::string> MaildirMailboxes(const settings::MailSettings& mail) {
  std::vector<std::string> maildirs;
  for (const std::string& path : mail.Mailboxes) {
    if (input::ExamineMailbox(path).kind == input::MailboxKind::kMaildir) maildirs.push_back(path);
  }
  return maildirs;
}

std::string Count(int n) { return std::to_string(n) + (n == 1 ? " message" : " messages"); }

}  // namespace

void CheckMoveTarget(const RunContext& run) {
  const settings::MailSettings& mail = run.settings.Mail;
  if (mail.MoveReportedTo.empty()) return;
  std::string problem = input::MoveTargetProblem(mail.MoveReportedTo, mail.Mailboxes);
  if (!problem.empty())
    settings::RefuseSetting({"Move reported to: ", mail.MoveReportedTo, problem});
}

void FinishInterruptedMoves(RunContext& run) {
  const std::string& target = run.settings.Mail.MoveReportedTo;
  if (target.empty()) return;
  input::RecoveryResult done =
      input::FinishInterruptedMoves(target, MaildirMailboxes(run.settings.Mail));
  // An error ends the run here, before the count of finished moves is told.
  if (done.err != 0) platform::Fatal(platform::Failure::kWrite, done.err, "removing", done.path);
  if (done.finished > 0) {
    Tell(run, "Finished moving " + Count(done.finished) + " to " + target +
                  " (a run ended during the move).");
  }
}

// The mark is two totals of the run so far; a message's own share is the difference from the
// totals after its processing.
CopyMark MarkCopy(const RunContext& run) {
  return {run.counters.MessagesCreated, run.made_complaints.size()};
}

void NoteMailboxMessage(RunContext& run, const input::MailboxReader& mailbox,
                        const input::SpamCopyRef& message, CopyMark before) {
  if (run.settings.Mail.MoveReportedTo.empty() || mailbox.kind != input::MailboxKind::kMaildir) {
    return;
  }
  // The range is half open: with 3 names made before and 5 now, the message owns
  // made_complaints[3] and [4], first_made being 3 and end_made 5.
  run.maildir_messages.push_back({message.path, run.counters.MessagesCreated - before.created,
                                  before.made, run.made_complaints.size()});
}

void MoveReportedMessages(RunContext& run, const std::vector<std::string>& unsent) {
  const std::string& target = run.settings.Mail.MoveReportedTo;
  if (target.empty()) return;
  std::string failed;
  int err = input::MakeMaildir(target, failed);
  if (err != 0) platform::Fatal(platform::Failure::kWrite, err, "making", failed);
  // The set holds views into `unsent`, so that list must stay unchanged while the set is in use.
  const std::unordered_set<std::string_view> waiting(unsent.begin(), unsent.end());
  int moved = 0;
  for (const RunContext::MaildirMessage& message : run.maildir_messages) {
    // The complaint it lacks would be lost for good once it left.
    if (run.lookup_failed.contains(message.path)) {
      NotMoved(run, message.path, "a lookup failed");
      continue;
    }
    // This has to be tested before the names: an empty range would leave all_sent true, and an
    // unreported message would be moved.
    if (message.complaints == 0) {
      NotMoved(run, message.path, "no complaint made");
      continue;
    }
    // One waiting name is enough to hold the message back: if it owns names 3 and 4 and only 4 is
    // unsent, it stays.
    bool all_sent = true;
    for (size_t i = message.first_made; i < message.end_made; ++i) {
      if (waiting.count(run.made_complaints[i].name) > 0) all_sent = false;
    }
    if (!all_sent) {
      NotMoved(run, message.path, "a complaint not sent");
      continue;
    }
    // A rename is not followed by a sync: after a crash the message is in
    // one place or the other, and syncing the directory would write out
    // every complaint file of the run with it.
    input::MoveResult result = input::MoveIntoMaildir(message.path, target);
    switch (result.outcome) {
      case input::MoveOutcome::kMoved:
        ++moved;
        break;
      // A message that vanished or whose name is taken concerns itself alone, so the loop goes on
      // with the next one.
      case input::MoveOutcome::kGone:
        NotMoved(run, message.path, "no longer there");
        break;
      case input::MoveOutcome::kNameTaken:
        NotMoved(run, message.path, "another message has its name in " + target);
        break;
      case input::MoveOutcome::kFailed:
        // Ends the run at once: messages moved earlier in the loop stay moved, and the closing
        // count is not written.
        platform::Fatal(platform::Failure::kWrite, result.err, "moving", result.path);
    }
  }
  Tell(run, "Moved " + Count(moved) + " to " + target + ".");
}

}  // namespace app
