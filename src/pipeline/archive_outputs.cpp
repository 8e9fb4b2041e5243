/*
 * Writes the recorded traffic of a request as a HAR, a WARC or a WACZ, either as its main output
 * or as sidecars beside another one. The main handlers wait for requests in flight, take from the
 * page what the archive needs, check that no recorded body was lost on its way to disk, and then
 * write on the pool. Sidecars come in two steps: the page is captured while it still exists, and
 * the files are written later from the monitor and the captured pages alone.
 */
#include "pipeline/archive_outputs.h"

#include "archive/har_output.h"
#include "archive/wacz_output.h"
#include "base/json.h"
#include "base/log.h"
#include "base/text.h"
#include "page/page_capture.h"
#include "pipeline/scripts/performance_timing.js.h"
#include "recording/network_log.h"

namespace quovix {
namespace {

constexpr auto kPageDataTimeout = 10s;
/// The request's own time-out bounds the page's screenshot and text, so that a large page that
/// loaded in time is not archived without them, and one that did not fails as timed out.
constexpr auto kPageCaptureTimeout = kForever;

// Timing is an extra: a script that fails and an answer that cannot be read both end in an empty
// result, and the HAR is written without it.
Task<PerformanceTimingData> collect_performance_timing(QuovixApp& app) {
  const auto entries = co_await app.evaluate_javascript(
      call_script(embedded::performance_timing_js, Json::array()), kPageDataTimeout);
  auto timing = entries ? read_performance_timing(*entries) : fail("{}", entries.error());
  if (!timing) {
    log::debug("Failed to collect performance timing: {}", timing.error());
    co_return PerformanceTimingData();
  }
  log::debug("Collected {} performance timing entries", timing->size());
  co_return std::move(*timing);
}

// With 30s left this gives the moment 15s from now. A deadline that has passed gives the present,
// so the wait ends at once, and a request without a deadline waits without one.
Instant halfway_to(Instant deadline) {
  if (deadline == kNever) return kNever;
  const Instant now = Clock::now();
  return deadline > now ? now + (deadline - now) / 2 : now;
}

/// `format` names the archive that cannot be trusted after a failed spill.
std::optional<RenderStatus> spill_failure(const UrlMonitor& monitor, std::string_view format) {
  // This is asked after the wait for requests in flight, so that a spill that failed during the
  // wait is seen too.
  const auto fatal = monitor.archiver().fatal();
  if (!fatal) return std::nullopt;
  log::error("{} not written: {} request_id={}", format, *fatal, monitor.app_id());
  return RenderStatus(RenderStatus::CaptureSpillFailed, *fatal);
}

Result<> write_har_sidecar(const ActiveRequest& active, const fs::path& path) {
  // Truncated bodies are only a warning for a sidecar, while the same count fails a request whose
  // main output is the HAR. No page timing is passed, since the page may be gone by now.
  if (const size_t truncated = active.monitor->truncated_body_count(); truncated > 0) {
    log::warn(
        "HAR body capture incomplete - some response bodies were truncated (continuing anyway) "
        "app_id={} path={} truncated_count={}",
        active.request.request_id, path, truncated);
  }
  const auto written = write_har(*active.monitor, path,
                                 {.captures_navigation = active.request.har_captures_navigation});
  if (!written) return fail("Failed to write HAR to {}: {}", path, written.error());
  return kOk;
}

// The pages come as a view of the caller's vector, so both callers keep that vector alive until
// the write has ended.
WarcWriteOptions warc_options(const RenderRequest& request, std::span<const PageCapture> pages) {
  return {.pages = pages,
          .captures_navigation = request.warc_captures_navigation,
          .gzip = !request.warc_no_gzip,
          .cdx_path = request.warc_cdx_path};
}

Result<> write_warc_sidecar(const ActiveRequest& active, const fs::path& path) {
  // The request is const here, so the list is copied before a page may be added. With nothing
  // captured, an entry with just the URL stands in for the page.
  auto pages = active.captured_pages;
  if (pages.empty()) pages.push_back({.url = active.request.url});
  const auto written = write_warc(*active.monitor, path, warc_options(active.request, pages));
  if (!written) return fail("Failed to write WARC to {}: {}", path, written.error());
  return kOk;
}

}  // namespace

Task<RenderStatus> handle_render_har(ActiveRequest& active) {
  const auto& request = active.request;
  auto& monitor = *active.monitor;
  // A request in flight has neither its response nor its timing entry yet. A long poll may never
  // end, so the wait leaves the request half of its remaining time to write the HAR.
  co_await monitor.drain_archive_inflight(halfway_to(active.timeout.deadline()));
  // The script runs after the wait, so that requests which ended meanwhile have their timing
  // entries.
  const HarOptions options{co_await collect_performance_timing(*active.app),
                           request.har_captures_navigation};
  if (auto failure = spill_failure(monitor, "HAR")) co_return *failure;

  log::info("Writing HAR to {}", json_quote(request.output_path.native()));
  if (const size_t truncated = monitor.truncated_body_count(); truncated > 0) {
    log::warn(
        "HAR body capture incomplete - some response bodies were truncated app_id={} "
        "truncated_count={}",
        request.request_id, truncated);
    // One truncated body is enough to fail here, and the return comes before the write, so no
    // incomplete HAR is left at the output path.
    log::error(
        "HAR output failed: response body capture was incomplete request_id={} "
        "truncated_count={}",
        request.request_id, truncated);
    co_return EncoderError::HarBodyCaptureTruncated;
  }
  const auto written =
      co_await on_pool([&] { return write_har(monitor, request.output_path, options); });
  if (written) co_return RenderStatus::Successful;
  log::error("HAR output failed request_id={} error={}", request.request_id, written.error());
  co_return unwritable_output(written.error());
}

Task<RenderStatus> handle_render_warc(ActiveRequest& active) {
  const auto& request = active.request;
  auto& monitor = *active.monitor;
  // No bound is given, unlike for the HAR; the event loop races the whole render against the
  // request's time-out.
  co_await monitor.drain_archive_inflight();
  // A crawl has filled the list during its walk. It is empty for a single page, which is captured
  // now, after its traffic has settled.
  if (active.captured_pages.empty()) {
    active.captured_pages.push_back(
        co_await capture_page(*active.app, monitor.archiver(), request.url, kPageCaptureTimeout));
  }
  if (auto failure = spill_failure(monitor, "WARC")) co_return *failure;

  // Writing blocks, so it runs on the pool. Both formats share the same options and differ in the
  // writer, and the WACZ package also needs a directory for temporary files.
  const auto written = co_await on_pool([&] -> Result<> {
    const auto options = warc_options(request, active.captured_pages);
    if (request.output_type == OutputType::Wacz) {
      return write_wacz(monitor, request.output_path, options, active.services.temp_dir);
    }
    QUOVIX_TRY(write_warc(monitor, request.output_path, options));
    return kOk;
  });
  if (written) co_return RenderStatus::Successful;
  log::error("Web archive output failed request_id={} error={}", request.request_id,
             written.error());
  co_return unwritable_output(written.error());
}

// This must run while the page is alive, and before the sidecars are written, because that step
// reads the result from the captured pages.
Task<> gather_warc_metadata(ActiveRequest& active) {
  if (!active.request.warc_path) co_return;
  active.captured_pages.push_back(co_await capture_page(*active.app, active.monitor->archiver(),
                                                        active.request.url, kPageCaptureTimeout));
}

Result<> write_recording_sidecars(const ActiveRequest& active) {
  const auto& request = active.request;
  std::vector<std::string> failures;
  // Each failure is logged at once and also collected, so two failed sidecars come back as one
  // error, joined by a semicolon.
  const auto note = [&](const Result<>& written) {
    if (written) return;
    log::error("{} app_id={}", written.error(), request.request_id);
    failures.push_back(written.error());
  };
  if (request.network_log_path) note(write_network_log(*active.monitor, *request.network_log_path));
  if (request.har_path) note(write_har_sidecar(active, *request.har_path));
  if (request.warc_path) note(write_warc_sidecar(active, *request.warc_path));
  if (!failures.empty()) return std::unexpected(join(failures, "; "));
  return kOk;
}

}  // namespace quovix
