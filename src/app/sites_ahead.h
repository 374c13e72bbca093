// Reads the advertised sites of the copies the walk comes to next on a
// second thread. Reading a copy's links (its MIME parts decoded, its HTML
// parsed) costs more than writing the copy's complaints, and it needs
// nothing of the run, so the walk need not wait for it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "analysis/advertised_sites.h"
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
  // when the worker has not begun it (so the walk never idles while the
  // worker is behind), waited for when it has. Copies asked for before it
  // and never taken (the walk wanted none of their sites) are dropped.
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

}  // namespace app
