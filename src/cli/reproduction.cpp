#include "cli/reproduction.h"

#include "base/json.h"
#include "base/number.h"
#include "base/product.h"
#include "base/text.h"
#include "cli/escaping.h"
#include "cli/option.h"
#include "cli/parser.h"
#include "request/output_instructions.h"
#include "web/percent_encoding.h"

namespace quovix {
namespace {

// Which options each form shows, and in what order.
constexpr std::string_view kRenderOptions =
    "file_name output_type input_mimetype browser_width browser_height device_scale_factor "
    "wait_for user_agent device accept_language platform emulate_media emulate_mobile_device "
    "emulate_dark_mode emulate_touch_points emulate_geolocation emulate_timezone "
    "emulate_vision_deficiency emulate_disable_bluetooth emulate_disable_usb "
    "emulate_disable_serial emulate_memory emulate_hardware_concurrency emulate_gpu_vendor "
    "emulate_gpu_renderer remove_modals skip_robots_txt video_selector image_selector "
    "markdown_no_title markdown_format markdown_selector markdown_embed_content full_page headers "
    "cookies javascript javascript_file process_timeout no_timeout no_fail image_width "
    "image_height image_duration image_framerate bmp_pixel_format video_width video_height "
    "video_framerate video_duration pdf_landscape pdf_width pdf_height pdf_scale "
    "pdf_prefer_css_page_size pdf_generate_tagged_pdf pdf_generate_document_outline har warc "
    "archive_cdx pprof_cpu pprof_memory trace axtree network_log har_capture_bodies "
    "archive_body_size_limit har_captures_navigation warc_no_gzip warc_captures_navigation "
    "crawl_url_is_sitemap crawl_sitemap_max_depth crawl_allow_url crawl_deny_url crawl_delay_cap "
    "crawl_page_timeout crawl_links crawl_media_sources crawl_link_depth crawl_link_selector "
    "crawl_max_links archive_spill_max_bytes trace_no_gzip trace_no_screenshots "
    "trace_captures_navigation pprof_no_gzip pprof_captures_navigation pprof_cpu_interval_us "
    "pprof_memory_interval_bytes navigator_captures_video navigator_allow_url navigate "
    "navigator_type navigator_goal navigator_max_steps navigator_step_timeout "
    "navigator_credentials navigator_files navigator_video_width navigator_video_height "
    "llm_format_model llm_format_prompt llm_format_expects llm_no_screenshot_labels debug_llm";
constexpr std::string_view kProcessOptions =
    "container chromium_arg no_sandbox log_level log_chrome_to_stderr quiet insecure_web_mode "
    "software_rendering allow_unsafe_ssl proxy_server proxy_auth allow_ip_range block_ip_range "
    "block_private_ips ip_blocklist adblock_rules";
constexpr std::string_view kServerOptions =
    "server_bind_address server_bind_port server_basic_auth server_token_auth "
    "server_prometheus_auth server_prometheus_bind_address server_prometheus_bind_port "
    "server_signed_url server_signed_url_max_age server_cache server_cache_ttl "
    "server_cache_size_limit server_download_max_bytes server_max_concurrency "
    "server_queue_requests server_max_connections "
    "server_enable_schema "
    "server_enable_prometheus server_enable_mcp server_additional_asset_expiration "
    "server_update_blocklist_interval server_update_adblock_interval";
constexpr std::string_view kRequestFields =
    "url browser_width browser_height device_scale_factor output_type wait_for user_agent device "
    "accept_language platform emulate_media emulate_mobile emulate_dark_mode emulate_touch_points "
    "emulate_geolocation emulate_timezone emulate_vision_deficiency emulate_disable_bluetooth "
    "emulate_disable_usb emulate_disable_serial emulate_memory emulate_hardware_concurrency "
    "emulate_gpu_vendor emulate_gpu_renderer remove_modals skip_robots_txt video_selector "
    "image_selector markdown_no_title markdown_format markdown_selector markdown_embed_content "
    "har_capture_bodies har_captures_navigation warc_captures_navigation crawl_url_is_sitemap "
    "crawl_sitemap_max_depth crawl_allow_url crawl_deny_url crawl_delay_cap crawl_page_timeout "
    "crawl_links crawl_media_sources crawl_link_depth crawl_link_selector crawl_max_links "
    "archive_spill_max_bytes trace_no_gzip trace_no_screenshots trace_captures_navigation "
    "pprof_no_gzip pprof_captures_navigation pprof_cpu_interval_us pprof_memory_interval_bytes "
    "full_page header cookie javascript timeout no_timeout fail image_width image_height "
    "image_duration image_framerate bmp_pixel_format video_width video_height video_framerate "
    "video_duration pdf_landscape pdf_width pdf_height pdf_scale pdf_prefer_css_page_size "
    "pdf_generate_tagged_pdf pdf_generate_document_outline with_har with_warc with_archive_cdx "
    "with_pprof_cpu with_pprof_memory with_trace with_axtree with_network_log "
    "with_navigator_video navigator_allow_url navigate navigator_type navigator_goal "
    "navigator_max_steps llm_format_prompt llm_format_expects llm_no_screenshot_labels";

/// What `args` would hold had the user given nothing but the device and `--container`.
QuovixArgs implied_values(const QuovixArgs& args) {
  QuovixArgs implied;
  implied.apply_device(*get_device(args.device.value_or("")).value_or(&default_device()));
  implied.no_sandbox = args.container;
  if (args.log_level <= log::Level::Error) implied.log_level = args.log_level;
  return implied;
}

/// The option's value, or null when it need not be written.
Json chosen_value(const Option& option, const QuovixArgs& args, const QuovixArgs& implied) {
  auto value = option.value_in(args);
  return value == false || value == option.value_in(implied) ? Json() : value;
}

/// Filters a text, or each text of a list or a map.
Json without_secrets(Secret secret, Json value) {
  if (secret == Secret::None) return value;
  for (auto& text : value) text = filter_secret(secret, text.get<std::string>());
  return value;
}

std::span<const Json> occurrences(const Json& value) {
  return value.is_array() ? elements(value) : std::span(&value, 1);
}

std::string plain_text(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  return value.is_number_float() ? format_number(value.get<double>()) : dump_json(value);
}

std::string option_word(const Option& option, std::string_view flag, const Json& value) {
  if (value == true) return std::string(flag);
  const auto text = plain_text(value);
  if (option.traits.secret == Secret::Whole) return fmt::format("{} {}", flag, text);
  const bool attached = (looks_like_option(text) && !option.traits.hyphen_values) ||
                        option.id.starts_with("markdown_");
  return fmt::format("{}{}{}", flag, attached ? '=' : ' ', shell_escape(text));
}

void append_options(std::vector<std::string>& words, std::string_view ids, const QuovixArgs& args) {
  const auto implied = implied_values(args);
  for (const auto id : split_white_space(ids)) {
    const auto& option = option_by_id(id);
    const auto value = without_secrets(option.traits.secret, chosen_value(option, args, implied));
    if (value.is_null()) continue;
    const bool abbreviated = ids == kRenderOptions && option.traits.short_flag != '\0';
    const auto flag = abbreviated ? std::string{'-', option.traits.short_flag} : option.flag();
    for (const auto& occurrence : occurrences(value))
      words.push_back(option_word(option, flag, occurrence));
  }
}

/// The request fields that ask a server for what `args` asks for.
Json request_fields(const QuovixArgs& args) {
  const auto implied = implied_values(args);
  auto fields = Json::object();
  for (const auto name : split_white_space(kRequestFields)) {
    auto value = chosen_value(*option_for_field(name), args, implied);
    // A server names its sidecar files itself.
    if (!value.is_null())
      fields[std::string(name)] = name.starts_with("with_") ? Json(true) : value;
  }
  fields["url"] = args.urls.front();
  if (args.no_fail) fields["fail"] = false;
  if (args.axtree) fields["with_axtree"] = to_string(AxtreeSidecar::from_path(*args.axtree).format);
  return fields;
}

/// The fields without their secrets: first those named in `leading`, then the usual ones.
Json shown_fields(const Json& fields, std::string_view leading) {
  auto shown = Json::object();
  const auto show = [&](std::string_view name) {
    const auto& value = member(fields, name);
    if (value.is_null() || (value.empty() && name != "llm_format_expects")) return;
    shown[std::string(name)] = without_secrets(option_for_field(name)->traits.secret, value);
  };
  for (const auto names : {leading, kRequestFields})
    for (const auto name : split_white_space(names)) show(name);
  for (const auto& [name, value] : fields.items()) show(name);
  return shown;
}

std::string query_text(const Json& fields) {
  std::vector<std::string> pairs;
  for (const auto& [name, value] : fields.items()) {
    const auto* option = option_for_field(name);
    // The navigator's maps exist only in JSON.
    if (option->is_list() && value.is_object()) continue;
    for (const auto& occurrence : option->is_list() ? occurrences(value) : std::span(&value, 1))
      pairs.push_back(name + "=" + percent_encode_component(plain_text(occurrence)));
  }
  return join(pairs, "&");
}

/// JSON on one line, with a blank after each comma and colon.
std::string body_text(const Json& value) {
  if (value.is_string()) return '"' + json_escape(value.get<std::string>()) + '"';
  if (!value.is_structured()) return plain_text(value);
  std::vector<std::string> pieces;
  for (const auto& [name, item] : value.items())
    pieces.push_back((value.is_object() ? body_text(name) + ": " : "") + body_text(item));
  return value.is_object() ? "{" + join(pieces, ", ") + "}" : "[" + join(pieces, ", ") + "]";
}

}  // namespace

ServerAddress server_address(const QuovixArgs& args) {
  if (const auto socket = args.server_socket_path())
    return {"http://localhost", std::string(*socket)};
  auto host = args.server_bind_address.value_or("localhost");
  if (host.contains(':') && !host.starts_with('[')) host = "[" + host + "]";
  return {fmt::format("http://{}:{}", host, args.server_bind_port.value_or(kDefaultServerPort))};
}

std::string cli_reproduction(const QuovixArgs& args) {
  std::vector<std::string> words{std::string(kProductName)};
  if (args.server) {
    append_options(words, kServerOptions, args);
    append_options(words, kProcessOptions, args);
    return join(words, " ") + " --server";
  }
  for (const auto& url : args.urls) {
    const auto directory = looks_like_option(url) ? "./" : "";
    words.push_back(shell_escape(directory + filter_secret(Secret::UserInfo, url)));
  }
  append_options(words, kRenderOptions, args);
  append_options(words, kProcessOptions, args);
  return join(words, " ");
}

Reproductions reproduce(const QuovixArgs& args, const Json& fields, const ServerAddress& server) {
  const auto socket =
      server.unix_socket ? "--unix-socket " + shell_escape(*server.unix_socket) + " " : "";
  const auto output =
      fmt::format("-o output.{}", extension(args.output_type.value_or(OutputType::PNG)));
  const auto url = server.base_url + "/";
  return {
      cli_reproduction(args),
      fmt::format("curl {}{} {}", socket,
                  shell_quote(url + "?" + query_text(shown_fields(fields, ""))), output),
      fmt::format(
          "curl -X POST {}{} \\\n  -H 'Content-Type: application/json' \\\n  -d {} \\\n  {}",
          socket, shell_quote(url), shell_quote(body_text(shown_fields(fields, "url device"))),
          output),
  };
}

Reproductions reproduce(const QuovixArgs& args) {
  if (args.server || args.urls.empty()) return {cli_reproduction(args)};
  return reproduce(args, request_fields(args), server_address(args));
}

}  // namespace quovix
