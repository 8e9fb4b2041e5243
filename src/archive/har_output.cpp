/*
 * Writes a HAR file as a stream: a head with the creator and the page, then the entries, then the
 * closing brackets. The events come from the monitor, and each one that is no cache probe claims a
 * browser timing entry by its URL before it is written or skipped. The file is committed after the
 * log is complete; on an earlier failure the error is returned and no commit takes place.
 */
#include "archive/har_output.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

#include "archive/dates.h"
#include "archive/har_entry.h"
#include "base/json.h"
#include "base/log.h"
#include "base/product.h"
#include "recording/url_monitor.h"

namespace quovix {
namespace {

/// Gives the n-th request for a URL the n-th timing entry for it.
class PerformanceLookup {
 public:
  // Sorting by start time before grouping puts each URL's queue in time order, which lets the
  // claims follow the order of the events.
  explicit PerformanceLookup(PerformanceTimingData entries) {
    std::ranges::sort(entries, {}, &PerformanceResourceTiming::start_time);
    for (auto& entry : entries) by_url_[entry.name].push_back(std::move(entry));
  }

  // Hands each timing entry out once. With two entries for a URL, the first two calls get them in
  // turn and a third gets nothing.
  std::optional<PerformanceResourceTiming> claim(const std::string& url) {
    const auto found = by_url_.find(url);
    if (found == by_url_.end() || found->second.empty()) return std::nullopt;
    auto entry = std::move(found->second.front());
    found->second.pop_front();
    return entry;
  }

 private:
  std::unordered_map<std::string, std::deque<PerformanceResourceTiming>> by_url_;
};

// Takes the start of the first event, so it relies on the monitor giving the earliest one first.
std::string page_start(const UrlMonitor& monitor, const std::vector<CorrelatedEvent>& events) {
  if (!events.empty()) return format_with_offset(events.front().start.started_date_time);
  log::warn(
      "No events with timestamps found for HAR page start time. Using Unix epoch as placeholder. "
      "app_id={}",
      monitor.app_id());
  return "1970-01-01T00:00:00.000Z";
}

Json page(const UrlMonitor& monitor, const std::vector<CorrelatedEvent>& events) {
  const auto [on_content_load, on_load] = monitor.page_timings();
  Json timings = Json::object();
  if (on_content_load) timings["onContentLoad"] = *on_content_load;
  if (on_load) timings["onLoad"] = *on_load;
  return {{"startedDateTime", page_start(monitor, events)},
          {"id", "page_1"},
          {"title", monitor.page_url()},
          {"pageTimings", std::move(timings)}};
}

/// An allowed request that ended without a response, such as an abandoned preflight. One that is
/// still on its way has no completion yet, and is kept: it was sent.
bool came_to_nothing(const CorrelatedEvent& event, const std::string& page_url) {
  // Blocked requests and the page's own URL are kept even when they have no status.
  return !event.start.block_reason && event.start.url != page_url && event.completion &&
         event.completion->http_status == 0;
}

/// Gives the number of entries.
Result<size_t> write_log(const UrlMonitor& monitor, const HarOptions& options,
                         const ByteSink& sink) {
  QUOVIX_TRY_ASSIGN(const auto events, monitor.events_for_output(options.captures_navigation));
  QUOVIX_TRY(sink(fmt::format(R"({{"log":{{"version":"1.2","creator":{},"pages":[{}],"entries":[)",
                              dump_json({{"name", kProductName}, {"version", kVersion}}),
                              dump_json(page(monitor, events)))));
  PerformanceLookup lookup(options.timing);
  size_t written = 0;
  for (const auto& event : events) {
    // Probes are passed over before the claim, or they would use up a timing entry meant for a
    // real request.
    if (event.is_cache_probe()) continue;
    const auto timing = lookup.claim(event.start.url);
    // An empty timing list says nothing about single requests, so nothing is dropped then.
    if (!timing && !options.timing.empty() && came_to_nothing(event, monitor.page_url())) {
      log::debug(
          "Skipping HAR entry: no Performance API timing and not blocked (likely a preflight "
          "request or internal redirect) app_id={} url={}",
          monitor.app_id(), event.start.url);
      continue;
    }
    // The comma depends on the entries written, not on the loop, so skipped events leave no stray
    // comma.
    if (written++ > 0) QUOVIX_TRY(sink(","));
    QUOVIX_TRY(write_har_entry(event, timing, sink));
  }
  QUOVIX_TRY(sink("]}}"));
  return written;
}

}  // namespace

Result<> write_har(const UrlMonitor& monitor, const fs::path& path, const HarOptions& options) {
  auto file = OutputFile::create(path);
  if (!file) return fail("Failed to create HAR file: {}", file.error());
  const auto entries = write_log(monitor, options, file->sink());
  const auto done = entries ? file->commit() : std::unexpected(entries.error());
  if (!done) return fail("Failed to write HAR file: {}", done.error());
  log::debug("Wrote HAR file app_id={} path={} entry_count={}", monitor.app_id(), path, *entries);
  return {};
}

}  // namespace quovix
