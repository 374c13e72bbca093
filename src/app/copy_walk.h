// The run's copies, walked by every pass over them (the lookups', the
// complaints'): the spam-copy directory, then each mailbox.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/advertised_sites.h"
#include "app/run_context.h"
#include "input/mailbox.h"
#include "util/text_file_reader.h"

namespace app {

// One copy as a pass comes to it.
struct WalkedCopy {
  const input::SpamCopyRef& source;
  int index;                      // in the list of the spam-copy directory; -1: a mailbox's
  input::MailboxReader* mailbox;  // the copy's mailbox; null for the directory's
};

// What a pass does when a mailbox checked at start-up cannot be opened now.
enum class ChangedMailbox { kPassOver, kStop };

// The spam-copy directory (not walked when only mailboxes are named: the
// current directory holds the settings, not spam), its whole list taken
// before the first copy, then each mailbox in the order of its lines. With
// `sites_ahead`, the copies' advertised sites are read ahead meanwhile.
// Returns the names of the directory's copies.
std::vector<std::string> WalkRunCopies(RunContext& run, bool sites_ahead, ChangedMailbox changed,
                                       const std::function<void(const WalkedCopy&)>& visit);

// Opens a copy for reading: through its mailbox's descriptor, or a file
// opened without waiting that is still a regular file once open. False,
// with `err`, when it cannot be opened.
bool OpenSpamCopy(util::TextReader& reader, const input::SpamCopyRef& source, int& err);
// As OpenSpamCopy; a copy that cannot be opened ends the run.
void OpenSpamCopyOrStop(util::TextReader& reader, const input::SpamCopyRef& source);

// "Advertised sites" with "Look up contacts": the lookups' pass hands each
// copy's sites (not its links) to the walk, which then reads no copy's
// links again.
void HandSites(RunContext& run, const input::SpamCopyRef& source, analysis::SiteFinder&& sites);
// The sites handed over for `source`, taken from the run; none when the
// pass read none for it.
std::optional<analysis::SiteFinder> TakeHandedSites(RunContext& run,
                                                    const input::SpamCopyRef& source);

}  // namespace app
