/*
 * Checks a caller's options and returns the first refusal it meets, so the order of the checks
 * decides which error a user sees. The helpers in the unnamed namespace test one concern each, and
 * the exported functions chain them. Options are only read: selectors, globs, schemas and
 * connection strings are parsed for the verdict and the results dropped. Two predicates at the end
 * judge time zone names and whether a trace is compressed.
 */
#include "request/option_checks.h"

#include <unicode/timezone.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "base/json.h"
#include "base/number.h"
#include "base/text.h"
#include "json_schema/validator.h"
#include "request/connection_string.h"
#include "web/cookie.h"
#include "web/css_selector.h"
#include "web/url_allowlist.h"

namespace quovix {
namespace {

using enum ArgumentError::Kind;

bool is_blank(const std::optional<std::string>& text) { return text && trim(*text).empty(); }

// An absent selector passes. The blank case is caught before the parser so that it gets a message
// of its own.
Checked<> validate_css_selector(std::string_view flag, const std::optional<std::string>& selector) {
  if (!selector) return {};
  if (is_blank(selector))
    return refuse(InvalidCssSelector, fmt::format("{}: selector cannot be empty", flag));
  if (auto valid = check_css_selector(*selector); !valid)
    return refuse(InvalidCssSelector, fmt::format("{} '{}': {}", flag, *selector, valid.error()));
  return {};
}

struct Given {
  std::string_view id;
  bool given;
};

/// Refuses with `error`, listing those of `options` that were given.
Checked<> refuse_given(ArgumentError::Kind error, Dialect dialect,
                       std::initializer_list<Given> options) {
  std::vector<std::string> names;
  for (const auto& [id, given] : options) {
    if (!given) continue;
    // The API spelling is the id itself; on the command line "pdf_width" is reported as
    // "--pdf-width".
    names.push_back(dialect == Dialect::Api ? std::string(id) : "--" + replace_all(id, "_", "-"));
  }
  if (names.empty()) return {};
  return refuse(error, fmt::to_string(fmt::join(names, ", ")));
}

// An absent output type counts as not being an archive, so crawl options are refused then too.
Checked<> check_archive_options(const RenderOptions& options, Dialect dialect) {
  const bool archive = options.output_type && is_web_archive(*options.output_type);
  const bool scopes_a_walk = options.crawl_url_is_sitemap || options.crawl_sitemap_max_depth ||
                             !options.crawl_allow_url.empty() || !options.crawl_deny_url.empty() ||
                             options.crawl_delay_cap || options.crawl_max_links ||
                             options.crawl_media_sources;
  const bool follows_links =
      options.crawl_links || options.crawl_link_depth || !options.crawl_link_selector.empty();
  if (!archive && scopes_a_walk) return refuse(SitemapForNonWarcOutput);
  if (!archive && follows_links) return refuse(CrawlLinksForNonWarcOutput);
  // An index goes with a WARC, either a sidecar or the main output. An absent type compares
  // unequal to Warc, and a WACZ output alone does not satisfy the rule.
  if (options.archive_cdx && !options.warc && options.output_type != OutputType::Warc)
    return refuse(ArchiveCdxWithoutWarc,
                  dialect == Dialect::Api ? "with_archive_cdx" : "--archive-cdx");
  return {};
}

// The duration test comes first, so the later clash between full page and duration can arise only
// for APNG, AVIF and GIF. A GIF with full page and no duration passes.
Checked<> check_picture_options(const RenderOptions& options, OutputType type) {
  if (options.image_duration && !can_animate(type)) return refuse(ImageTypeDoesNotSupportDuration);
  if (options.image_framerate && !can_animate(type))
    return refuse(ImageTypeDoesNotSupportFramerate);
  if (options.bmp_pixel_format && type != OutputType::BMP)
    return refuse(PixelFormatForNonBmpOutput);
  if (options.full_page && !is_image(type))
    return refuse(FullPageNotSupportedForOutputType, extension(type));
  if (options.full_page && options.image_duration)
    return refuse(FullPageNotSupportedForAnimatedImage);
  // A video or a web archive may also be given the image selector, but the video selector below is
  // for videos alone.
  if (options.image_selector && !is_image(type) && !is_video(type) && !is_web_archive(type))
    return refuse(ImageSelectorForNonImageOutput);
  if (options.video_selector && !is_video(type)) return refuse(VideoSelectorForNonVideoOutput);
  return {};
}

/// An option that merely repeats its default counts as not given.
Checked<> check_format_options(const RenderOptions& options, OutputType type, Dialect dialect) {
  // Supplies the values that mean "not given" for members that are not optional: a video duration
  // of 5 with a PNG passes, while 6 is refused.
  const RenderOptions defaults;
  // Each group is checked unless the type owns it, so a PDF skips this one and still faces the
  // Markdown and video groups.
  if (type != OutputType::PDF) {
    QUOVIX_TRY(
        refuse_given(PdfOptionForNonPdfOutput, dialect,
                     {{"pdf_landscape", options.pdf_landscape},
                      {"pdf_width", options.pdf_width.has_value()},
                      {"pdf_height", options.pdf_height.has_value()},
                      {"pdf_scale", options.pdf_scale.has_value()},
                      {"pdf_prefer_css_page_size", options.pdf_prefer_css_page_size},
                      {"pdf_generate_tagged_pdf", options.pdf_generate_tagged_pdf},
                      {"pdf_generate_document_outline", options.pdf_generate_document_outline}}));
  }
  if (type != OutputType::Markdown) {
    QUOVIX_TRY(
        refuse_given(MarkdownOptionForNonMarkdownOutput, dialect,
                     {{"markdown_selector", options.markdown_selector.has_value()},
                      {"markdown_no_title", options.markdown_no_title},
                      {"markdown_format", options.markdown_format != defaults.markdown_format},
                      {"markdown_embed_content", options.markdown_embed_content}}));
  }
  if (is_video(type)) return {};
  return refuse_given(VideoOptionForNonVideoOutput, dialect,
                      {{"video_width", options.video_width.has_value()},
                       {"video_height", options.video_height.has_value()},
                       {"video_duration", options.video_duration != defaults.video_duration},
                       {"video_framerate", options.video_framerate != defaults.video_framerate}});
}

Checked<> check_json_schema(std::string_view text) {
  const auto schema = parse_json(text);
  if (!schema) return refuse(InvalidLlmJsonSchema, "Invalid JSON: " + schema.error());
  if (auto validator = json_schema::Validator::compile(*schema); !validator)
    return refuse(InvalidLlmJsonSchema, validator.error());
  return {};
}

}  // namespace

Checked<> check_link_selectors(const RenderOptions& options) {
  // Each entry is present by nature, so a blank one is refused rather than skipped.
  for (const auto& selector : options.crawl_link_selector)
    QUOVIX_TRY(validate_css_selector("--crawl-link-selector", selector));
  return {};
}

Checked<> check_crawl_scope(const RenderOptions& options) {
  if (auto filter = UrlFollowFilter::from_globs(options.crawl_allow_url, options.crawl_deny_url);
      !filter)
    return refuse(InvalidWarcUrlGlob, filter.error());
  // NaN would slip past the comparison with 0, hence the test for a finite value. Zero passes.
  if (const auto seconds = options.crawl_page_timeout;
      seconds && (!std::isfinite(*seconds) || *seconds < 0))
    return refuse(InvalidSeconds, "--crawl-page-timeout", format_number(*seconds));
  return {};
}

Checked<> check_headers_and_cookies(const RenderOptions& options) {
  // Only the presence of a colon is tested, so "Accept:" with nothing after it passes.
  for (const auto& header : options.headers)
    if (!header.contains(':')) return refuse(InvalidHeaderString);
  for (const auto& cookie : options.cookies)
    if (!parse_cookie(cookie)) return refuse(NotAValidCookieString);
  return {};
}

Checked<> check_output_options(const RenderOptions& options, Dialect dialect) {
  if (is_blank(options.image_selector) || is_blank(options.video_selector))
    return refuse(EmptyCaptureSelector);
  if (options.full_page && (options.image_selector || options.video_selector))
    return refuse(CaptureSelectorWithFullPage);
  QUOVIX_TRY(check_archive_options(options, dialect));
  if (options.output_type) {
    QUOVIX_TRY(check_picture_options(options, *options.output_type));
    QUOVIX_TRY(check_format_options(options, *options.output_type, dialect));
  }
  // Syntax comes last: a video selector given for a PDF is refused because of the type before its
  // syntax is looked at.
  QUOVIX_TRY(validate_css_selector("--image-selector", options.image_selector));
  QUOVIX_TRY(validate_css_selector("--video-selector", options.video_selector));
  return validate_css_selector("--markdown-selector", options.markdown_selector);
}

Checked<> check_model_options(const RenderOptions& options) {
  if (is_blank(options.llm_format_prompt)) return refuse(EmptyLlmFormatPrompt);
  if (is_blank(options.llm_format_expects)) return refuse(EmptyLlmFormatExpects);
  // The expectation must be a JSON schema only for LlmJson; for another type or none, text that is
  // not blank is enough.
  if (options.llm_format_expects && options.output_type == OutputType::LlmJson)
    QUOVIX_TRY(check_json_schema(*options.llm_format_expects));
  if (const auto& model = options.llm_format_model;
      model && !ConnectionString::parse(*model, ConnectionRole::Formatter)) {
    return refuse(
        InvalidLlmFormatModel, mask_connection_string(*model),
        "stub, openai, anthropic, ollama, deepseek, google, mistral, huggingface, groq, stdio");
  }
  if (is_blank(options.navigate)) return refuse(EmptyNavigatorGoal);
  if (options.navigator_type) {
    const auto navigator =
        ConnectionString::parse(*options.navigator_type, ConnectionRole::Navigator);
    if (!navigator) return refuse(InvalidNavigatorConnectionString, navigator.error());
  }
  if (is_blank(options.navigator_goal)) return refuse(EmptyNavigatorSuccessCondition);
  return {};
}

// ICU also accepts custom names such as "GMT+05:30" without an error, so success alone is not
// enough and the database flag must be set too. A name with a null character in it is refused
// whatever the lookup says.
bool is_known_timezone(std::string_view name) {
  icu::UnicodeString canonical;
  UBool in_database = false;
  UErrorCode status = U_ZERO_ERROR;
  icu::TimeZone::getCanonicalID(icu::UnicodeString::fromUTF8(name), canonical, in_database, status);
  return U_SUCCESS(status) && in_database && !name.contains('\0');
}

// The switch wins over the name. Without it, "Run.Trace.JSON" is plain, while an absent path gives
// compression.
bool resolve_trace_gzip(const std::optional<fs::path>& path, bool no_gzip) {
  return !no_gzip && !(path && ascii_lower(path->string()).ends_with(".trace.json"));
}

}  // namespace quovix
