/*
 * Holds the table that declares the command line, one row for each option, and hands it out as a
 * read-only span. Each row joins an id to a member of QuovixArgs, a help heading, a value name,
 * the help text and some traits. The rows hold no values themselves: a member pointer says where
 * in a QuovixArgs the value lies, and its type says how to read it. Row order matters for the help
 * pages, where options appear as listed under their heading.
 */
#include "cli/option.h"

namespace quovix {
namespace {

using Args = QuovixArgs;
using enum Heading;

// An empty value name marks a flag that takes no value. Traits left out keep their defaults, and
// those given must follow the order of OptionTraits, as designated initializers require. needs and
// conflicts_with hold ids, so navigator_video_width names "navigator_captures_video" and not its
// flag. The id "urls" is what makes a row positional. The row "headers" shows how names can
// differ: -H and --header on the command line, "header" in a request. An option whose value can
// hold a credential needs a secret trait, because the default, Secret::None, shows the value in
// full.
constexpr Option kOptions[] = {
    {"urls",
     &Args::urls,
     None,
     "URLS",
     "The URL or local file to fetch. Use \"-\" for STDIN",
     {.api_name = "url", .secret = Secret::UserInfo}},
    {"file_name",
     &Args::file_name,
     Core,
     "PATH",
     "Output path. Use \"-\" for STDOUT",
     {.short_flag = 'f'}},
    {"output_type", &Args::output_type, Core, "TYPE", "Output type to use", {.short_flag = 't'}},
    {"input_mimetype", &Args::input_mimetype, Core, "MIME",
     "MIME type of local file and stdin content, e.g. text/html.\n"
     "Overrides the type implied by the file extension.\n"
     "Unknown extensions imply text/html."},
    {"status_file",
     &Args::status_file,
     Core,
     "FILE",
     "Path to write current-operation status lines to (e.g. a file or FIFO a GUI reads, or\n"
     "`/dev/tty`). Undocumented; most users get auto status on a TTY without it. When the\n"
     "path is a terminal the line is overwritten in place; otherwise it is newline-delimited.",
     {.hidden = true}},
    {"wait_for", &Args::wait_for, Core, "WAIT_FOR",
     "When to capture the page. Time-based values are measured from the page's\n"
     "initial render (DOMContentLoaded), not the window load event — so a numeric\n"
     "delay or \"ready\" works even on pages whose load event never fires (e.g. a\n"
     "hanging subresource).\n"
     "Default: load\n"
     "Supports: networkidle0, networkidle2, ready (capture at initial render),\n"
     "load, js:name_of_event, css:selector, or N where N is seconds after the\n"
     "initial render.\n"
     "Note: \"load\" and \"networkidle*\" wait for the window load lifecycle and may\n"
     "time out on pages that never finish loading; use N or \"ready\" for those.\n"
     "Example: \"2.3\" for 2.3 seconds, \"js:custom_event\", \"css:.ready\""},
    {"process_timeout",
     &Args::process_timeout,
     Core,
     "SECONDS",
     "Total timeout in seconds. 0 means no timeout\n"
     "Default: based on output type",
     {.api_name = "timeout"}},
    {"no_timeout", &Args::no_timeout, Core, "", "Disable timeouts"},
    {"no_fail",
     &Args::no_fail,
     Core,
     "",
     "Consider non 2XX responses successful",
     {.api_name = "fail"}},
    {"log_level",
     &Args::log_level,
     Core,
     "LEVEL",
     "Logging level\n"
     "Default: off\n"
     "Supports: off, error, warn, info, debug, trace",
     {.short_flag = 'l'}},
    {"log_chrome_to_stderr", &Args::log_chrome_to_stderr, Core, "",
     "Show Chromium/CEF logs in log output"},
    {"quiet", &Args::quiet, Core, "", "Disable all logging output", {.short_flag = 'q'}},
    {"software_rendering", &Args::software_rendering, Core, "", "Use software rendering (no GPU)"},
    {"open_source_licenses",
     &Args::open_source_licenses,
     Core,
     "",
     "All licenses used",
     {.exclusive = true}},
    {"diagnostics", &Args::diagnostics, Core, "", "Output environment diagnostics"},
    {"install_skill",
     &Args::install_skill,
     Core,
     "PATH",
     "Install the quovix Agent Skill.\n"
     "With no PATH, installs into the first existing skills directory: ./.agents/skills then\n"
     "~/.agents/skills.\n"
     "End PATH in `.zip` to write a zip package for hosts like Claude Desktop.",
     {.exclusive = true, .optional_value = true}},
    {"llm_info",
     &Args::llm_info,
     Core,
     "",
     "Output LLM integration info as JSON: resolved formatter/navigator config\n"
     "(protocol, model, options, vision capability) plus the raw Jinja prompt\n"
     "templates used for each navigator phase and the formatter.\n"
     "Combine with `--llm-format-model` or `--navigator-type` to see how those\n"
     "inputs resolve.",
     {.hidden = true}},
    {"llm_info_spec",
     &Args::llm_info_spec,
     None,
     "",
     "Print the JSON Schema for the `--llm-info` document and exit.",
     {.hidden = true, .exclusive = true}},
    {"browser_width",
     &Args::browser_width,
     Browser,
     "WIDTH",
     "Browser width, logical pixel units\n"
     "Default: 1920",
     {.short_flag = 'x'}},
    {"browser_height",
     &Args::browser_height,
     Browser,
     "HEIGHT",
     "Browser height, logical pixel units\n"
     "Default: 1080",
     {.short_flag = 'y'}},
    {"device", &Args::device, Browser, "NAME",
     "Device preset to use for browser emulation\n"
     "Supports: --device-list to see available devices\n"
     "Example: \"iPhone12\""},
    {"device_list",
     &Args::device_list,
     Browser,
     "",
     "List of all device presets",
     {.exclusive = true}},
    {"device_list_json",
     &Args::device_list_json,
     None,
     "",
     "",
     {.hidden = true, .exclusive = true}},
    {"formats", &Args::formats, Core, "", "List the output formats, one per line"},
    {"formats_json", &Args::formats_json, None, "", "", {.hidden = true}},
    {"cli_schema",
     &Args::cli_schema,
     None,
     "",
     "Print the JSON Schema for this CLI to stdout and exit.",
     {.hidden = true, .exclusive = true}},
    {"request_schema",
     &Args::request_schema,
     None,
     "",
     "Print the JSON Schema for the HTTP `POST /` request body and exit.\n"
     "The HTTP payload mostly overlaps with the CLI flags but renames a\n"
     "few fields (`headers`→`header`, `cookies`→`cookie`,\n"
     "`process_timeout`→`timeout`, `no_fail`→`fail`, etc.) and uses\n"
     "different optionality for several others — this schema is the\n"
     "authoritative source for those differences.",
     {.hidden = true, .exclusive = true}},
    {"debug_llm",
     &Args::debug_llm,
     None,
     "PATH",
     "Log all LLM interactions (navigator + formatter) to a file for debugging",
     {.hidden = true}},
    {"device_scale_factor", &Args::device_scale_factor, Browser, "SCALE", "Rendering scale factor"},
    {"user_agent", &Args::user_agent, Browser, "AGENT", "User Agent sent by browser"},
    {"accept_language", &Args::accept_language, Browser, "LANGUAGES",
     "Accept Language sent by browser\n"
     "Example: \"en-US,en;q=0.9\""},
    {"platform", &Args::platform, Browser, "PLATFORM",
     "Platform sent by browser\n"
     "Example: \"MacIntel\" or \"Linux x86_64\""},
    {"emulate_media", &Args::emulate_media, Browser, "MEDIA",
     "CSS media type to emulate\n"
     "Example: \"screen\" or \"print\""},
    {"emulate_dark_mode", &Args::emulate_dark_mode, Browser, "",
     "Emulate a dark color scheme (prefers-color-scheme: dark). Default is light."},
    {"emulate_mobile_device",
     &Args::emulate_mobile_device,
     Browser,
     "",
     "Enable browser mobile device emulation",
     {.api_name = "emulate_mobile"}},
    {"emulate_touch_points", &Args::emulate_touch_points, Browser, "NUMBER",
     "Number of touch points to emulate (1–16)"},
    {"emulate_geolocation", &Args::emulate_geolocation, Browser, "GEOSTRING",
     "Location to emulate with the specified geo URI (RFC 5870)\n"
     "Example: \"geo:40.9616, -76.6177;u=10\""},
    {"emulate_timezone", &Args::emulate_timezone, Browser, "IANA_TZ",
     "IANA timezone to emulate (e.g. \"Asia/Tokyo\"). Must exist in the system tz database."},
    {"emulate_vision_deficiency", &Args::emulate_vision_deficiency, Browser, "TYPE",
     "Vision deficiency to emulate in browser\n"
     "Supports: blurredVision, reducedContrast, achromatopsia, deuteranopia, protanopia, or "
     "tritanopia"},
    {"emulate_disable_bluetooth", &Args::emulate_disable_bluetooth, Browser, "",
     "Disable Web Bluetooth API (navigator.bluetooth → undefined)"},
    {"emulate_disable_usb", &Args::emulate_disable_usb, Browser, "",
     "Disable WebUSB API (navigator.usb → undefined)"},
    {"emulate_disable_serial", &Args::emulate_disable_serial, Browser, "",
     "Disable Web Serial API (navigator.serial → undefined)"},
    {"emulate_memory", &Args::emulate_memory, Browser, "GB",
     "Override navigator.deviceMemory in GB. Rounded to the Device Memory API set\n"
     "(1, 2, 4, 8) a real browser reports; 0 sets undefined."},
    {"emulate_hardware_concurrency", &Args::emulate_hardware_concurrency, Browser, "CORES",
     "Override navigator.hardwareConcurrency"},
    {"emulate_gpu_vendor", &Args::emulate_gpu_vendor, Browser, "VENDOR",
     "Override WebGL unmasked vendor string"},
    {"emulate_gpu_renderer", &Args::emulate_gpu_renderer, Browser, "RENDERER",
     "Override WebGL unmasked renderer string"},
    {"skip_robots_txt", &Args::skip_robots_txt, Browser, "", "Skip robots.txt checking"},
    {"remove_modals", &Args::remove_modals, Browser, "",
     "Remove modal overlays, popups, and paywalls from the page"},
    {"full_page", &Args::full_page, Browser, "",
     "Capture the full scrollable page instead of just the visible viewport."},
    {"headers",
     &Args::headers,
     Browser,
     "HEADER",
     "Headers to send with each main-frame navigation within the target's registrable domain.\n"
     "Value should be name and value of the header, separated by a colon.\n"
     "Example: \"X-Internal-Header:true\"",
     {.short_flag = 'H', .long_flag = "header", .api_name = "header", .secret = Secret::Header}},
    {"cookies",
     &Args::cookies,
     Browser,
     "COOKIE",
     "Cookies to set in the browser. Value should be valid cookie string.\n"
     "Example: \"session=abc123; Domain=example.com\"",
     {.long_flag = "cookie", .api_name = "cookie", .secret = Secret::Cookie}},
    {"javascript", &Args::javascript, Browser, "JAVASCRIPT",
     "Javascript code to inject into the page once it has loaded"},
    {"javascript_file", &Args::javascript_file, Browser, "PATH",
     "Path to a Javascript file to inject the content of into a page once it has loaded"},
    {"proxy_server",
     &Args::proxy_server,
     Browser,
     "URL",
     "Proxy server URL\n"
     "Supports: http, socks4 or socks5 proxy server URLs\n"
     "Example: \"http://proxy.example:8080\" or \"socks5://localhost:1080\"",
     {.secret = Secret::Connection}},
    {"proxy_auth",
     &Args::proxy_auth,
     Browser,
     "AUTH",
     "Proxy server credentials\n"
     "Example: \"username:password\"",
     {.secret = Secret::Whole}},
    {"image_width", &Args::image_width, Image, "WIDTH", "Width of output image"},
    {"image_height", &Args::image_height, Image, "HEIGHT", "Height of output image"},
    {"image_selector", &Args::image_selector, Image, "SELECTOR",
     "CSS selector for element to capture as image"},
    {"image_duration", &Args::image_duration, Image, "SECONDS",
     "Duration of output image, if animated"},
    {"image_framerate", &Args::image_framerate, Image, "FPS",
     "Framerate of output image, if animated"},
    {"bmp_pixel_format", &Args::bmp_pixel_format, Image, "FORMAT",
     "Pixel format for BMP output (default bgr24)"},
    {"video_width", &Args::video_width, Video, "WIDTH", "Width of output video"},
    {"video_height", &Args::video_height, Video, "HEIGHT", "Height of output video"},
    {"video_selector", &Args::video_selector, Video, "SELECTOR",
     "CSS selector of element to capture as video"},
    {"video_framerate", &Args::video_framerate, Video, "FPS", "Framerate of output video"},
    {"video_duration", &Args::video_duration, Video, "SECONDS", "Duration of output video"},
    {"pdf_landscape", &Args::pdf_landscape, Document, "", "Render PDF in landscape"},
    {"pdf_width", &Args::pdf_width, Document, "INCHES", "Width of output PDF in inches"},
    {"pdf_height", &Args::pdf_height, Document, "INCHES", "Height of output PDF in inches"},
    {"pdf_scale", &Args::pdf_scale, Document, "SCALE", "Scale to render output PDF at"},
    {"pdf_prefer_css_page_size", &Args::pdf_prefer_css_page_size, Document, "",
     "Use CSS page size over printing page size"},
    {"pdf_generate_tagged_pdf", &Args::pdf_generate_tagged_pdf, Document, "",
     "PDF will be tagged ( \"accessible\" )"},
    {"pdf_generate_document_outline", &Args::pdf_generate_document_outline, Document, "",
     "PDF will have a table of contents"},
    {"markdown_no_title", &Args::markdown_no_title, Document, "",
     "Omit the page title from markdown output"},
    {"markdown_format", &Args::markdown_format, Document, "FORMAT",
     "Markdown format to use\n"
     "Default: common\n"
     "Supports: common, gfm"},
    {"markdown_selector", &Args::markdown_selector, Document, "SELECTOR",
     "CSS selector to specify which DOM element(s) to convert to markdown"},
    {"markdown_embed_content", &Args::markdown_embed_content, Document, "",
     "Embed images in markdown output as data URIs so the document is self-contained"},
    {"llm_format_prompt", &Args::llm_format_prompt, Document, "PROMPT",
     "Prompt to use to for guiding LLM when using LLM outputs"},
    {"llm_format_expects", &Args::llm_format_expects, Document, "EXPECTATION",
     "Output expectations for the LLM.\n"
     "JSON output: a JSON Schema the result must validate against.\n"
     "Text output: a comma-separated set of acceptable answers, e.g. \"Yes,No\"; the output is\n"
     "normalized to the matching answer."},
    {"llm_format_model",
     &Args::llm_format_model,
     Document,
     "CONFIG",
     "LLM output configuration\n"
     "Format: <protocol>://[API_KEY@][host][/base-path]?model=NAME[&query_params]\n"
     "Supported protocols: ollama, anthropic, openai, deepseek, mistral, google, huggingface, "
     "groq, stdio\n"
     "Examples: \"ollama://localhost:11434?model=gemma4\", "
     "\"anthropic://API_KEY@?model=claude-opus-4-6\", or a gateway "
     "\"openai://API_KEY@gateway.example/v1?model=NAME\"\n"
     "Remote providers name the model with ?model= and the URL path is the endpoint's base prefix. "
     "A bare provider name like \"anthropic\" uses its default model and reads the key from the "
     "conventional env var. There is no default model; when omitted, a configured --navigator-type "
     "is reused.\n"
     "Every provider but ollama is reached over HTTPS; add &insecure=true for a host that serves "
     "plain HTTP, such as a local OpenAI-compatible service.\n"
     "Repeat header=Name:Value to send custom request headers. Repeat tool= to enable provider "
     "server-side tools; anthropic supports all forms and openai supports tool=web_search.\n"
     "stdio hands extraction to an external agent over a file descriptor (same\n"
     "forms as --navigator-type); point both at the same fd to reuse session context.",
     {.secret = Secret::Connection}},
    {"llm_no_screenshot_labels", &Args::llm_no_screenshot_labels, Document, "",
     "Disable tagging elements in screenshots sent to vision LLMs with their accessibility refs"},
    {"navigate", &Args::navigate, Navigator, "INSTRUCTIONS",
     "Navigator behavior. The navigator can interpret content, click on interactive elements and "
     "fill forms\n"
     "Example: \"Click on the News link\""},
    {"navigator_type",
     &Args::navigator_type,
     Navigator,
     "CONFIG",
     "Navigator configuration string\n"
     "Format: <protocol>://[API_KEY@][host][/base-path]?model=NAME[&query_params]\n"
     "Supported protocols: ollama, anthropic, openai, deepseek, mistral, google, huggingface, "
     "groq, stdio\n"
     "Examples: \"ollama://localhost:11434?model=gemma4\", "
     "\"anthropic://API_KEY@?model=claude-opus-4-6\", or a gateway "
     "\"openai://API_KEY@gateway.example/v1?model=NAME\"\n"
     "Remote providers name the model with ?model= and the URL path is the endpoint's base prefix. "
     "A bare provider name like \"anthropic\" uses its default model and reads the key from the "
     "conventional env var. There is no default navigator; when omitted, a configured "
     "--llm-format-model is reused.\n"
     "Every provider but ollama is reached over HTTPS; add &insecure=true for a host that serves "
     "plain HTTP, such as a local OpenAI-compatible service.\n"
     "Repeat header=Name:Value to send custom request headers. Repeat tool= to enable provider "
     "server-side tools; anthropic supports all forms and openai supports tool=web_search.\n"
     "stdio drives the session via an external agent over a file descriptor:\n"
     "\"stdio\" (stdin/stdout), \"stdio://3\" (bidi fd), "
     "\"stdio://?read=/in.fifo&write=/out.fifo\"",
     {.secret = Secret::Connection}},
    {"navigator_credentials",
     &Args::navigator_credentials,
     Navigator,
     "CREDENTIAL",
     "Credential to make available to navigator\n"
     "Format: \"key=value\"\n"
     "Example: \"username=testuser\"",
     {.long_flag = "navigator-credential",
      .api_name = "navigator_credential",
      .secret = Secret::Whole}},
    {"navigator_files",
     &Args::navigator_files,
     Navigator,
     "FILE",
     "File to make available to navigator for file inputs\n"
     "Format: \"name=/path/to/file\" or \"name=data:<mime>;base64,...\"\n"
     "Example: \"resume=./resume.pdf\"",
     {.long_flag = "navigator-file", .api_name = "navigator_file", .secret = Secret::Whole}},
    {"navigator_goal", &Args::navigator_goal, Navigator, "GOAL",
     "Navigator goal. LLM navigators can support open ended goals that they interpret\n"
     "Supports: url, css, Open ended\n"
     "Example: \"url:https://example.com/*/login-success\", \"css:#success_div\", \"You see a "
     "picture of a cat\""},
    {"navigator_max_steps", &Args::navigator_max_steps, Navigator, "NUMBER",
     "How many steps a navigator is allowed to use to complete its goal\n"
     "Default: 10"},
    {"navigator_step_timeout", &Args::navigator_step_timeout, Navigator, "SECONDS",
     "How long a navigator has to complete a step\n"
     "Default: 30"},
    {"navigator_allow_url", &Args::navigator_allow_url, Navigator, "GLOB",
     "Additional URL globs the navigator may visit, beyond its start scope\n"
     "(always allowed): the start URL's own origin for http(s), or the file's\n"
     "directory and descendants for a file: start. Repeatable; additive.\n"
     "Example: \"https://*.example.com/*\" or \"https://api.example.com/v1/*\"\n"
     "Use \"*\" to allow any URL."},
    {"navigator_captures_video",
     &Args::navigator_captures_video,
     Navigator,
     "PATH",
     "Capture navigator actions as a video",
     {.api_name = "with_navigator_video"}},
    {"navigator_video_width",
     &Args::navigator_video_width,
     Navigator,
     "WIDTH",
     "Width of navigator video",
     {.needs = "navigator_captures_video"}},
    {"navigator_video_height",
     &Args::navigator_video_height,
     Navigator,
     "HEIGHT",
     "Height of navigator video",
     {.needs = "navigator_captures_video"}},
    {"har",
     &Args::har,
     Archive,
     "PATH",
     "Path to write a diagnostic HAR (HTTP Archive) file",
     {.api_name = "with_har"}},
    {"har_capture_bodies",
     &Args::har_capture_bodies,
     Archive,
     "",
     "HAR will contain response bodies",
     {.needs = "har"}},
    {"archive_body_size_limit",
     &Args::archive_body_size_limit,
     Archive,
     "BYTES",
     "Maximum per-resource body size captured into an archive, in bytes (default 268435456, 256 "
     "MiB).\n"
     "Applies wherever bodies are captured: WARC always, HAR only with --har-capture-bodies.\n"
     "A larger body is truncated — WARC marks the record truncated and its digest still matches "
     "the\n"
     "stored bytes; HAR reports the capture as incomplete.",
     {.word_sized = true}},
    {"har_captures_navigation", &Args::har_captures_navigation, Archive, "",
     "HAR will contain navigator session"},
    {"network_log",
     &Args::network_log,
     Diagnostics,
     "PATH",
     "Capture network actions in a log file",
     {.api_name = "with_network_log"}},
    {"warc",
     &Args::warc,
     Archive,
     "PATH",
     "Path to write a WARC for this request",
     {.api_name = "with_warc"}},
    {"warc_no_gzip", &Args::warc_no_gzip, Archive, "", "Disable gzip compression for output WARC"},
    {"archive_cdx",
     &Args::archive_cdx,
     Archive,
     "PATH",
     "Path to write a CDXJ index of the WARC's records",
     {.api_name = "with_archive_cdx"}},
    {"warc_captures_navigation", &Args::warc_captures_navigation, Archive, "",
     "WARC will contain navigator session"},
    {"crawl_url_is_sitemap",
     &Args::crawl_url_is_sitemap,
     Archive,
     "FORMAT",
     "Treat the target as a manifest of URLs to capture into one WARC.\n"
     "Without a value the format is inferred from the extension, then the\n"
     "Content-Type. Plain-text URL lists require an explicit value.",
     {.optional_value = true}},
    {"crawl_sitemap_max_depth", &Args::crawl_sitemap_max_depth, Archive, "N",
     "Levels of <sitemapindex> to follow when capturing a sitemap (default 1)"},
    {"crawl_allow_url", &Args::crawl_allow_url, Archive, "GLOB",
     "Re-permit a sitemap URL a --crawl-deny-url glob blocked. Repeatable.\n"
     "Allow wins over deny. A lone allow does nothing; for a strict whitelist\n"
     "pair with --crawl-deny-url \"*\".\n"
     "Example: \"https://*.example.com/*\""},
    {"crawl_deny_url", &Args::crawl_deny_url, Archive, "GLOB",
     "Skip sitemap URLs matching this glob. Repeatable.\n"
     "Example: \"*/admin/*\""},
    {"crawl_delay_cap", &Args::crawl_delay_cap, Archive, "SECS",
     "Ceiling in seconds for a robots.txt Crawl-delay during a sitemap walk.\n"
     "0 disables the ceiling (honor the declared delay in full). Default 30."},
    {"crawl_page_timeout", &Args::crawl_page_timeout, Archive, "SECONDS",
     "Per-page capture budget in seconds for warc output. Each URL gets its own\n"
     "budget; a page that exceeds it keeps its captured network records.\n"
     "Default: same as the static page timeout. Requires warc output."},
    {"crawl_links", &Args::crawl_links, Archive, "",
     "Crawl links discovered on each captured page into the same WARC, bounded by\n"
     "--crawl-link-depth. Discovered links follow the same scope, robots.txt,\n"
     "crawl-delay, and adblock rules; by default only same-registrable-domain links\n"
     "are followed (extend with --crawl-allow-url). Requires warc output."},
    {"crawl_media_sources", &Args::crawl_media_sources, Archive, "",
     "Fetch the source URLs of every `<audio>`/`<video>` on each walked page so media the\n"
     "browser would otherwise defer until playback is archived. Fetches the files directly,\n"
     "not through playback, so it works regardless of codec; an HLS/live src yields only the\n"
     "manifest. Applies to crawl and sitemap walks; requires warc output."},
    {"crawl_link_depth", &Args::crawl_link_depth, Archive, "N",
     "Hops to follow from the seed when crawling (default 1: seed plus the pages it\n"
     "links to). There is no unlimited setting; pass a large number to approximate it."},
    {"crawl_link_selector", &Args::crawl_link_selector, Archive, "CSS",
     "Additional CSS selector for crawlable links, added to the built-in a[href].\n"
     "Repeatable. Matched elements' href attribute is followed. Invalid selectors are\n"
     "rejected. The grammar is that of quovix's own CSS selector parser and may lag\n"
     "the browser's."},
    {"crawl_max_links", &Args::crawl_max_links, Archive, "N",
     "Cap on total pages fetched during a crawl or sitemap walk, counting the seed.\n"
     "On reaching it the walk stops and exits successfully with what it captured."},
    {"archive_spill_max_bytes", &Args::archive_spill_max_bytes, Archive, "BYTES",
     "Cap on total bytes that one render spills to disk. Past it, bodies are kept\n"
     "truncated, as over --archive-body-size-limit, and a crawl or sitemap walk stops\n"
     "and exits successfully with what it captured, bounding disk use.\n"
     "With --server, the most that any request may spill. Default there: a quarter of\n"
     "the temporary file system, at most 1 GiB."},
    {"axtree",
     &Args::axtree,
     Diagnostics,
     "PATH",
     "Path to write an accessibility tree alongside the render.\n"
     "Form follows the extension: .json (default), .txt/.text for text.",
     {.api_name = "with_axtree"}},
    {"trace",
     &Args::trace,
     Diagnostics,
     "PATH",
     "Path to write a performance trace for this request",
     {.api_name = "with_trace"}},
    {"trace_no_gzip", &Args::trace_no_gzip, Diagnostics, "",
     "Disable gzip compression for the trace"},
    {"trace_no_screenshots", &Args::trace_no_screenshots, Diagnostics, "",
     "Omit the screenshot filmstrip from the trace"},
    {"trace_captures_navigation", &Args::trace_captures_navigation, Diagnostics, "",
     "Trace will contain navigator session"},
    {"pprof_cpu",
     &Args::pprof_cpu,
     Diagnostics,
     "PATH",
     "Path to write a CPU sampling profile (pprof) for this request",
     {.api_name = "with_pprof_cpu"}},
    {"pprof_memory",
     &Args::pprof_memory,
     Diagnostics,
     "PATH",
     "Path to write a memory allocation profile (pprof) for this request",
     {.api_name = "with_pprof_memory"}},
    {"pprof_no_gzip", &Args::pprof_no_gzip, Diagnostics, "",
     "Disable gzip compression for pprof output"},
    {"pprof_captures_navigation", &Args::pprof_captures_navigation, Diagnostics, "",
     "pprof will contain navigator session"},
    {"pprof_cpu_interval_us", &Args::pprof_cpu_interval_us, Diagnostics, "PPROF_CPU_INTERVAL_US",
     "CPU sampling interval in microseconds"},
    {"pprof_memory_interval_bytes", &Args::pprof_memory_interval_bytes, Diagnostics,
     "PPROF_MEMORY_INTERVAL_BYTES", "Memory sampling interval in bytes"},
    {"no_sandbox", &Args::no_sandbox, Security, "", "Disable Chromium/CEF process sandboxing"},
    {"container", &Args::container, Security, "", "Configure quovix to run inside a container."},
    {"chromium_arg",
     &Args::chromium_arg,
     Browser,
     "ARG",
     "Append a raw Chromium command-line switch. Repeatable.\n"
     "Example: --chromium-arg=--js-flags=--max-old-space-size=512",
     {.hyphen_values = true}},
    {"insecure_web_mode", &Args::insecure_web_mode, Security, "",
     "Enable insecure web mode, which disables cross site protections"},
    {"allow_unsafe_ssl", &Args::allow_unsafe_ssl, Security, "", "Ignore SSL certificate errors"},
    {"block_ip_range", &Args::block_ip_range, Security, "CIDR",
     "Block a specific IP range from browser\n"
     "Example: \"10.0.0.0/8\" or \"192.168.0.0/16\""},
    {"block_private_ips", &Args::block_private_ips, Security, "",
     "Block requests to private IP ranges  Enabled by default in server mode\n"
     "Best-effort; rely on network egress rules where isolation is critical"},
    {"allow_ip_range", &Args::allow_ip_range, Security, "CIDR",
     "Allow a specific IP range for browser\n"
     "Example: \"127.0.0.1/32\""},
    {"ip_blocklist",
     &Args::ip_blocklist,
     Security,
     "PATH_OR_URL",
     "IP blocklist URL or path for default IP blocks. Repeatable.",
     {.secret = Secret::UserInfo}},
    {"server_update_blocklist_interval", &Args::server_update_blocklist_interval, Security,
     "SECONDS", "Re-fetch --ip-blocklist sources every N seconds in server and MCP modes"},
    {"adblock_rules",
     &Args::adblock_rules,
     Security,
     "PATH_OR_URL",
     "Adblock filter list (EasyList syntax) URL or path. Repeatable.",
     {.secret = Secret::UserInfo}},
    {"server_update_adblock_interval", &Args::server_update_adblock_interval, Security, "SECONDS",
     "Re-fetch --adblock-rules sources every N seconds in server and MCP modes"},
    {"server", &Args::server, Server, "", "Run as an HTTP server", {.short_flag = 's'}},
    {"server_bind_address", &Args::server_bind_address, Server, "IFADDR_OR_PATH",
     "Bind address or path for server\n"
     "Default: 127.0.0.1\n"
     "Supports: Interface address or Unix socket path\n"
     "Example: \"0.0.0.0\" or \"unix:/path/to/socket\""},
    {"server_bind_port", &Args::server_bind_port, Server, "PORT",
     "Bind port for server\n"
     "Default: 3000"},
    {"server_basic_auth",
     &Args::server_basic_auth,
     Server,
     "AUTH",
     "Basic auth requirement for requests\n"
     "Example: \"username:password\"",
     {.secret = Secret::Whole}},
    {"server_token_auth",
     &Args::server_token_auth,
     Server,
     "TOKEN",
     "Token auth requirement for requests\n"
     "Example: \"mutualPhrase\"",
     {.secret = Secret::Whole}},
    {"server_prometheus_auth",
     &Args::server_prometheus_auth,
     Server,
     "AUTH",
     "Basic auth for the /metrics endpoint only. Overrides any other server auth\n"
     "for /metrics; without it, /metrics inherits the main server auth.\n"
     "Example: \"username:password\"",
     {.secret = Secret::Whole}},
    {"server_prometheus_bind_address", &Args::server_prometheus_bind_address, Server, "IFADDR",
     "Serve /metrics from a separate listener at this address instead of the main\n"
     "listener. Requires --server-prometheus-bind-port. TCP only.\n"
     "Example: \"127.0.0.1\""},
    {"server_prometheus_bind_port", &Args::server_prometheus_bind_port, Server, "PORT",
     "Port for the separate /metrics listener. Requires --server-prometheus-bind-address."},
    {"server_signed_url",
     &Args::server_signed_url,
     Server,
     "ALGO:SECRET",
     "Require signed URLs for GET requests.\n"
     "Format: \"hmac-sha256:<secret>\"",
     {.secret = Secret::Whole}},
    {"server_signed_url_max_age", &Args::server_signed_url_max_age, Server, "SECONDS",
     "Maximum age (in seconds) for signed URL expiration."},
    {"server_additional_asset_expiration", &Args::server_additional_asset_expiration, Server,
     "SECONDS",
     "Lifetime in seconds for additional render assets (HAR/WARC/pprof/trace/\n"
     "navigator video/network log) requested via the `with_*` fields. The\n"
     "server writes them to a temp subdirectory and links them from the render\n"
     "response. 0 disables additional assets entirely.\n"
     "Default: 300"},
    {"server_cache",
     &Args::server_cache,
     Server,
     "PATH",
     "Cache successful GET/POST render results on disk and serve repeat GETs from the\n"
     "cache. Optional PATH is a persistent cache directory; without one, a directory is\n"
     "created under the server's temp dir.",
     {.optional_value = true}},
    {"server_cache_ttl", &Args::server_cache_ttl, Server, "SECONDS",
     "How long a cached render stays fresh, in seconds. Requires --server-cache.\n"
     "Default: 60"},
    {"server_cache_size_limit", &Args::server_cache_size_limit, Server, "BYTES",
     "Maximum cache size in bytes; the oldest entries are evicted when exceeded.\n"
     "Requires --server-cache. Default: 1 GiB."},
    {"server_download_max_bytes", &Args::server_download_max_bytes, Server, "BYTES",
     "The most that the file of one output_type=download render may hold. Past it the\n"
     "download is cancelled, its partial file removed, and the render fails (507).\n"
     "Default: a quarter of the file system of the temp dir."},
    {"server_max_concurrency",
     &Args::server_max_concurrency,
     Server,
     "NUMBER",
     "Max concurrent requests. Defaults to the number of processors.",
     {.word_sized = true}},
    {"server_queue_requests",
     &Args::server_queue_requests,
     Server,
     "NUMBER",
     "Queue requests when at max concurrency instead of returning 429.",
     {.word_sized = true}},
    {"server_max_connections",
     &Args::server_max_connections,
     Server,
     "NUMBER",
     "Max open client connections. Near it, those that wait for their client are closed\n"
     "to make room, idle ones first and the longest waiting first; a request that the\n"
     "server works on never is. Kept to a quarter of the open-file limit, which the\n"
     "server raises to its maximum.\n"
     "Default: 1024",
     {.word_sized = true}},
    {"server_enable_schema", &Args::server_enable_schema, Server, "",
     "Enable the /openapi.json schema endpoint"},
    {"server_enable_prometheus", &Args::server_enable_prometheus, Server, "",
     "Enable the /metrics Prometheus endpoint"},
    {"server_enable_mcp", &Args::server_enable_mcp, Server, "",
     "Enable the /mcp Model Context Protocol streamable-HTTP endpoint"},
    {"mcp_local_server",
     &Args::mcp_local_server,
     Server,
     "",
     "Run as a Model Context Protocol server over stdio (mutually exclusive with --server).\n"
     "\n"
     "When set, quovix reads MCP JSON-RPC messages from stdin and writes responses to\n"
     "stdout, with all logging going to stderr. Intended for MCP clients like Claude\n"
     "Code that launch local server processes via stdio.",
     {.conflicts_with = "server"}},
};

}  // namespace

// The array has static storage and is constant, so the span, references to its rows and the text
// views in them stay valid for the whole run. Callers such as option_by_id rely on this when they
// return a reference to a row. The span is also the only way to the table from outside, since the
// array itself is local to this source file.
std::span<const Option> all_options() { return kOptions; }

}  // namespace quovix
