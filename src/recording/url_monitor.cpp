/*
 * Decides whether a page may load, records the network events of a render and answers which
 * requests are still open. A start goes into events_ when traffic is kept and, if it has an id and
 * was not refused, into pending_starts_, from which its completion takes it out again. The drains
 * wait on that map, so it is kept up even when events are not. Finished events can move from the
 * front of events_ to set_aside_, which is why readers go through the file first and memory
 * second. mutex_ guards the collections and the page moments.
 */
#include "recording/url_monitor.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>

#include "base/channel.h"
#include "base/log.h"
#include "request/render_request.h"

namespace quovix {
namespace {

// Caps both drains, whatever limit the caller gives.
constexpr Duration kLongestDrain = 15s;
constexpr Duration kQuietPeriod = 500ms;

size_t truncated_bodies(std::span<const UrlEvent> events) {
  return static_cast<size_t>(std::ranges::count_if(events, [](const UrlEvent& event) {
    const auto* completion = std::get_if<RequestCompleteEvent>(&event);
    return completion && completion->body && completion->body->truncated;
  }));
}

/// What `check` decides. Only a refusal is sent; the wait also ends when the sender goes.
template <class Check>
Task<std::optional<BlockReason>> refusal_of(Check check) {
  // Both `check` and this channel live in the coroutine frame, so they outlast the suspension
  // while the decision is pending.
  Oneshot<BlockReason> refusal;
  check([sender = refusal.sender()](std::optional<BlockReason> reason) mutable {
    if (reason) sender.send(std::move(*reason));
  });
  co_return co_await refusal.receive();
}

}  // namespace

// set_aside_ asks archiver_ for its directory, so archiver_ has to stay declared before it in the
// class: members are built in declaration order.
UrlMonitor::UrlMonitor(const RenderRequest& request, IpFilter ip_filter,
                       std::shared_ptr<const AdblockEngine> adblock, const fs::path& temp_dir)
    : app_id_(request.request_id),
      page_url_(request.url),
      settings_(CaptureSettings::of(request)),
      gate_(request, std::move(ip_filter), std::move(adblock)),
      archiver_(temp_dir / "spill" / to_string(request.request_id),
                request.archive_spill_max_bytes.value_or(kUnboundedBytes)),
      set_aside_(archiver_.spill_dir() / "events") {}

Task<std::optional<BlockReason>> UrlMonitor::check_initial_url() {
  auto reason = co_await refusal_of(
      [&](RequestGate::OnDecision decide) { gate_.check_initial_url(std::move(decide)); });
  if (reason) {
    log::warn("Initial URL blocked by {} app_id={} url={} reason={}",
              reason->is<BlockReason::Adblock>() ? "adblock rules" : "IP filter", app_id_,
              page_url_, *reason);
    record_page_refused(page_url_, *reason);
  }
  co_return reason;
}

// The URL is taken by value, so it lives in the coroutine frame while the gate decides, and it is
// moved away only once the answer is in.
Task<std::optional<BlockReason>> UrlMonitor::check_crawled_page(std::string url) {
  auto reason = co_await refusal_of([&](RequestGate::OnDecision decide) {
    gate_.check(url, engine::ResourceType::MainFrame, std::move(decide));
  });
  if (reason) record_page_refused(std::move(url), *reason);
  co_return reason;
}

void UrlMonitor::record_robots_blocked() {
  const BlockReason reason{BlockReason::RobotsDisallowed{}};
  log::warn("Request blocked by robots.txt app_id={} url={} reason={}", app_id_, page_url_, reason);
  record_page_refused(page_url_, reason);
}

// A refused page leaves a lone start event. Since it carries a block reason it never enters
// pending_starts_, and no drain waits for it.
void UrlMonitor::record_page_refused(std::string url, BlockReason reason) {
  record_request_start({.url = std::move(url), .block_reason = std::move(reason)});
}

void UrlMonitor::record_request_start(RequestStartEvent start) {
  if (start.block_reason) {
    log::debug("Request started (denied) app_id={} url={} reason={}", app_id_, start.url,
               *start.block_reason);
  } else {
    log::debug("Request started (allowed) app_id={} url={}", app_id_, start.url);
  }
  {
    std::scoped_lock lock(mutex_);
    // A second start with the same id overwrites the entry, which takes the later time and clears
    // the endless mark.
    if (start.request_id && !start.block_reason) {
      pending_starts_[*start.request_id] = {start.request_time};
    }
    // This moves from `start`, so it has to come after the id and the time have been read.
    if (settings_.record_traffic) events_.emplace_back(std::move(start));
  }
  // The mutex is free again by now, as the waiting predicates lock it themselves through
  // inflight_requests.
  inflight_changed_.notify_all();
}

void UrlMonitor::record_request_complete(RequestCompleteEvent completion) {
  log::debug("Request completed app_id={} url={} http_status={} bytes_received={} error_code={}",
             app_id_, completion.url, completion.http_status, completion.bytes_received,
             completion.error_code);
  {
    std::scoped_lock lock(mutex_);
    // Removes the entry and yields its start time in one lookup: a start at 2.0 s and a completion
    // stamped 2.3 s give 300 ms. A completion without a pending start is still recorded, with its
    // duration left as it came.
    if (const auto start = pending_starts_.extract(completion.request_id)) {
      completion.duration = completion.request_time - start.mapped().request_time;
    }
    if (settings_.record_traffic) events_.emplace_back(std::move(completion));
  }
  inflight_changed_.notify_all();
}

void UrlMonitor::record_endless(uint64_t request_id) {
  {
    std::scoped_lock lock(mutex_);
    const auto start = pending_starts_.find(request_id);
    // The entry stays in the map, so a later completion still gets its duration; only
    // inflight_requests passes over it. An id that is not pending changes nothing.
    if (start != pending_starts_.end()) start->second.endless = true;
  }
  inflight_changed_.notify_all();
}

void UrlMonitor::record_page_start() { set_once(page_start_); }

void UrlMonitor::record_dom_content_loaded() { set_once(dom_content_loaded_); }

void UrlMonitor::record_load_complete() { set_once(load_complete_); }

void UrlMonitor::set_once(std::optional<Instant>& moment) {
  std::scoped_lock lock(mutex_);
  if (!moment) moment = Clock::now();
}

UrlMonitor::PageTimings UrlMonitor::page_timings() const {
  std::scoped_lock lock(mutex_);
  const auto since_start = [&](std::optional<Instant> moment) -> std::optional<double> {
    if (!page_start_ || !moment) return std::nullopt;
    // A moment that lies before the page start counts as 0, not as a negative time.
    return std::max(0.0, to_milliseconds(*moment - *page_start_));
  };
  return {since_start(dom_content_loaded_), since_start(load_complete_)};
}

void UrlMonitor::reset_navigation_boundary() {
  std::scoped_lock lock(mutex_);
  navigation_page_boundary_ = Clock::now();
}

void UrlMonitor::record_navigation_success() {
  std::scoped_lock lock(mutex_);
  // Without a boundary the present moment is used. The value then stays fixed, even when the
  // boundary moves later.
  if (!navigation_success_) navigation_success_ = navigation_page_boundary_.value_or(Clock::now());
}

Result<> UrlMonitor::for_each_batch(
    bool captures_navigation, const std::function<Result<>(std::vector<UrlEvent>)>& visit) const {
  uint64_t set_aside_size = 0;
  std::vector<UrlEvent> held;
  std::optional<Instant> since;
  {
    // The file size and the copy are taken under one lock. Events set aside after that are already
    // in `held`, and the size keeps them from being read a second time. The visits then run
    // unlocked, so recording can go on meanwhile.
    std::scoped_lock lock(mutex_);
    set_aside_size = set_aside_.size();
    held = events_;
    if (!captures_navigation) since = navigation_success_;
  }
  const auto give = [&](std::vector<UrlEvent> batch) {
    // An event stamped exactly at the boundary stays. A batch may end up empty and is still
    // visited.
    if (since) std::erase_if(batch, [&](const auto& event) { return time_of(event) < *since; });
    return visit(std::move(batch));
  };
  QUOVIX_TRY(set_aside_.for_each_batch(set_aside_size, give));
  return give(std::move(held));
}

Result<std::vector<UrlEvent>> UrlMonitor::events() const {
  std::vector<UrlEvent> all;
  QUOVIX_TRY(for_each_batch(true, [&](std::vector<UrlEvent> batch) {
    std::ranges::move(batch, std::back_inserter(all));
    return Result<>();
  }));
  return all;
}

Result<std::vector<CorrelatedEvent>> UrlMonitor::events_for_output(bool captures_navigation) const {
  std::vector<CorrelatedEvent> all;
  // Matching up each batch alone loses no pair, because events are set aside only at a point where
  // the requests before it have ended.
  QUOVIX_TRY(for_each_batch(captures_navigation, [&](std::vector<UrlEvent> batch) {
    std::ranges::move(correlate_events(std::move(batch)), std::back_inserter(all));
    return Result<>();
  }));
  return all;
}

Result<> UrlMonitor::for_each_event_for_output(
    bool captures_navigation, const std::function<Result<>(const CorrelatedEvent&)>& visit) const {
  return for_each_batch(captures_navigation, [&](std::vector<UrlEvent> batch) -> Result<> {
    for (const auto& event : correlate_events(std::move(batch))) QUOVIX_TRY(visit(event));
    return Result<>();
  });
}

void UrlMonitor::set_aside_ended_requests() {
  std::scoped_lock lock(mutex_);
  // The events before a cut may go when every request begun there has also ended there, so that
  // each batch can be matched up on its own.
  std::unordered_map<uint64_t, size_t> last_completion;
  for (size_t i = 0; i < events_.size(); ++i) {
    if (const auto* completion = std::get_if<RequestCompleteEvent>(&events_[i]))
      last_completion[completion->request_id] = i;
  }
  size_t cut = 0;
  size_t needed_until = 0;
  for (size_t i = 0; i < events_.size(); ++i) {
    if (const auto* start = std::get_if<RequestStartEvent>(&events_[i]);
        start && start->request_id) {
      // Nothing from an open request onwards may go. An endless request counts as open here too.
      if (pending_starts_.contains(*start->request_id)) break;
      if (const auto end = last_completion.find(*start->request_id); end != last_completion.end())
        needed_until = std::max(needed_until, end->second);
    }
    // A cut is possible once the last completion needed so far has been passed. With start 1,
    // start 2, end 1, end 2, start 3, where 3 is still open, needed_until rises to 2 and then 3,
    // so the cut becomes 4 at index 3 and the loop stops at index 4.
    if (needed_until <= i) cut = i + 1;
  }
  if (cut == 0) return;

  const std::span batch(events_.data(), cut);
  if (auto kept = set_aside_.append(batch); !kept) {
    log::warn("Could not set network events aside, keeping them in memory: {}", kept.error());
    return;
  }
  // Has to come before the erase, since `batch` points into events_.
  set_aside_truncated_count_ += truncated_bodies(batch);
  events_.erase(events_.begin(), events_.begin() + static_cast<ptrdiff_t>(cut));
  events_.shrink_to_fit();
}

size_t UrlMonitor::truncated_body_count() const {
  std::scoped_lock lock(mutex_);
  return set_aside_truncated_count_ + truncated_bodies(events_);
}

std::vector<uint64_t> UrlMonitor::inflight_requests() const {
  std::scoped_lock lock(mutex_);
  std::vector<uint64_t> ids;
  for (const auto& [id, start] : pending_starts_) {
    if (!start.endless) ids.push_back(id);
  }
  return ids;
}

Task<> UrlMonitor::drain_archive_inflight(Instant latest) {
  // The ids come out of a std::map in ascending order, which the binary search below depends on.
  const auto awaited = inflight_requests();
  const auto all_ended = [&] {
    return std::ranges::none_of(
        inflight_requests(), [&](uint64_t id) { return std::ranges::binary_search(awaited, id); });
  };
  co_await inflight_changed_.wait(all_ended, std::min(latest, deadline_after(kLongestDrain)));
}

void UrlMonitor::drain_inflight_assets(Duration max_wait, const std::stop_token& stop) {
  const Instant deadline = deadline_after(std::min(max_wait, kLongestDrain));
  const auto quiet = [&] { return inflight_requests().empty(); };
  // The first wait is for silence, the second for a new request to break it. A request within the
  // quiet period starts another round; otherwise the second wait runs out and the loop ends. The
  // deadline is fixed once, so the rounds share it.
  while (inflight_changed_.wait_blocking(quiet, stop, deadline) &&
         inflight_changed_.wait_blocking(std::not_fn(quiet), stop,
                                         std::min(deadline, deadline_after(kQuietPeriod)))) {
  }
}

}  // namespace quovix
