// Reads the advertised sites of the copies a pass over them (the lookups',
// the walk) comes to next on a second thread. Reading a copy's links (its
// MIME parts decoded, its HTML parsed) costs more than writing the copy's
// complaints, and it needs nothing of the run, so the pass need not wait
// for it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "analysis/advertised_sites.h"
#include "app/run_context.h"
#include "input/mailbox.h"

namespace app {

class SitesAhead {
 public:
  // `limit`: how many sites of a copy to find ahead ("Site limit: ").
  explicit SitesAhead(int limit);
  // Waits for the copy being read, drops the rest.
  ~SitesAhead();
  SitesAhead(const SitesAhead&) = delete;
  SitesAhead& operator=(const SitesAhead&) = delete;

  // Starts reading `source` (its path and range) after the copies asked
  // for before it.
  void Ask(const input::SpamCopyRef& source);
  // The sites of `source` as ReadAdvertisedSites gives them: read here
  // when the worker has not begun it, waited for when it has, and while
  // waiting a later copy the worker has not begun is read here (so neither
  // thread idles while the other has copies to read). Copies asked for
  // before it and never taken (the walk wanted none of their sites) are
  // dropped.
  analysis::SiteFinder Take(const input::SpamCopyRef& source);

 private:
  struct Job {
    std::string path;
    int64_t begin = 0;
    int64_t end = -1;
    bool started = false;
    bool done = false;
    analysis::SiteFinder sites;
  };
  Job* FirstNotStarted();
  // Reads `job` with the lock let go meanwhile; either thread may.
  void Read(Job& job, std::unique_lock<std::mutex>& lock);
  void Work();

  const int limit_;
  std::mutex mutex_;
  std::condition_variable asked_;  // a job was added, or the end is near
  std::condition_variable done_;   // a job was finished
  // In the order asked. References stay valid while jobs are added at the
  // back and finished ones taken from the front.
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::thread worker_;
};

// How far a pass over a directory's copies has their sites read ahead: the
// next copy's while this one is handled, and one more to even out a copy
// that takes longer to read than to handle.
inline constexpr size_t kCopiesReadAhead = 2;

// The reader ahead for one pass over the run's copies (the gathering of
// lookups, the walk): the run's `sites_ahead` while the pass lasts, when the
// run chooses advertised sites at all.
class SitesAheadPass {
 public:
  SitesAheadPass(RunContext& run, bool wanted);
  ~SitesAheadPass();
  SitesAheadPass(const SitesAheadPass&) = delete;
  SitesAheadPass& operator=(const SitesAheadPass&) = delete;

  // Before copy `index` of the directory `dir`'s copies `names`.
  void AskAhead(std::string_view dir, const std::vector<std::string>& names, size_t index);
  // A mailbox's message: where the next one starts is known only once this
  // one is read.
  void Ask(const input::SpamCopyRef& source);

 private:
  RunContext& run_;
  std::optional<SitesAhead> ahead_;
  size_t asked_ = 0;  // of the directory's names
};

}  // namespace app
