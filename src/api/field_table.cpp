#include "api/field.h"

namespace quovix {
namespace {

using Params = HttpRequestParams;

constexpr Field kFields[] = {
    {"url", &Params::url, "The URL to render. Must be http://, https://, or data: URL.",
     R"("https://example.com")"},
    {"browser_width", &Params::browser_width, "Width of the browser viewport in pixels.", "1920"},
    {"browser_height", &Params::browser_height,
     "Height of the browser viewport in pixels (logical pixels).", "1080"},
    {"device_scale_factor", &Params::device_scale_factor,
     "Device scale factor for rendering. Output dimensions will be ceil(browser_width × scale) × "
     "ceil(browser_height × scale).\n"
     "Must be greater than 0 and at most 5. Default is 1.0.",
     "1.0"},
    {"header", &Params::header,
     "HTTP headers to send with the request. Each value should be \"Name: Value\".",
     R"(["Authorization: Bearer mqvr4417"])"},
    {"cookie", &Params::cookie,
     "Cookies to set in the browser. Each value should be a valid cookie string (e.g., "
     "\"name=value; Domain=example.com\").",
     R"(["session=zyp907; Path=/", "user=alex; Domain=example.com"])"},
    {"javascript", &Params::javascript, "JavaScript code to inject into the page after load."},
    {"image_width", &Params::image_width,
     "Width of the output image in pixels (for image output types)."},
    {"image_height", &Params::image_height,
     "Height of the output image in pixels (for image output types)."},
    {"image_selector", &Params::image_selector,
     "CSS selector to crop the image output to. The screenshot is\n"
     "limited to the element's bounding rect at render-begin, and the\n"
     "rect's size becomes the default output dimensions (still\n"
     "overridable by `image_width`/`image_height`). Mutually exclusive\n"
     "with `full_page`. Only meaningful when the output type is an\n"
     "image or animated image."},
    {"image_duration", &Params::image_duration,
     "Duration in seconds for animated image types (GIF, AVIF, WEBP, APNG)."},
    {"image_framerate", &Params::image_framerate, "Framerate for animated image types."},
    {"bmp_pixel_format", &Params::bmp_pixel_format,
     "Pixel format for BMP output: bgr24 (default), rgb565le, or gray8."},
    {"video_width", &Params::video_width, "Width of the output video in pixels."},
    {"video_height", &Params::video_height, "Height of the output video in pixels."},
    {"video_selector", &Params::video_selector,
     "CSS selector to crop the video output to. Every encoded frame is\n"
     "cropped to the element's bounding rect at render-begin (the rect\n"
     "is frozen — it does not follow the element if it moves).\n"
     "Mutually exclusive with `full_page`. Only meaningful when the\n"
     "output type is video."},
    {"video_framerate", &Params::video_framerate, "Framerate for video output."},
    {"video_duration", &Params::video_duration, "Duration in seconds for video output."},
    {"pdf_landscape", &Params::pdf_landscape, "Whether to render PDF in landscape orientation."},
    {"pdf_width", &Params::pdf_width, "PDF page width in inches."},
    {"pdf_height", &Params::pdf_height, "PDF page height in inches."},
    {"pdf_scale", &Params::pdf_scale, "PDF scale factor."},
    {"pdf_prefer_css_page_size", &Params::pdf_prefer_css_page_size,
     "Whether to prefer CSS page size for PDF."},
    {"pdf_generate_tagged_pdf", &Params::pdf_generate_tagged_pdf,
     "Whether to generate a tagged PDF."},
    {"pdf_generate_document_outline", &Params::pdf_generate_document_outline,
     "Whether to generate a document outline in the PDF."},
    {"markdown_no_title", &Params::markdown_no_title, "Omit the page title from markdown output."},
    {"markdown_format", &Params::markdown_format,
     "Markdown format to use. \"common\" (default) for CommonMark, \"gfm\" for GitHub Flavored "
     "Markdown."},
    {"markdown_selector", &Params::markdown_selector,
     "CSS selector for markdown conversion. If provided, only matching elements are converted.\n"
     "If not provided, document.body is used. Empty strings are rejected."},
    {"markdown_embed_content", &Params::markdown_embed_content,
     "Embed images in markdown output as data URIs so the document is self-contained."},
    {"llm_format_prompt", &Params::llm_format_prompt,
     "User instructions for LLM-based output types (llm_text, llm_json).\n"
     "This prompt is sent to the LLM along with the page screenshot and accessibility tree."},
    {"llm_format_expects", &Params::llm_format_expects,
     "Validation expectations for LLM output. For llm_text, a comma-delimited list of strings\n"
     "that must appear in the output. For llm_json, a JSON Schema object."},
    {"llm_format_model", &Params::llm_format_model,
     "LLM formatter connection string for `llm_text`/`llm_json` output. Overrides the\n"
     "server's startup formatter for this request; if omitted, the server's configured\n"
     "formatter is used. May carry an API key in its userinfo. The `stdio` protocol is\n"
     "rejected over HTTP.\n"
     "\n"
     "Format: `<protocol>://[api_key@][host][/base-path]?model=NAME[&options]`",
     R"("anthropic://sk-ant-xxxx@?model=claude-3-5-sonnet-20241022")"},
    {"llm_no_screenshot_labels", &Params::llm_no_screenshot_labels,
     "Skip tagging elements in screenshots sent to vision LLMs with their\n"
     "accessibility refs. Tags are drawn by default.",
     "false"},
    {"navigate", &Params::navigate,
     "Goal for navigator-driven navigation. When set, a navigator will interact with the\n"
     "browser to achieve this goal before rendering.",
     R"("Navigate to the login page and sign in")"},
    {"navigator_type", &Params::navigator_type,
     "Navigator connection string for LLM-driven navigation. If not specified, uses the\n"
     "server's configured navigator (from --navigator-type at startup).\n"
     "\n"
     "Local navigators cannot be specified per-request due to expensive model initialization.\n"
     "Use this to specify remote navigators (OpenAI, Anthropic, etc.) or Apple navigator.\n"
     "\n"
     "Format: `<protocol>://[api_key@][host][/base-path]?model=NAME[&options]`\n"
     "\n"
     "Examples:\n"
     "- `openai://sk-xxxx@?model=gpt-4o` - OpenAI with API key\n"
     "- `anthropic://sk-ant-xxxx@?model=claude-3-5-sonnet-20241022` - Anthropic\n"
     "- `anthropic` - bare provider name, default model and key from the env var",
     R"("openai://sk-xxxx@?model=gpt-4o")"},
    {"navigator_goal", &Params::navigator_goal,
     "Goal condition for navigation - determines when navigation is complete. Formats:\n"
     "- \"url:<pattern>\" - URL matches pattern (supports * wildcards)\n"
     "- \"css:<selector>\" - CSS selector exists in page\n"
     "- Any other string - LLM evaluates as yes/no question (requires LLM-capable navigator)",
     R"("url:*/dashboard*")"},
    {"navigator_max_steps", &Params::navigator_max_steps,
     "Maximum navigation steps before giving up. Default is 10.", "10"},
    {"navigator_allow_url", &Params::navigator_allow_url,
     "Additional URL globs the navigator may visit, beyond the start URL's own\n"
     "origin (scheme+host+port), which is always allowed. Additive. Use `[\"*\"]`\n"
     "to allow any URL. URLs the allowlist rejects are filtered from the\n"
     "accessibility tree and blocked at navigation. Origin-less starts (`data:`,\n"
     "`file:`) with no globs given leave navigation unrestricted.",
     R"(["https://*.example.com/*"])"},
    {"navigator_credential", &Params::navigator_credential,
     "Credentials the navigator may use, as a name→value map. The navigator\n"
     "references a credential by name (e.g. a form field labelled \"username\"\n"
     "resolves the `username` entry) without the value entering the model's\n"
     "context. Accepted on the JSON body and MCP only, not GET query strings.",
     R"({"password": "secret", "username": "testuser"})"},
    {"navigator_file", &Params::navigator_file,
     "Files the navigator may attach to file inputs, as a name→data-URL map.\n"
     "Values must be base64 data URLs; the navigator references a file by\n"
     "name without its content entering the model's context. Accepted on the\n"
     "JSON body and MCP only, not GET query strings.",
     R"({"resume": "data:application/pdf;base64,JVBERi0..."})"},
    {"navigator_step_timeout", &Params::navigator_step_timeout,
     "Per-step time budget for the navigator, in seconds. Default is 30.", "30"},
    {"navigator_video_width", &Params::navigator_video_width,
     "Width in pixels of the navigator session video (with_navigator_video).\n"
     "Defaults to the render width."},
    {"navigator_video_height", &Params::navigator_video_height,
     "Height in pixels of the navigator session video (with_navigator_video).\n"
     "Defaults to the render height."},
    {"har_captures_navigation", &Params::har_captures_navigation,
     "Include full navigation session in HAR output when using LLM navigation.\n"
     "By default (false), HAR only captures network activity from the final page\n"
     "after navigation succeeds. When true, captures all network activity from\n"
     "the entire navigation session including intermediate pages.",
     "false"},
    {"har_capture_bodies", &Params::har_capture_bodies,
     "Capture full response bodies in HAR output. When unset (None), bodies are\n"
     "captured automatically when HAR is the primary output and skipped when HAR\n"
     "is auxiliary. The MCP `render` tool defaults this to `false` to keep\n"
     "responses small enough to fit in a single JSON-RPC frame; HTTP REST callers\n"
     "keep the legacy default unless they pass an explicit value.",
     "false"},
    {"archive_body_size_limit", &Params::archive_body_size_limit,
     "Cap on the response-body bytes captured per entry in HAR output. When\n"
     "unset, bodies are captured without a size cap.",
     "", /*word_sized=*/true},
    {"warc_captures_navigation", &Params::warc_captures_navigation,
     "Include full navigation session in WARC output when using LLM navigation.\n"
     "By default (false), WARC only captures network activity from the final page\n"
     "after navigation succeeds. When true, captures all network activity from\n"
     "the entire navigation session including intermediate pages.",
     "false"},
    {"crawl_url_is_sitemap", &Params::crawl_url_is_sitemap,
     "Treat the target as a manifest of URLs to capture into one WARC. `auto`\n"
     "infers the format from the extension then Content-Type; `xml`/`text` force\n"
     "it. Plain-text URL lists require an explicit value. Requires `output_type=warc`."},
    {"crawl_sitemap_max_depth", &Params::crawl_sitemap_max_depth,
     "Levels of `<sitemapindex>` to follow when capturing a sitemap. Defaults to 1.", "1"},
    {"crawl_allow_url", &Params::crawl_allow_url,
     "Allow globs that re-permit a sitemap URL blocked by `crawl_deny_url`. Allow\n"
     "wins over deny; a lone allow is a no-op. Repeatable."},
    {"crawl_deny_url", &Params::crawl_deny_url,
     "Deny globs that skip matching sitemap URLs. Repeatable."},
    {"crawl_delay_cap", &Params::crawl_delay_cap,
     "Ceiling in seconds for a robots.txt Crawl-delay during a sitemap walk; `0` =\n"
     "uncapped. Defaults to 30.",
     "30"},
    {"crawl_page_timeout", &Params::crawl_page_timeout,
     "Per-page capture budget in seconds for warc output. Each URL gets its own\n"
     "budget; a page that exceeds it keeps its captured network records. Defaults\n"
     "to the static page timeout."},
    {"crawl_links", &Params::crawl_links,
     "Crawl links discovered on each captured page into the WARC, bounded by\n"
     "`crawl_link_depth`. Discovered links follow the same scope/robots/adblock\n"
     "rules; same-registrable-domain only by default.",
     "false"},
    {"crawl_media_sources", &Params::crawl_media_sources,
     "Fetch `<audio>`/`<video>` source URLs on each walked page so deferred media is archived.",
     "false"},
    {"crawl_link_depth", &Params::crawl_link_depth,
     "Hops to follow from the seed when crawling. Defaults to 1.", "1"},
    {"crawl_link_selector", &Params::crawl_link_selector,
     "Additional CSS selectors for crawlable links, beyond `a[href]`. Repeatable."},
    {"crawl_max_links", &Params::crawl_max_links,
     "Cap on total pages fetched during a crawl or sitemap walk, counting the seed.\n"
     "On reaching it the walk stops and completes successfully.",
     "100"},
    {"archive_spill_max_bytes", &Params::archive_spill_max_bytes,
     "Cap on total bytes that this render spills to disk. Past it, bodies are kept\n"
     "truncated, and a crawl or sitemap walk stops and completes successfully. The\n"
     "server's own setting, else a quarter of its temporary disk and at most 1 GiB,\n"
     "is the default and the most a request may ask for.",
     "1073741824"},
    {"trace_no_gzip", &Params::trace_no_gzip,
     "Skip gzip compression for `trace` output. The trace is gzip'd by default.", "false"},
    {"trace_no_screenshots", &Params::trace_no_screenshots,
     "Omit the screenshot filmstrip from `trace` output.", "false"},
    {"trace_captures_navigation", &Params::trace_captures_navigation,
     "When using a navigator, capture the full navigation session in the trace. When false\n"
     "(default), the trace is trimmed to the final destination page.",
     "false"},
    {"pprof_no_gzip", &Params::pprof_no_gzip,
     "Skip gzip compression for `pprof_cpu` / `pprof_memory` output. Gzip'd by default.", "false"},
    {"pprof_captures_navigation", &Params::pprof_captures_navigation,
     "When using a navigator, capture every page in the pprof. When false (default), the profile\n"
     "covers only the final destination page.",
     "false"},
    {"pprof_cpu_interval_us", &Params::pprof_cpu_interval_us,
     "CPU sampling interval in microseconds for `pprof_cpu`.", "1000"},
    {"pprof_memory_interval_bytes", &Params::pprof_memory_interval_bytes,
     "Memory sampling interval in bytes for `pprof_memory`.", "32768"},
    {"with_har", &Params::with_har,
     "Also produce a HAR network capture as an additional asset, linked from\n"
     "the response via a `Link: <…>; rel=\"related\"` header and fetchable from\n"
     "`GET /assets`. Requires the server to have additional assets enabled.",
     "false"},
    {"with_warc", &Params::with_warc,
     "Also produce a WARC web archive as an additional asset (see `with_har`).", "false"},
    {"with_archive_cdx", &Params::with_archive_cdx,
     "Also produce a CDXJ index of the WARC as an additional asset (see\n"
     "`with_har`). Requires a WARC: `output_type=warc` or `with_warc=true`.",
     "false"},
    {"with_pprof_cpu", &Params::with_pprof_cpu,
     "Also produce a CPU profile (pprof) as an additional asset (see `with_har`).", "false"},
    {"with_pprof_memory", &Params::with_pprof_memory,
     "Also produce a memory profile (pprof) as an additional asset (see `with_har`).", "false"},
    {"with_trace", &Params::with_trace,
     "Also produce a performance trace as an additional asset (see `with_har`).", "false"},
    {"with_axtree", &Params::with_axtree,
     "Also produce an accessibility tree as an additional asset (see `with_har`).\n"
     "Carries its form: `true`/`json` for the JSON tree (default), `text` for the\n"
     "indented snapshot, `false` to omit."},
    {"with_navigator_video", &Params::with_navigator_video,
     "Also record a navigator video as an additional asset (see `with_har`).\n"
     "Requires `navigate`.",
     "false"},
    {"with_network_log", &Params::with_network_log,
     "Also produce a raw network-event log as an additional asset (see `with_har`).", "false"},
    {"output_type", &Params::output_type,
     "Output format, given as one of the exact string values below — pick by\n"
     "user intent:\n"
     "- Visual: `png`, `jpg`, `webp`, `gif`, `avif`, `jxl`, `tiff`, `apng`\n"
     "- Document: `pdf`, `mhtml`, `html` (rendered DOM)\n"
     "- Text/data: `markdown`, `llm_text`, `llm_json` (structured extraction\n"
     "  with `llm_format_expects`)\n"
     "- Diagnostics: `har` (network capture), `axtree` (accessibility tree)\n"
     "- Archive: `warc`, `wacz` (WARC + index + pages bundled for replay tools)\n"
     "- Video: `webm`, `mkv`, `mp4`\n"
     "\n"
     "Defaults to `png`. To use the default, omit this field entirely — do\n"
     "not send `null`. To choose a format, set it to one of the exact strings\n"
     "above (e.g. `\"markdown\"`, `\"pdf\"`)."},
    {"timeout", &Params::timeout, "Request timeout in seconds. 0 means no timeout.", "5.0"},
    {"no_timeout", &Params::no_timeout, "Do not apply a timeout."},
    {"wait_for", &Params::wait_for, "When to consider the page loaded."},
    {"fail", &Params::fail, "Whether to fail on non-2xx HTTP status codes (default: true)."},
    {"user_agent", &Params::user_agent, "User agent string for the browser.",
     R"("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36")"},
    {"accept_language", &Params::accept_language,
     "Accept-Language header value for the browser (e.g., \"en-US,en;q=0.9\").",
     R"("en-US,en;q=0.9")"},
    {"platform", &Params::platform,
     "Platform to emulate (e.g., \"Win32\", \"MacIntel\", \"Linux x86_64\").", R"("Win32")"},
    {"emulate_media", &Params::emulate_media,
     "CSS media type to emulate (e.g., \"screen\", \"print\").", R"("print")"},
    {"emulate_dark_mode", &Params::emulate_dark_mode,
     "Emulate a dark color scheme (prefers-color-scheme: dark). Default is light.", "true"},
    {"emulate_mobile", &Params::emulate_mobile,
     "Emulate a mobile device. This sets the mobile flag in DevTools,\n"
     "affecting navigator.userAgentData.mobile, touch events, and other mobile behaviors.",
     "false"},
    {"emulate_touch_points", &Params::emulate_touch_points,
     "Max touch points to emulate (1–16). Sets navigator.maxTouchPoints and\n"
     "enables touch events. Values outside the range are rejected.",
     "5"},
    {"emulate_geolocation", &Params::emulate_geolocation,
     "Override the browser's geolocation with a geo URI (RFC 5870).\n"
     "Format: \"geo:latitude,longitude[,altitude][;u=uncertainty]\"\n"
     "Example: \"geo:37.7749,-122.4194;u=10\" (San Francisco with 10m uncertainty)",
     R"("geo:37.7749,-122.4194;u=10")"},
    {"emulate_timezone", &Params::emulate_timezone,
     "IANA timezone to emulate (e.g. \"Asia/Tokyo\"). Must exist in the system tz database.",
     R"("Asia/Tokyo")"},
    {"emulate_vision_deficiency", &Params::emulate_vision_deficiency,
     "Emulate a vision deficiency for accessibility testing, given as one of\n"
     "the exact string values: `blurredVision`, `reducedContrast`,\n"
     "`achromatopsia`, `deuteranopia`, `protanopia`, `tritanopia`.\n"
     "\n"
     "Omit this field for normal vision — do not send `null`. Only set it when\n"
     "you specifically want to simulate a deficiency."},
    {"emulate_disable_bluetooth", &Params::emulate_disable_bluetooth,
     "Disable Web Bluetooth API (navigator.bluetooth → undefined).", "false"},
    {"emulate_disable_usb", &Params::emulate_disable_usb,
     "Disable WebUSB API (navigator.usb → undefined).", "false"},
    {"emulate_disable_serial", &Params::emulate_disable_serial,
     "Disable Web Serial API (navigator.serial → undefined).", "false"},
    {"emulate_memory", &Params::emulate_memory,
     "Override navigator.deviceMemory (0 to set undefined).", "8"},
    {"emulate_hardware_concurrency", &Params::emulate_hardware_concurrency,
     "Override navigator.hardwareConcurrency.", "8"},
    {"emulate_gpu_vendor", &Params::emulate_gpu_vendor, "Override WebGL unmasked vendor string."},
    {"emulate_gpu_renderer", &Params::emulate_gpu_renderer,
     "Override WebGL unmasked renderer string."},
    {"skip_robots_txt", &Params::skip_robots_txt, "Skip robots.txt checking."},
    {"remove_modals", &Params::remove_modals,
     "Remove modal overlays, popups, and paywalls from the page."},
    {"full_page", &Params::full_page,
     "Capture the full scrollable page instead of just the visible viewport.\n"
     "This will load the page twice: once to discover the scroll height, then again\n"
     "at the full height. Cannot be used with PDF output.",
     "false"},
    {"diagnostics", &Params::diagnostics,
     "Return diagnostic information about the server environment instead of rendering.\n"
     "Useful for debugging and support purposes.",
     "false"},
    {"device", &Params::device,
     "Device preset for browser emulation. Sets viewport size, device scale factor,\n"
     "user agent, platform, and mobile emulation based on the selected device.\n"
     "Individual settings can override device defaults.",
     R"("iPhone12")"},
};

}  // namespace

std::span<const Field> all_fields() { return kFields; }

}  // namespace quovix
