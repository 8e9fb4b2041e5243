#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/condition.h"
#include "base/uuid.h"
#include "recording/archiver.h"
#include "recording/capture_settings.h"
#include "recording/download_tracker.h"
#include "recording/event_file.h"
#include "recording/request_gate.h"
#include "recording/url_event.h"

namespace quovix {

/// The network side of one render: what may be loaded, what was, and what still is.
/// Shared between the engine, the event loop and the workers; safe to call from any thread.
class UrlMonitor {
 public:
  /// Milliseconds from the start of the navigation.
  struct PageTimings {
    std::optional<double> on_content_load;
    std::optional<double> on_load;
  };

  /// Bodies are spilled below `temp_dir`. `adblock` may be null.
  UrlMonitor(const RenderRequest& request, IpFilter ip_filter,
             std::shared_ptr<const AdblockEngine> adblock, const fs::path& temp_dir);

  const Uuid& app_id() const { return app_id_; }
  const std::string& page_url() const { return page_url_; }
  const CaptureSettings& settings() const { return settings_; }
  RequestGate& gate() { return gate_; }
  const RequestGate& gate() const { return gate_; }
  Archiver& archiver() { return archiver_; }
  const Archiver& archiver() const { return archiver_; }
  DownloadTracker& downloads() { return downloads_; }

  /// Whether the IP filter or the ad-block rules refuse the page itself. A refusal is recorded.
  Task<std::optional<BlockReason>> check_initial_url();
  /// Whether the gate refuses a page that a crawl is about to load, as it would refuse the
  /// browser's navigation, but before the browser is asked. A refusal is recorded.
  Task<std::optional<BlockReason>> check_crawled_page(std::string url);
  /// Records that robots.txt has refused the page itself.
  void record_robots_blocked();

  /// Events are kept only when an output needs them.
  void record_request_start(RequestStartEvent start);
  void record_request_complete(RequestCompleteEvent completion);
  /// The response is meant to stay open, so nothing should wait for its end.
  void record_endless(uint64_t request_id);

  /// Of each of these three, the first call counts.
  void record_page_start();
  void record_dom_content_loaded();
  void record_load_complete();
  PageTimings page_timings() const;

  /// Marks where the traffic of the next page begins.
  void reset_navigation_boundary();
  /// The latest boundary becomes the start of what archives hold. The first call counts.
  void record_navigation_success();

  /// In the order of recording. Fails when the events set aside cannot be read back.
  Result<std::vector<UrlEvent>> events() const;

  /// The requests that an archive holds: after a successful navigation only those of the final
  /// page, unless `captures_navigation`.
  Result<std::vector<CorrelatedEvent>> events_for_output(bool captures_navigation) const;

  /// The same, one at a time, so that those set aside need not all come back into memory.
  Result<> for_each_event_for_output(
      bool captures_navigation, const std::function<Result<>(const CorrelatedEvent&)>& visit) const;

  /// Moves the events of requests that have ended to disk, keeping those of requests still under
  /// way and any that came after the first of them. For a walk, between its pages.
  void set_aside_ended_requests();

  size_t truncated_body_count() const;

  /// Waits up to 15 seconds, and never past `latest`, for the requests that are in flight now;
  /// later ones do not count.
  Task<> drain_archive_inflight(Instant latest = kNever);

  /// Blocks until nothing has been in flight for half a second, for at most `max_wait` and never
  /// more than 15 seconds.
  void drain_inflight_assets(Duration max_wait, const std::stop_token& stop);

 private:
  struct PendingStart {
    Instant request_time;
    bool endless = false;
  };

  void record_page_refused(std::string url, BlockReason reason);
  /// Each batch of events in the order of recording, the set-aside ones first. Every batch holds
  /// whole requests.
  Result<> for_each_batch(bool captures_navigation,
                          const std::function<Result<>(std::vector<UrlEvent>)>& visit) const;
  void set_once(std::optional<Instant>& moment);
  std::vector<uint64_t> inflight_requests() const;

  const Uuid app_id_;
  const std::string page_url_;
  const CaptureSettings settings_;
  RequestGate gate_;
  Archiver archiver_;
  DownloadTracker downloads_;

  mutable std::mutex mutex_;
  Condition inflight_changed_;
  std::vector<UrlEvent> events_;
  EventFile set_aside_;                   ///< Events that came before those of `events_`.
  size_t set_aside_truncated_count_ = 0;  ///< Of the bodies in `set_aside_`.
  std::map<uint64_t, PendingStart> pending_starts_;
  std::optional<Instant> page_start_;
  std::optional<Instant> dom_content_loaded_;
  std::optional<Instant> load_complete_;
  std::optional<Instant> navigation_page_boundary_;
  std::optional<Instant> navigation_success_;
};

}  // namespace quovix
