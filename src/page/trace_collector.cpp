/*
 * Runs a performance trace over DevTools and gathers its events. `start` begins the trace and
 * subscribes handlers that feed a channel; `finish` ends the trace and drains that channel until
 * it closes or falls silent. The channel exists only after a successful `start` and is taken by
 * `finish`, so a `finish` without one gives nothing.
 */
#include "page/trace_collector.h"

#include <algorithm>

#include "base/log.h"
#include "request/render_request.h"

namespace quovix {
namespace {

constexpr auto kTraceTimeout = 10s;

}  // namespace

bool wants_trace(const RenderRequest& request) {
  return request.output_type == OutputType::Trace || request.trace_path;
}

Task<> TraceCollector::start(engine::Page& page, bool with_screenshots) {
  Json categories = {"devtools.timeline", "disabled-by-default-devtools.timeline.frame",
                     "blink.user_timing", "v8.execute", "loading"};
  if (with_screenshots) categories.push_back("disabled-by-default-devtools.screenshot");
  const auto started = co_await page.call(
      "Tracing.start",
      {{"traceConfig", {{"recordMode", "recordContinuously"}, {"includedCategories", categories}}},
       {"transferMode", "ReportEvents"},
       {"streamFormat", "json"}},
      kTraceTimeout);
  if (!started) {
    log::error("Failed to start performance trace: {}", started.error());
    co_return;
  }
  // Chromium sends the collected events once the trace is ended, so subscribing after the start
  // loses none. The handlers hold their own handle to the channel, which `finish` takes out of the
  // member.
  const auto batches = batches_.emplace();
  page.subscribe("Tracing.dataCollected",
                 [batches](Json& params) { batches.send(std::move(params["value"])); });
  page.subscribe("Tracing.tracingComplete", [batches](Json&) { batches.close(); });
}

Task<std::optional<std::vector<Json>>> TraceCollector::finish(engine::Page& page) {
  const auto batches = std::exchange(batches_, std::nullopt);
  if (!batches) co_return std::nullopt;
  if (const auto ended = co_await page.call("Tracing.end", {}, kTraceTimeout); !ended) {
    log::warn("Tracing.end failed: {}", ended.error());
    // After a timeout the events may still be on their way, so the channel stays open. After
    // another failure no completion is expected, and closing it spares the loop below a wait of 10
    // s.
    if (ended.error().kind != engine::DevToolsError::Kind::Timeout) batches->close();
  }

  // The limit is on silence, so that a long trace is not cut short.
  std::vector<Json> events;
  while (auto batch = co_await batches->receive(deadline_after(kTraceTimeout))) {
    std::ranges::move(*batch, std::back_inserter(events));
  }
  log::debug("Collected {} performance trace events", events.size());
  if (events.empty()) co_return std::nullopt;
  co_return events;
}

}  // namespace quovix
