/*
 * Gathers reports of page loads and browser downloads and settles them into one outcome. The state
 * sits behind one mutex; `update` changes it and wakes `outcome`, which then looks at it again.
 */
#include "recording/download_tracker.h"

namespace quovix {

void DownloadTracker::note_main_frame_start(uint64_t request_id) {
  update([&] {
    main_frame_id_ = request_id;
    main_frame_.reset();
  });
}

void DownloadTracker::note_main_frame_end(uint64_t request_id, Outcome outcome) {
  update([&] {
    // An end that belongs to an earlier main document is ignored.
    if (request_id == main_frame_id_) main_frame_ = std::move(outcome);
  });
}

void DownloadTracker::note_browser_download_started() {
  update([&] {
    has_browser_download_ = true;
    browser_download_.reset();
  });
}

void DownloadTracker::note_browser_download_end(Outcome outcome) {
  update([&] {
    has_browser_download_ = true;
    // The first failure is the cause of those that follow.
    const bool failed_before = browser_download_ && !*browser_download_;
    if (outcome || !failed_before) browser_download_ = std::move(outcome);
  });
}

void DownloadTracker::note_cut_at_bound(uint64_t bound) {
  std::scoped_lock lock(mutex_);
  // No wake-up is needed, because `outcome` does not look at the bound.
  cut_at_bound_ = bound;
}

std::optional<uint64_t> DownloadTracker::cut_at_bound() {
  std::scoped_lock lock(mutex_);
  return cut_at_bound_;
}

Task<DownloadTracker::Outcome> DownloadTracker::outcome() {
  std::optional<Outcome> known;
  co_await changed_.wait([&] {
    std::scoped_lock lock(mutex_);
    // Once a browser download has begun, the wait is for its end, even if the main document is
    // already complete.
    known = has_browser_download_ ? browser_download_ : main_frame_;
    return known.has_value();
  });
  co_return std::move(*known);
}

void DownloadTracker::update(const std::function<void()>& change) {
  {
    std::scoped_lock lock(mutex_);
    change();
  }
  changed_.notify_all();
}

}  // namespace quovix
