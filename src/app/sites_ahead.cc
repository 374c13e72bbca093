/*
 * Keeps a queue of copies whose advertised sites a worker thread reads while the pass handles
 * earlier ones. Ask adds a job and Take removes jobs from the front until it meets the wanted one,
 * so copies must be taken in the order they were asked for. One mutex guards the queue and the job
 * flags, and is released only while a copy is being read.
 */
#include "app/sites_ahead.h"

#include <utility>

#include "analysis/registrable_domain.h"
#include "app/site_choice.h"
#include "util/gmime_handles.h"

namespace app {

SitesAhead::SitesAhead(int limit) : limit_(limit) {
  // The libraries' one-time set-up happens here, not first on the worker.
  util::EnsureGMime();
  util::ShortText domain;
  analysis::IcannRegistrableDomain("www.example.com", domain);
  // Started last, when every member the worker uses is ready.
  worker_ = std::thread(&SitesAhead::Work, this);
}

SitesAhead::~SitesAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex, so the worker cannot miss the wake-up between testing the flag and
    // going to sleep.
    stopping_ = true;
  }
  asked_.notify_one();
  worker_.join();
}

void SitesAhead::Ask(const input::SpamCopyRef& source) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Job& job = jobs_.emplace_back();
    job.path = source.path;
    job.begin = source.begin;
    job.end = source.end;
  }
  asked_.notify_one();
}

analysis::SiteFinder SitesAhead::Take(const input::SpamCopyRef& source) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!jobs_.empty()) {
    Job& first = jobs_.front();
    const bool wanted =
        first.path == source.path && first.begin == source.begin && first.end == source.end;
    if (!first.started) {
      jobs_.pop_front();
      if (wanted) break;  // read here, below
      continue;
    }
    if (!first.done) {
      // Rather than wait for the worker, read a copy it has not begun.
      if (Job* later = FirstNotStarted()) {
        Read(*later, lock);
        // The lock was released during that read, so the front job is tested again from the start.
        continue;
      }
      done_.wait(lock, [&first] { return first.done; });
    }
    analysis::SiteFinder sites = std::move(first.sites);
    jobs_.pop_front();
    if (wanted) return sites;
  }
  lock.unlock();
  return ReadAdvertisedSites(source, limit_);
}

SitesAhead::Job* SitesAhead::FirstNotStarted() {
  for (Job& job : jobs_) {
    if (!job.started) return &job;
  }
  return nullptr;
}

void SitesAhead::Read(Job& job, std::unique_lock<std::mutex>& lock) {
  // Marked before the lock is released, which keeps the other thread from picking the same job and
  // Take from dropping it unread.
  job.started = true;
  input::SpamCopyRef source;
  source.path = job.path;
  source.begin = job.begin;
  source.end = job.end;
  lock.unlock();
  analysis::SiteFinder sites = ReadAdvertisedSites(source, limit_);
  lock.lock();
  job.sites = std::move(sites);
  job.done = true;
  done_.notify_one();
}

void SitesAhead::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    Job* job = nullptr;
    asked_.wait(lock, [this, &job] {
      job = FirstNotStarted();
      return job != nullptr || stopping_;
    });
    // Tested before the job is read, so jobs still queued at the end are abandoned.
    if (stopping_) return;
    Read(*job, lock);
  }
}

SitesAheadPass::SitesAheadPass(RunContext& run, bool wanted) : run_(run) {
  if (!wanted) return;
  ahead_.emplace(run.settings.Mail.SiteLimit);
  run.sites_ahead = &*ahead_;
}

// Cleared before ahead_ is destroyed, since members go after this body; the run never keeps a
// pointer to a dead reader.
SitesAheadPass::~SitesAheadPass() { run_.sites_ahead = nullptr; }

void SitesAheadPass::AskAhead(std::string_view dir, const std::vector<std::string>& names,
                              size_t index) {
  if (!ahead_) return;
  input::SpamCopyRef source;
  // asked_ persists between calls, so each name is queued once: index 0 asks for copies 0, 1 and
  // 2, index 1 only for copy 3.
  for (; asked_ < names.size() && asked_ <= index + kCopiesReadAhead; ++asked_) {
    source.path.assign(dir);
    source.path += names[asked_];
    ahead_->Ask(source);
  }
}

void SitesAheadPass::Ask(const input::SpamCopyRef& source) {
  if (ahead_) ahead_->Ask(source);
}

}  // namespace app
