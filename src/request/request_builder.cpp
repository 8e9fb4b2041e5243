/*
 * Fills a request from the options, group by group, and then checks the values it ended up with.
 * The setters apply defaults and settle options that depend on each other; most range checks read
 * the filled request, so defaults are checked like given values. `set_models` reads the output
 * type that `set_output` stores, so it has to run later. The first failed check ends the build
 * with its error instead of a request.
 */
#include "request/request_builder.h"

#include <cmath>
#include <memory>

#include "base/json.h"
#include "base/number.h"
#include "base/text.h"
#include "request/option_checks.h"
#include "web/url_helpers.h"

namespace quovix {
namespace {

using enum ArgumentError::Kind;

// The accept-language option wins over a header of that name in any case. Skipping the header
// keeps a second spelling, such as `accept-language`, out of the map. When another header is
// repeated under the same key, the last value stands.
TextMap header_map(const RenderOptions& options) {
  TextMap headers;
  for (const std::string_view header : options.headers) {
    // Only the first colon separates, so `X-Time: 10:30` gives the name `X-Time` and the value
    // `10:30`.
    const auto colon = header.find(':');
    const auto name = trim(header.substr(0, colon));
    if (options.accept_language && equals_ignore_case(name, "Accept-Language")) continue;
    headers[std::string(name)] = trim(header.substr(colon + 1));
  }
  if (options.accept_language) headers["Accept-Language"] = *options.accept_language;
  return headers;
}

void set_loading(RenderRequest& request, const RenderOptions& options) {
  request.additional_headers = header_map(options);
  request.cookies = options.cookies;
  request.javascript_to_inject = options.javascript;
  // Without the option, the value the request was constructed with stays, so that default is not
  // repeated here.
  request.load_wait_boundary = options.wait_for.value_or(request.load_wait_boundary);
  request.fail_on_http_error = !options.no_fail;
  request.skip_robots_txt = options.skip_robots_txt;
  request.remove_modals = options.remove_modals;
}

void set_emulation(RenderRequest& request, const RenderOptions& options) {
  const auto& fallback = default_device();
  request.browser_width = options.browser_width.value_or(fallback.width);
  request.browser_height = options.browser_height.value_or(fallback.height);
  request.device_scale_factor = options.device_scale_factor.value_or(fallback.device_scale_factor);
  request.user_agent = options.user_agent.value_or(fallback.user_agent);
  request.emulate_mobile = options.emulate_mobile_device;
  // Copies the whole `PageEmulation` part in one assignment, so its fields need no lines of their
  // own here.
  static_cast<PageEmulation&>(request) = options;
}

// Types that cannot animate take the video options as they are. Those that can take the image
// options, where a missing duration or frame rate falls back on the video one but a missing size
// does not. With an image duration of 3 and no image frame rate, the result is a duration of 3 at
// the video frame rate.
VideoOutputInstructions recording_instructions(const RenderOptions& options, OutputType type) {
  if (!can_animate(type))
    return {options.video_width, options.video_height, options.video_duration,
            options.video_framerate};
  return {options.image_width, options.image_height,
          options.image_duration.value_or(options.video_duration),
          options.image_framerate.value_or(options.video_framerate)};
}

void set_output(RenderRequest& request, const RenderOptions& options) {
  const auto type = options.output_type.value_or(OutputType::PNG);
  request.output_type = type;
  request.capture_region =
      derive_capture_region(type, options.image_selector, options.video_selector);
  request.full_page = options.full_page;
  // Giving an image duration is what asks for animation. For a type that cannot animate, the flag
  // stays false and the duration is not used.
  request.image_should_be_animated = options.image_duration && can_animate(type);
  request.image_output_instructions = {options.image_width, options.image_height,
                                       options.bmp_pixel_format.value_or(BmpPixelFormat::Bgr24)};
  request.video_output_instructions = recording_instructions(options, type);
  request.pdf_output_instructions = {
      .landscape = options.pdf_landscape,
      .width = options.pdf_width,
      .height = options.pdf_height,
      .scale = options.pdf_scale,
      .prefer_css_page_size = options.pdf_prefer_css_page_size,
      // The browser builds the outline from the tags.
      .generate_tagged_pdf =
          options.pdf_generate_tagged_pdf || options.pdf_generate_document_outline,
      .generate_document_outline = options.pdf_generate_document_outline,
  };
  request.markdown_no_title = options.markdown_no_title;
  request.markdown_format = options.markdown_format;
  request.markdown_selector = options.markdown_selector;
  request.markdown_embed_content = options.markdown_embed_content;
}

void set_archives(RenderRequest& request, const RenderOptions& options) {
  request.network_log_path = options.network_log;
  request.har_path = options.har;
  // Only ever switches bodies on; otherwise the request's own default stands.
  if (options.har_capture_bodies) request.har_capture_bodies = true;
  request.har_captures_navigation = options.har_captures_navigation;
  request.warc_path = options.warc;
  request.warc_cdx_path = options.archive_cdx;
  request.warc_no_gzip = options.warc_no_gzip;
  request.warc_captures_navigation = options.warc_captures_navigation;
  request.archive_body_size_limit = options.archive_body_size_limit;
  request.archive_spill_max_bytes = options.archive_spill_max_bytes;
}

void set_crawl(RenderRequest& request, const RenderOptions& options) {
  request.crawl_url_is_sitemap = options.crawl_url_is_sitemap;
  request.crawl_sitemap_max_depth =
      options.crawl_sitemap_max_depth.value_or(request.crawl_sitemap_max_depth);
  request.crawl_allow_url = options.crawl_allow_url;
  request.crawl_deny_url = options.crawl_deny_url;
  request.crawl_delay_cap = options.crawl_delay_cap.value_or(request.crawl_delay_cap);
  if (options.crawl_page_timeout)
    request.crawl_page_timeout = duration_from_seconds(*options.crawl_page_timeout);
  request.crawl_links = options.crawl_links;
  request.crawl_media_sources = options.crawl_media_sources;
  request.crawl_link_depth = options.crawl_link_depth;
  request.crawl_link_selector = options.crawl_link_selector;
  request.crawl_max_links = options.crawl_max_links;
}

void set_diagnostics(RenderRequest& request, const RenderOptions& options) {
  request.trace_path = options.trace;
  // The options are phrased as refusals and the request as permissions, so these flags are
  // inverted: compression and screenshots are on unless turned off.
  request.trace_gzip = !options.trace_no_gzip;
  request.trace_screenshots = !options.trace_no_screenshots;
  request.trace_captures_navigation = options.trace_captures_navigation;
  request.pprof_cpu_path = options.pprof_cpu;
  request.pprof_memory_path = options.pprof_memory;
  request.pprof_gzip = !options.pprof_no_gzip;
  request.pprof_captures_navigation = options.pprof_captures_navigation;
  request.pprof_cpu_interval_us = options.pprof_cpu_interval_us;
  request.pprof_memory_interval_bytes = options.pprof_memory_interval_bytes;
  if (options.axtree) request.axtree_sidecar = AxtreeSidecar::from_path(*options.axtree);
}

// For `LlmJson` the text is a schema and must already be known to parse, as a failure is not
// handled here. For other types it is a comma-separated list of accepted answers: `yes, no,,`
// gives `yes` and `no`, because blank pieces are dropped.
LlmExpectation expectation(std::string_view text, OutputType type) {
  if (type == OutputType::LlmJson)
    return JsonSchema{std::make_shared<const Json>(parse_json(text).value())};
  TextMatches matches;
  for (const auto piece : split(text, ","))
    if (const auto choice = trim(piece); !choice.empty()) matches.choices.emplace_back(choice);
  return matches;
}

void set_models(RenderRequest& request, const RenderOptions& options) {
  if (options.llm_format_expects)
    request.llm_format_expectations = expectation(*options.llm_format_expects, request.output_type);
  request.llm_format_prompt = options.llm_format_prompt;
  request.llm_screenshot_labels = !options.llm_no_screenshot_labels;
  request.navigate = options.navigate;
  request.navigator_type = options.navigator_type;
  // An explicit goal wins. Without one, the navigation instruction itself becomes the goal, of the
  // kind `LlmEvaluation`. With neither, the request's default goal stays.
  if (options.navigator_goal) {
    request.navigator_goal = NavigatorSuccessCondition::parse(*options.navigator_goal);
  } else if (options.navigate) {
    request.navigator_goal = {NavigatorSuccessCondition::Kind::LlmEvaluation, *options.navigate};
  }
  request.navigator_max_steps = options.navigator_max_steps;
  request.navigator_step_timeout = options.navigator_step_timeout;
}

// An absent value passes, so callers need not test for it. A given one must lie between 1 and
// `most`, both included, and the error carries the refused number.
Checked<> check_range(std::optional<uint32_t> value, uint32_t most, ArgumentError::Kind error) {
  if (value && (*value == 0 || *value > most)) return refuse(error, *value);
  return {};
}

Checked<> check_output_size(std::optional<uint32_t> width, std::optional<uint32_t> height) {
  constexpr uint32_t kLongestSide = 15360;
  QUOVIX_TRY(check_range(width, kLongestSide, InvalidOutputDimension));
  return check_range(height, kLongestSide, InvalidOutputDimension);
}

Checked<> check_recording(const VideoOutputInstructions& video) {
  QUOVIX_TRY(check_output_size(video.width, video.height));
  QUOVIX_TRY(check_range(video.framerate, 120, InvalidFramerate));
  // Tests for what is accepted, so a NaN, for which both comparisons are false, ends in the
  // refusal below. 3600 itself still passes.
  if (video.duration > 0 && video.duration <= 3600) return {};
  return refuse(InvalidDuration, format_number(video.duration));
}

Checked<> check_values(const RenderRequest& request) {
  // NaN needs its own test, since both comparisons are false for it and it would otherwise pass. A
  // factor of exactly 5 is accepted.
  if (const auto scale = request.device_scale_factor; std::isnan(scale) || scale <= 0 || scale > 5)
    return refuse(InvalidDeviceScaleFactor, format_number(scale));
  QUOVIX_TRY(check_range(request.browser_width, 7680, InvalidBrowserWidth));
  QUOVIX_TRY(check_range(request.browser_height, 7680, InvalidBrowserHeight));
  const auto& image = request.image_output_instructions;
  QUOVIX_TRY(check_output_size(image.width, image.height));
  // The recording values are filled in for every output type but checked only here, so a video
  // duration out of range does not stop a request that is not video-like.
  if (request.is_video_like()) QUOVIX_TRY(check_recording(request.video_output_instructions));
  QUOVIX_TRY(check_range(request.navigator_max_steps, 1000, InvalidNavigatorMaxSteps));
  QUOVIX_TRY(check_range(request.navigator_step_timeout, 600, InvalidNavigatorStepTimeout));
  QUOVIX_TRY(check_range(request.emulate_touch_points, 16, InvalidEmulatedTouchPoints));
  if (request.emulate_timezone && !is_known_timezone(*request.emulate_timezone))
    return refuse(InvalidTimezone, *request.emulate_timezone);
  return {};
}

// Sizes given without a video path are ignored, not checked. The type is judged from the path
// alone, and a wrong one is reported before a missing navigation instruction.
Checked<> check_navigator_video(const RenderOptions& options) {
  if (!options.navigator_captures_video) return {};
  const auto type = guess_output_type(*options.navigator_captures_video);
  if (!type || !is_video(*type))
    return refuse(NavigatorVideoMustBeVideoFormat, options.navigator_captures_video->string());
  if (!options.navigate) return refuse(NavigatorVideoCaptureRequiresNavigation);
  return check_output_size(options.navigator_video_width, options.navigator_video_height);
}

void set_navigator_video(RenderRequest& request, const RenderOptions& options) {
  if (!options.navigator_captures_video) return;
  const auto scaled = [&](uint32_t side) {
    // Rounds up, so that a fractional scale does not cut off the last partial pixel: a side of 375
    // at a factor of 1.25 is 468.75 and becomes 469.
    return static_cast<uint32_t>(std::ceil(side * request.device_scale_factor));
  };
  request.navigator_video = {
      .path = *options.navigator_captures_video,
      .output_type = *guess_output_type(*options.navigator_captures_video),
      .width = options.navigator_video_width.value_or(scaled(request.browser_width)),
      .height = options.navigator_video_height.value_or(scaled(request.browser_height)),
  };
}

/// A navigator stays on the start page's origin, or in its directory, and on what the user adds.
Checked<> set_navigator_allowlist(RenderRequest& request, const RenderOptions& options) {
  std::vector<std::string> globs;
  const auto add = [&](std::optional<std::string> glob) {
    // Skips an absent pattern, so the results of the lookups below can be passed on untested.
    if (glob) globs.push_back(std::move(*glob));
  };
  const auto origin = origin_pattern(request.url);
  // The directory pattern is used only when the URL yields no origin pattern.
  add(origin ? origin : file_directory_pattern(request.url));
  if (request.local_directory) add(file_directory_pattern(directory_url(*request.local_directory)));
  globs.insert(globs.end(), options.navigator_allow_url.begin(), options.navigator_allow_url.end());
  // With no pattern at all, the request keeps the allowlist it was constructed with.
  if (globs.empty()) return {};

  // This does not depend on whether navigation was asked for, so a malformed glob from the user is
  // refused either way.
  auto allowlist = UrlAllowList::from_globs(std::move(globs));
  if (!allowlist) return refuse(InvalidNavigatorAllowUrl, allowlist.error());
  request.navigator_allowlist = std::move(*allowlist);
  return {};
}

}  // namespace

Checked<RenderRequest> build_render_request(const RenderOptions& options, RenderTarget target) {
  RenderRequest request;
  // The URL and the local directory have to be in place before `set_navigator_allowlist`, which
  // derives its patterns from them.
  request.url = std::move(target.url);
  request.local_directory = std::move(target.local_directory);
  request.page_file = std::move(target.page_file);
  set_loading(request, options);
  set_emulation(request, options);
  set_output(request, options);
  set_archives(request, options);
  set_crawl(request, options);
  set_diagnostics(request, options);
  set_models(request, options);

  QUOVIX_TRY(check_navigator_video(options));
  QUOVIX_TRY(check_values(request));
  // Has to follow both checks. `check_navigator_video` makes sure that the path names a video
  // type, which is dereferenced here without a test. `check_values` bounds the browser size and
  // the scale, so that the product converts to an integer: at most 7680 * 5 = 38400.
  set_navigator_video(request, options);
  QUOVIX_TRY(set_navigator_allowlist(request, options));
  return request;
}

}  // namespace quovix
