#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/time.h"
#include "base/uuid.h"
#include "request/argument_error.h"
#include "request/capture_region.h"
#include "request/geo_uri.h"
#include "request/llm_expectation.h"
#include "request/load_wait_boundary.h"
#include "request/navigator_success_condition.h"
#include "request/output_instructions.h"
#include "request/page_emulation.h"
#include "web/url_allowlist.h"

namespace quovix {

using TextMap = std::map<std::string, std::string>;

/// Everything needed to load one target and write its outputs. Made by `build_render_request`,
/// so its values are in range and fit the output type.
struct RenderRequest : PageEmulation {
  /// A video, or an image that is to be animated.
  bool is_video_like() const { return is_video(output_type) || image_should_be_animated; }
  double elapsed_time_msecs() const;
  /// The sidecars that are nothing but a path: all except the tree and the navigator's video.
  std::vector<std::optional<fs::path>*> sidecar_paths();
  /// Where each sidecar that was asked for goes.
  std::vector<fs::path> sidecar_files() const;

  /// Sets `process_timeout` from the caller's `seconds`, or from what the request asks for when
  /// there are none. Fails when a recording could not end in time.
  Checked<> apply_timeout(std::optional<double> seconds, bool no_timeout);
  /// The time allowed for loading one page: ten seconds more than the boundary's own delay.
  Duration default_page_timeout() const;
  /// A note for the user when the accessibility tree will show only a recording's last frame.
  std::optional<std::string> axtree_timed_frame_advisory() const;

  Uuid request_id = Uuid::random();
  Instant initialized_at = Clock::now();
  /// The request came over HTTP or MCP, so its connection strings are not the operator's.
  bool from_remote_caller = false;

  // Loading.
  std::string url;
  /// Set when `url` is a temporary copy of a local file: the directory of the original, whose
  /// files the page may load. The copy lies alone in a directory of its own.
  std::optional<fs::path> local_directory;
  /// Set when the page is read from this file while `url` names it only by its file name: a
  /// caller's data: page on a server, which must not learn where the server keeps it. The page
  /// may load no other file.
  std::optional<fs::path> page_file;
  TextMap additional_headers;
  std::vector<std::string> cookies;
  std::optional<std::string> javascript_to_inject;
  LoadWaitBoundary load_wait_boundary;
  bool fail_on_http_error = true;
  bool skip_robots_txt = false;
  bool remove_modals = false;
  std::optional<Duration> process_timeout;
  /// The caller asked for no time-out at all, so not even a web archive's default one applies.
  bool timeouts_disabled = false;

  // Emulation.
  uint32_t browser_width = 1920;  ///< CSS pixels, like the height.
  uint32_t browser_height = 1080;
  double device_scale_factor = 1;
  std::string user_agent;
  bool emulate_mobile = false;  ///< The rest of what the page is told is `PageEmulation`'s.

  // The main output.
  OutputType output_type = OutputType::PNG;
  fs::path output_path;
  bool output_to_stdout = false;      ///< `output_path` is then only a staging file.
  bool output_path_explicit = false;  ///< The user chose the name.
  CaptureRegion capture_region;
  bool full_page = false;
  bool image_should_be_animated = false;
  ImageOutputInstructions image_output_instructions;
  VideoOutputInstructions video_output_instructions;
  PdfOutputInstructions pdf_output_instructions;
  bool markdown_no_title = false;
  MarkdownFormat markdown_format = MarkdownFormat::Common;
  std::optional<std::string> markdown_selector;
  bool markdown_embed_content = false;

  // Network recording and archives.
  std::optional<fs::path> network_log_path;
  std::optional<fs::path> har_path;
  /// When absent, bodies are captured for a main HAR output and not for a sidecar.
  std::optional<bool> har_capture_bodies;
  bool har_captures_navigation = false;
  std::optional<fs::path> warc_path;
  std::optional<fs::path> warc_cdx_path;
  bool warc_no_gzip = false;
  bool warc_captures_navigation = false;
  std::optional<uint64_t> archive_body_size_limit;
  std::optional<uint64_t> archive_spill_max_bytes;
  /// What the file of a download render may hold: the server's bound. None on the command line.
  std::optional<uint64_t> download_max_bytes;

  // Crawling.
  std::optional<SitemapFormat> crawl_url_is_sitemap;
  uint32_t crawl_sitemap_max_depth = 1;
  std::vector<std::string> crawl_allow_url;
  std::vector<std::string> crawl_deny_url;
  uint32_t crawl_delay_cap = 30;  ///< Seconds; 0 leaves a robots.txt delay uncapped.
  std::optional<Duration> crawl_page_timeout;
  bool crawl_links = false;
  bool crawl_media_sources = false;
  std::optional<uint32_t> crawl_link_depth;
  std::vector<std::string> crawl_link_selector;
  std::optional<uint32_t> crawl_max_links;  ///< Counts the seed.

  // Traces, profiles and the accessibility tree.
  std::optional<fs::path> trace_path;
  bool trace_gzip = true;
  bool trace_screenshots = true;
  bool trace_captures_navigation = false;
  std::optional<fs::path> pprof_cpu_path;
  std::optional<fs::path> pprof_memory_path;
  bool pprof_gzip = true;
  bool pprof_captures_navigation = false;
  uint32_t pprof_cpu_interval_us = 1000;
  uint32_t pprof_memory_interval_bytes = 32768;
  std::optional<AxtreeSidecar> axtree_sidecar;

  // Language-model outputs.
  std::optional<LlmExpectation> llm_format_expectations;
  std::optional<std::string> llm_format_prompt;
  /// A formatter for this request alone; when absent, the run's own is used.
  std::optional<std::string> llm_format_model;
  bool llm_screenshot_labels = true;

  // The navigator, which runs before the capture when `navigate` is present.
  std::optional<std::string> navigate;
  std::optional<std::string> navigator_type;
  TextMap navigator_credentials;
  TextMap navigator_files;  ///< Names to absolute paths.
  std::optional<NavigatorSuccessCondition> navigator_goal;
  uint32_t navigator_max_steps = 10;
  uint32_t navigator_step_timeout = 30;             ///< Seconds.
  std::optional<UrlAllowList> navigator_allowlist;  ///< Absent means unrestricted.
  std::optional<NavigatorVideoInstructions> navigator_video;
};

}  // namespace quovix
