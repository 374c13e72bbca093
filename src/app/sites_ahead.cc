#include "app/sites_ahead.h"

#include <utility>

#include "analysis/registrable_domain.h"
#include "app/site_choice.h"
#include "util/gmime_handles.h"

namespace app {

SitesAhead::SitesAhead() {
  // The libraries' one-time set-up happens here, not first on the worker.
  util::EnsureGMime();
  util::ShortText domain;
  analysis::IcannRegistrableDomain("www.example.com", domain);
  worker_ = std::thread(&SitesAhead::Work, this);
}

SitesAhead::~SitesAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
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

std::vector<analysis::AdvertisedSite> SitesAhead::Take(const input::SpamCopyRef& source) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!jobs_.empty()) {
    done_.wait(lock, [this] { return jobs_.front().done; });
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    --started_;
    if (job.path == source.path && job.begin == source.begin && job.end == source.end) {
      return std::move(job.sites);
    }
  }
  lock.unlock();
  return ReadAdvertisedSites(source);
}

void SitesAhead::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    asked_.wait(lock, [this] { return stopping_ || started_ < jobs_.size(); });
    if (stopping_) return;
    Job& job = jobs_[started_++];
    input::SpamCopyRef source;
    source.path = job.path;
    source.begin = job.begin;
    source.end = job.end;
    lock.unlock();
    std::vector<analysis::AdvertisedSite> sites = ReadAdvertisedSites(source);
    lock.lock();
    job.sites = std::move(sites);
    job.done = true;
    done_.notify_one();
  }
}

}  // namespace app
