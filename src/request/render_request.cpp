/*
 * Works out a request's time limits and lists its sidecar files. The default limit depends on the
 * output type, load delay, navigator and recording duration, so those must be set before
 * apply_timeout is called.
 */
#include "request/render_request.h"

#include <algorithm>

namespace quovix {
namespace {

constexpr double kPageSeconds = 10;
constexpr double kLlmOutputSeconds = 45;
constexpr double kNavigationSeconds = 300;
constexpr double kLeastRecordingSeconds = 60;
constexpr double kSecondsPerRecordedSecond = 10;

double default_timeout_seconds(const RenderRequest& request) {
  double seconds = kPageSeconds + request.load_wait_boundary.delay;
  // Each demand raises the limit rather than adding to it: a navigated request with a delay of 5
  // gets 300 seconds, not 315.
  if (request.navigate) seconds = std::max(seconds, kNavigationSeconds);
  if (is_llm_output(request.output_type)) seconds = std::max(seconds, kLlmOutputSeconds);
  if (!request.is_video_like()) return seconds;
  // A recording gets ten times its length but at least 60 seconds: 5 seconds of video give 60 and
  // 20 give 200, unless the limit so far is higher.
  return std::max({seconds, kLeastRecordingSeconds,
                   kSecondsPerRecordedSecond * request.video_output_instructions.duration});
}

}  // namespace

double RenderRequest::elapsed_time_msecs() const {
  return to_milliseconds(Clock::now() - initialized_at);
}

// The pointers lead into this object, so they must not outlive it, and writing through them
// changes the request.
std::vector<std::optional<fs::path>*> RenderRequest::sidecar_paths() {
  return {&network_log_path, &har_path,       &warc_path,        &warc_cdx_path,
          &trace_path,       &pprof_cpu_path, &pprof_memory_path};
}

std::vector<fs::path> RenderRequest::sidecar_files() const {
  std::vector<fs::path> files;
  for (const auto& path : {network_log_path, har_path, warc_path, warc_cdx_path, trace_path,
                           pprof_cpu_path, pprof_memory_path})
    if (path) files.push_back(*path);
  if (axtree_sidecar) files.push_back(axtree_sidecar->path);
  if (navigator_video) files.push_back(navigator_video->path);
  return files;
}

Checked<> RenderRequest::apply_timeout(std::optional<double> seconds, bool no_timeout) {
  // An archive may take any number of pages, so by default it is limited page by page instead.
  if (!seconds && !is_web_archive(output_type)) seconds = default_timeout_seconds(*this);
  timeouts_disabled = no_timeout;
  // An empty optional compares below 0, so no limit, zero, a negative number and NaN all end here
  // and clear an earlier limit.
  if (no_timeout || !(seconds > 0.0)) {
    process_timeout.reset();
    return {};
  }
  // A recording exactly as long as the limit is refused too.
  if (is_video_like() && video_output_instructions.duration >= *seconds)
    return refuse(ArgumentError::TimeoutCannotBeLessThanDuration);
  process_timeout = duration_from_seconds(*seconds);
  return {};
}

Duration RenderRequest::default_page_timeout() const {
  return duration_from_seconds(kPageSeconds + load_wait_boundary.delay);
}

std::optional<std::string> RenderRequest::axtree_timed_frame_advisory() const {
  if (!axtree_sidecar || !is_video_like()) return std::nullopt;
  return fmt::format(
      "--axtree reflects the last frame: the accessibility tree is captured after the {} render "
      "completes",
      extension(output_type));
}

}  // namespace quovix
