/*
 * Carries what a caller may ask of a render as plain, unchecked values. Optional members tell "not
 * given" from a value, while plain flags and numbers cannot, which matters to apply_device and to
 * the checks that treat a default as not given. A device preset fills the inherited emulation
 * settings together with some of the window and agent members here.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/file.h"
#include "request/choices.h"
#include "request/device.h"
#include "request/geo_uri.h"
#include "request/load_wait_boundary.h"
#include "request/output_type.h"
#include "request/page_emulation.h"

namespace quovix {

/// What a caller may ask of one render, before it is checked. The command line and the API both
/// fill this, and `build_render_request` reads it. Each member is named after its option.
struct RenderOptions : PageEmulation {
  /// Takes the preset's value for every emulation setting that is absent or off.
  void apply_device(const Device& preset);

  // When absent, the checks skip the rules that need a type but still refuse crawl options.
  std::optional<OutputType> output_type;
  std::optional<LoadWaitBoundary> wait_for;
  bool no_fail = false;

  std::optional<uint32_t> browser_width;
  std::optional<uint32_t> browser_height;
  std::optional<std::string> device;
  std::optional<double> device_scale_factor;
  std::optional<std::string> user_agent;
  // Off and unset look the same, so a preset for a mobile device can turn this on.
  bool emulate_mobile_device = false;
  bool skip_robots_txt = false;
  bool remove_modals = false;
  // For images only, and not together with a capture selector or an image duration.
  bool full_page = false;
  std::vector<std::string> headers;
  std::vector<std::string> cookies;
  std::optional<std::string> javascript;

  std::optional<uint32_t> image_width;
  std::optional<uint32_t> image_height;
  // Also accepted for videos and web archives.
  std::optional<std::string> image_selector;
  // When an output type is given, it must be APNG, AVIF or GIF.
  std::optional<double> image_duration;
  std::optional<uint32_t> image_framerate;
  std::optional<BmpPixelFormat> bmp_pixel_format;

  std::optional<uint32_t> video_width;
  std::optional<uint32_t> video_height;
  std::optional<std::string> video_selector;
  // Giving 24 here, or 5 below, for an output that is not a video passes, since only a changed
  // value is refused.
  uint32_t video_framerate = 24;
  double video_duration = 5;

  bool pdf_landscape = false;
  std::optional<double> pdf_width;
  std::optional<double> pdf_height;
  std::optional<double> pdf_scale;
  bool pdf_prefer_css_page_size = false;
  bool pdf_generate_tagged_pdf = false;
  bool pdf_generate_document_outline = false;
  bool markdown_no_title = false;
  MarkdownFormat markdown_format = MarkdownFormat::Common;
  std::optional<std::string> markdown_selector;
  bool markdown_embed_content = false;
  std::optional<std::string> llm_format_prompt;
  // Has to be a JSON schema when the output type is LlmJson.
  std::optional<std::string> llm_format_expects;
  std::optional<std::string> llm_format_model;
  bool llm_no_screenshot_labels = false;

  std::optional<std::string> navigate;
  std::optional<std::string> navigator_type;
  std::optional<std::string> navigator_goal;
  uint32_t navigator_max_steps = 10;
  uint32_t navigator_step_timeout = 30;
  std::vector<std::string> navigator_allow_url;
  std::optional<fs::path> navigator_captures_video;
  std::optional<uint32_t> navigator_video_width;
  std::optional<uint32_t> navigator_video_height;

  std::optional<fs::path> har;
  bool har_capture_bodies = false;
  std::optional<uint64_t> archive_body_size_limit;
  bool har_captures_navigation = false;
  std::optional<fs::path> network_log;
  std::optional<fs::path> warc;
  bool warc_no_gzip = false;
  // Needs warc or a main output of type Warc.
  std::optional<fs::path> archive_cdx;
  bool warc_captures_navigation = false;
  // From here on, the options named after crawling need a web archive as output, save the page
  // time-out.
  std::optional<SitemapFormat> crawl_url_is_sitemap;
  std::optional<uint32_t> crawl_sitemap_max_depth;
  std::vector<std::string> crawl_allow_url;
  std::vector<std::string> crawl_deny_url;
  std::optional<uint32_t> crawl_delay_cap;
  // Seconds; fractions and 0 are accepted, negative or infinite values are not.
  std::optional<double> crawl_page_timeout;
  bool crawl_links = false;
  bool crawl_media_sources = false;
  std::optional<uint32_t> crawl_link_depth;
  std::vector<std::string> crawl_link_selector;
  std::optional<uint32_t> crawl_max_links;
  std::optional<uint64_t> archive_spill_max_bytes;

  std::optional<fs::path> axtree;
  std::optional<fs::path> trace;
  bool trace_no_gzip = false;
  bool trace_no_screenshots = false;
  bool trace_captures_navigation = false;
  std::optional<fs::path> pprof_cpu;
  std::optional<fs::path> pprof_memory;
  bool pprof_no_gzip = false;
  bool pprof_captures_navigation = false;
  uint32_t pprof_cpu_interval_us = 1000;
  uint32_t pprof_memory_interval_bytes = 32768;
};

}  // namespace quovix
