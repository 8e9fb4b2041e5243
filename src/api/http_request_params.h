#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "request/render_request.h"

namespace quovix {

using TextList = std::vector<std::string>;

/// A render as a caller of the HTTP API or of the MCP tool wrote it, before any default applies.
/// The field table describes each member.
struct HttpRequestParams {
  /// Reads a form-urlencoded query. A repeated key forms a list, and is an error for any other
  /// kind of field.
  static Result<HttpRequestParams> from_query(std::string_view query);
  /// Reads an object, in which null stands for absent. Booleans and numbers may be given as text.
  /// The error of both readers names the field; for an unknown one it begins "unknown field".
  static Result<HttpRequestParams> from_json(const Json& object);

  /// Every field in the table's order, absent ones as null. Equal requests give equal values,
  /// however they were spelled, so the compact text can serve as a cache key.
  Json to_json() const;

  std::string url;
  std::optional<uint32_t> browser_width;
  std::optional<uint32_t> browser_height;
  std::optional<double> device_scale_factor;
  std::optional<TextList> header;
  std::optional<TextList> cookie;
  std::optional<std::string> javascript;
  std::optional<uint32_t> image_width;
  std::optional<uint32_t> image_height;
  std::optional<std::string> image_selector;
  std::optional<double> image_duration;
  std::optional<uint32_t> image_framerate;
  std::optional<BmpPixelFormat> bmp_pixel_format;
  std::optional<uint32_t> video_width;
  std::optional<uint32_t> video_height;
  std::optional<std::string> video_selector;
  std::optional<uint32_t> video_framerate;
  std::optional<double> video_duration;
  std::optional<bool> pdf_landscape;
  std::optional<double> pdf_width;
  std::optional<double> pdf_height;
  std::optional<double> pdf_scale;
  std::optional<bool> pdf_prefer_css_page_size;
  std::optional<bool> pdf_generate_tagged_pdf;
  std::optional<bool> pdf_generate_document_outline;
  std::optional<bool> markdown_no_title;
  std::optional<MarkdownFormat> markdown_format;
  std::optional<std::string> markdown_selector;
  std::optional<bool> markdown_embed_content;
  std::optional<std::string> llm_format_prompt;
  std::optional<Json> llm_format_expects;
  std::optional<std::string> llm_format_model;
  std::optional<bool> llm_no_screenshot_labels;
  std::optional<std::string> navigate;
  std::optional<std::string> navigator_type;
  std::optional<std::string> navigator_goal;
  std::optional<uint32_t> navigator_max_steps;
  std::optional<TextList> navigator_allow_url;
  std::optional<TextMap> navigator_credential;
  std::optional<TextMap> navigator_file;
  std::optional<uint32_t> navigator_step_timeout;
  std::optional<uint32_t> navigator_video_width;
  std::optional<uint32_t> navigator_video_height;
  std::optional<bool> har_captures_navigation;
  std::optional<bool> har_capture_bodies;
  std::optional<uint64_t> archive_body_size_limit;
  std::optional<bool> warc_captures_navigation;
  std::optional<SitemapFormat> crawl_url_is_sitemap;
  std::optional<uint32_t> crawl_sitemap_max_depth;
  std::optional<TextList> crawl_allow_url;
  std::optional<TextList> crawl_deny_url;
  std::optional<uint32_t> crawl_delay_cap;
  std::optional<double> crawl_page_timeout;
  std::optional<bool> crawl_links;
  std::optional<bool> crawl_media_sources;
  std::optional<uint32_t> crawl_link_depth;
  std::optional<TextList> crawl_link_selector;
  std::optional<uint32_t> crawl_max_links;
  std::optional<uint64_t> archive_spill_max_bytes;
  std::optional<bool> trace_no_gzip;
  std::optional<bool> trace_no_screenshots;
  std::optional<bool> trace_captures_navigation;
  std::optional<bool> pprof_no_gzip;
  std::optional<bool> pprof_captures_navigation;
  std::optional<uint32_t> pprof_cpu_interval_us;
  std::optional<uint32_t> pprof_memory_interval_bytes;
  std::optional<bool> with_har;
  std::optional<bool> with_warc;
  std::optional<bool> with_archive_cdx;
  std::optional<bool> with_pprof_cpu;
  std::optional<bool> with_pprof_memory;
  std::optional<bool> with_trace;
  std::optional<AxtreeSidecarFormat> with_axtree;
  std::optional<bool> with_navigator_video;
  std::optional<bool> with_network_log;
  std::optional<OutputType> output_type;
  std::optional<double> timeout;
  std::optional<bool> no_timeout;
  std::optional<LoadWaitBoundary> wait_for;
  std::optional<bool> fail;
  std::optional<std::string> user_agent;
  std::optional<std::string> accept_language;
  std::optional<std::string> platform;
  std::optional<std::string> emulate_media;
  std::optional<bool> emulate_dark_mode;
  std::optional<bool> emulate_mobile;
  std::optional<uint32_t> emulate_touch_points;
  std::optional<std::string> emulate_geolocation;
  std::optional<std::string> emulate_timezone;
  std::optional<VisionDeficiency> emulate_vision_deficiency;
  std::optional<bool> emulate_disable_bluetooth;
  std::optional<bool> emulate_disable_usb;
  std::optional<bool> emulate_disable_serial;
  std::optional<uint32_t> emulate_memory;
  std::optional<uint32_t> emulate_hardware_concurrency;
  std::optional<std::string> emulate_gpu_vendor;
  std::optional<std::string> emulate_gpu_renderer;
  std::optional<bool> skip_robots_txt;
  std::optional<bool> remove_modals;
  std::optional<bool> full_page;
  std::optional<bool> diagnostics;
  std::optional<std::string> device;
};

}  // namespace quovix
