/*
 * Runs a caller's visitor over the run's spam copies in a fixed sequence, directory files first
 * and then mailboxes, and opens a single copy by the route its reference allows. Sites found in
 * one pass are queued by HandSites in run.handed_sites and claimed by TakeHandedSites in a later
 * one, matched by path, begin and end. Claims are answered only once run.sites_handed is set, so
 * the handing pass has to finish first.
 */
#include "app/copy_walk.h"

#include <algorithm>
#include <utility>

#include "app/sites_ahead.h"
#include "platform/error.h"
#include "platform/file_system.h"

namespace app {

std::vector<std::string> WalkRunCopies(RunContext& run, bool sites_ahead, ChangedMailbox changed,
                                       const std::function<void(const WalkedCopy&)>& visit) {
  const settings::Settings& s = run.settings;
  SitesAheadPass ahead(run, sites_ahead);
  std::vector<std::string> names;
  // With neither a directory nor a mailbox set, this branch still runs and lists an empty
  // directory name.
  if (!s.SpamCopyDir.empty() || s.Mail.Mailboxes.empty()) {
    names = platform::ListFiles(s.SpamCopyDir.view());
    input::SpamCopyRef source;
    for (size_t i = 0; i < names.size(); ++i) {
      ahead.AskAhead(s.SpamCopyDir.view(), names, i);
      // The file name is appended without a separator, so SpamCopyDir has to bring its own at the
      // end.
      source.path.assign(s.SpamCopyDir.view());
      source.path += names[i];
      visit({source, static_cast<int>(i), nullptr});
    }
  }
  for (const std::string& path : s.Mail.Mailboxes) {
    input::MailboxReader mailbox;
    std::string reason;
    if (!input::OpenMailbox(mailbox, path, reason)) {
      if (changed == ChangedMailbox::kPassOver) continue;
      // It was readable at start-up: it changed during the run.
      platform::FatalNumber(100, "reading", path, reason);
    }
    input::SpamCopyRef source;
    while (input::NextSpamCopy(mailbox, source)) {
      ahead.Ask(source);
      visit({source, -1, &mailbox});
    }
    input::CloseMailbox(mailbox);
  }
  return names;
}

bool OpenSpamCopy(util::TextReader& reader, const input::SpamCopyRef& source, int& err) {
  // This route leaves `err` untouched; it has a meaning only after a false return.
  if (source.fd >= 0) {
    util::OpenTextRangeOf(reader, source.fd, source.path, source.begin, source.end);
    return true;
  }
  int fd = platform::OpenRegularForReading(source.path, err);
  if (fd < 0) return false;
  util::AdoptTextRange(reader, fd, source.path, source.begin, source.end);
  return true;
}

void OpenSpamCopyOrStop(util::TextReader& reader, const input::SpamCopyRef& source) {
  int err = 0;
  if (!OpenSpamCopy(reader, source, err)) {
    platform::Fatal(platform::Failure::kOpen, err, "opening", source.path);
  }
}

namespace {

bool SameCopy(const RunContext::HandedSites& handed, const input::SpamCopyRef& source) {
  return handed.path == source.path && handed.begin == source.begin && handed.end == source.end;
}

}  // namespace

void HandSites(RunContext& run, const input::SpamCopyRef& source, analysis::SiteFinder&& sites) {
  analysis::DropLinks(sites);
  run.handed_sites.push_back({source.path, source.begin, source.end, std::move(sites)});
}

std::optional<analysis::SiteFinder> TakeHandedSites(RunContext& run,
                                                    const input::SpamCopyRef& source) {
  // The pass that hands the sites over takes none of them.
  if (!run.sites_handed) return std::nullopt;
  auto& handed = run.handed_sites;
  // The walk comes to the copies in the pass's order: the first one is
  // this copy's, unless copies came or went between the passes.
  auto found =
      std::find_if(handed.begin(), handed.end(),
                   [&source](const RunContext::HandedSites& h) { return SameCopy(h, source); });
  // A miss leaves the list whole, so a copy that is new since the pass costs no later copy its
  // entry.
  if (found == handed.end()) return std::nullopt;
  analysis::SiteFinder sites = std::move(found->sites);
  // Entries before the match go too, because the walk has already gone past their copies. With A,
  // B and C queued, a claim for B leaves only C.
  handed.erase(handed.begin(), found + 1);
  return sites;
}

}  // namespace app
