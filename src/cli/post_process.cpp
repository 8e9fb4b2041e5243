#include "cli/post_process.h"

#include <cmath>
#include <initializer_list>

#include "base/encoding.h"
#include "base/json.h"
#include "base/number.h"
#include "cli/option.h"
#include "request/connection_string.h"
#include "request/option_checks.h"
#include "request/url_signing.h"

namespace quovix {
namespace {

using enum ArgumentError::Kind;

/// Refuses with `error`, naming the first of the options that was given.
Checked<> refuse_first_given(const QuovixArgs& args, ArgumentError::Kind error,
                             std::initializer_list<std::string_view> ids) {
  for (const auto id : ids) {
    const auto& option = option_by_id(id);
    if (option.value_in(args) != option.value_in({})) return refuse(error, option.flag());
  }
  return {};
}

/// The navigator and the formatter each borrow the other's connection when they have none.
Checked<> check_back_ends(const QuovixArgs& args) {
  const auto can_lend = [](const auto& text) { return text && infer_connection(*text); };
  if (args.navigate && !args.navigator_type && !can_lend(args.llm_format_model))
    return refuse(NavigatorTypeNotConfigured);
  const bool needs_formatter = args.output_type && is_llm_output(*args.output_type);
  if (needs_formatter && !args.llm_format_model && !can_lend(args.navigator_type))
    return refuse(LlmFormatterNotConfigured);
  return {};
}

/// A text that does not parse is reported when requests are built.
Checked<> check_stdio(const QuovixArgs& args, const std::optional<std::string>& text,
                      ConnectionRole role) {
  if (!text) return {};
  const auto connection = ConnectionString::parse(*text, role);
  if (!connection || connection->protocol != LlmProvider::Stdio) return {};
  const auto ends = connection->stdio_endpoints();
  if (!ends) return refuse(InvalidStdioEndpoints, ends.error());
  if (args.urls.size() > 1) return refuse(StdioWithMultipleUrls);
  if (args.server) return refuse(StdioNotAllowedInHttpServerMode);
  const auto is_reserved = [](const StdioEnd& end) {
    return end == StdioEnd(0) || end == StdioEnd(1);
  };
  if (args.mcp_local_server && (is_reserved(ends->read) || is_reserved(ends->write)))
    return refuse(StdioReservedFdInMcpMode);
  if (args.writes_to_stdout() && ends->write == StdioEnd(1)) return refuse(StdioStdoutConflict);
  return {};
}

Checked<> check_mode(const QuovixArgs& args) {
  if (!args.server) {
    QUOVIX_TRY(refuse_first_given(
        args, ServerFlagRequiresServerMode,
        {"server_token_auth", "server_basic_auth", "server_prometheus_auth",
         "server_prometheus_bind_address", "server_prometheus_bind_port", "server_signed_url",
         "server_signed_url_max_age", "server_additional_asset_expiration",
         "server_max_concurrency", "server_queue_requests", "server_max_connections",
         "server_cache", "server_cache_ttl", "server_cache_size_limit", "server_download_max_bytes",
         "server_enable_schema", "server_enable_prometheus", "server_enable_mcp"}));
  }
  const bool serves = args.server || args.mcp_local_server;
  if (serves && args.file_name) return refuse(FileOutputNotAllowedInServerMode);
  QUOVIX_TRY(check_stdio(args, args.navigator_type, ConnectionRole::Navigator));
  QUOVIX_TRY(check_stdio(args, args.llm_format_model, ConnectionRole::Formatter));
  if (!serves && !args.diagnostics && args.urls.empty()) return refuse(NoUrlsProvided);
  return {};
}

Checked<> check_server(const QuovixArgs& args) {
  if (args.server_socket_path() && args.server_bind_port)
    return refuse(PortSpecifiedWithUnixSocket);
  if (args.server_prometheus_bind_address.has_value() !=
      args.server_prometheus_bind_port.has_value())
    return refuse(PrometheusBindRequiresAddressAndPort);
  if (!args.server_enable_prometheus) {
    QUOVIX_TRY(refuse_first_given(args, PrometheusFlagRequiresPrometheusEnabled,
                                  {"server_prometheus_auth", "server_prometheus_bind_address"}));
  }
  if (args.server_signed_url) {
    if (auto config = SignedUrlConfig::parse(*args.server_signed_url); !config)
      return refuse(InvalidSignedUrlConfig, config.error());
  } else if (args.server_signed_url_max_age) {
    return refuse(SignedUrlMaxAgeWithoutSignedUrl);
  }
  if (args.server_cache_ttl == 0U) return refuse(ZeroCacheTtl);
  if (args.server_cache) return {};
  return refuse_first_given(args, CacheOptionWithoutCache,
                            {"server_cache_ttl", "server_cache_size_limit"});
}

void warn_of_ignored_walk_options(const QuovixArgs& args) {
  if (!args.crawl_links && (args.crawl_link_depth || !args.crawl_link_selector.empty()))
    log::warn("--crawl-link-depth / --crawl-link-selector are ignored without --crawl-links");
  if (args.crawl_media_sources && !args.crawl_links && !args.crawl_url_is_sitemap)
    log::warn(
        "--crawl-media-sources is ignored without a walk (--crawl-links or "
        "--crawl-url-is-sitemap)");
}

void warn_of_ignored_archive_options(const QuovixArgs& args) {
  if (args.crawl_page_timeout && !(args.output_type && is_web_archive(*args.output_type)))
    log::warn("--crawl-page-timeout is ignored without warc or wacz output");
  if (args.output_type == OutputType::Wacz && args.warc_no_gzip && !args.warc)
    log::warn("--warc-no-gzip is ignored with wacz output; the bundled WARC is always gzipped");
}

Checked<> check_sitemap_target(const QuovixArgs& args) {
  if (args.crawl_url_is_sitemap && args.urls.size() > 1) return refuse(SitemapRequiresSingleUrl);
  if (args.crawl_url_is_sitemap && args.navigate) return refuse(SitemapWithNavigate);
  return {};
}

Checked<> check_zero_values(const QuovixArgs& args) {
  if (args.server_max_concurrency == 0U) return refuse(ZeroConcurrency);
  if (args.server_queue_requests == 0U) return refuse(ZeroQueueRequests);
  if (args.server_max_connections == 0U) return refuse(ZeroMaxConnections);
  if (args.server_update_blocklist_interval == 0U) return refuse(ZeroBlocklistInterval);
  if (args.server_update_adblock_interval == 0U) return refuse(ZeroAdblockInterval);
  if (args.crawl_max_links == 0U) return refuse(ZeroMaxLinks);
  return {};
}

Checked<> check_script(const QuovixArgs& args) {
  if (!args.javascript_file) return {};
  if (args.javascript) return refuse(CannotSpecifyJavascriptAndJavascriptFile);
  std::error_code error;
  if (fs::exists(*args.javascript_file, error)) return {};
  if (!error) return refuse(JavascriptFileDoesNotExist);
  log::error("Error reading Javascript file {}, {}", json_quote(args.javascript_file->string()),
             os_error(error.value()));
  return refuse(CannotReadJavascriptFile);
}

Checked<std::optional<double>> validate_timeout(const QuovixArgs& args) {
  const auto timeout = args.process_timeout;
  if (timeout && !std::isfinite(*timeout))
    return refuse(InvalidProcessTimeout, format_number(*timeout));
  if (args.no_timeout || !timeout || *timeout <= 0) return std::nullopt;
  const auto type = args.output_type.value_or(OutputType::PNG);
  if ((can_animate(type) && args.image_duration >= timeout) ||
      (is_video(type) && args.video_duration >= timeout))
    return refuse(TimeoutCannotBeLessThanDuration);
  return timeout;
}

void settle_server(QuovixArgs& args) {
  if (!args.server_bind_address) args.server_bind_address = "127.0.0.1";
  if (!args.server_bind_port && !args.server_socket_path())
    args.server_bind_port = kDefaultServerPort;
  for (auto* credentials : {&args.server_basic_auth, &args.server_prometheus_auth})
    if (*credentials) *credentials = base64_encode(**credentials);
  if (args.server_queue_requests && !args.server_max_concurrency) args.server_max_concurrency = 2;
  args.block_private_ips = true;
}

void settle_run(QuovixArgs& args) {
  args.log_level = effective_log_level(args);
  if (args.quiet) args.log_chrome_to_stderr = false;
  if (args.container) args.no_sandbox = true;
  if (args.server) {
    settle_server(args);
  } else if (args.has_local_file_urls()) {
    args.insecure_web_mode = true;
  }
}

}  // namespace

Checked<QuovixArgs> post_process(QuovixArgs args) {
  args.server = args.server || args.server_bind_address || args.server_bind_port;
  QUOVIX_TRY(check_back_ends(args));
  QUOVIX_TRY_ASSIGN(const auto* preset,
                    get_device(args.device.value_or(std::string(kDefaultDevice))));
  QUOVIX_TRY(check_mode(args));
  QUOVIX_TRY(check_server(args));

  if (!args.output_type && args.file_name) args.output_type = guess_output_type(*args.file_name);
  // The warnings that these checks come between are not given when an earlier check fails.
  QUOVIX_TRY(check_link_selectors(args));
  warn_of_ignored_walk_options(args);
  QUOVIX_TRY(check_crawl_scope(args));
  warn_of_ignored_archive_options(args);
  QUOVIX_TRY(check_sitemap_target(args));
  QUOVIX_TRY(check_headers_and_cookies(args));
  QUOVIX_TRY(check_zero_values(args));
  QUOVIX_TRY(check_script(args));
  QUOVIX_TRY(check_output_options(args, Dialect::CommandLine));
  // The record keeps no time-out of 0 or less, so what such a value asks for is kept here.
  if (args.process_timeout && *args.process_timeout <= 0) args.no_timeout = true;
  QUOVIX_TRY_ASSIGN(args.process_timeout, validate_timeout(args));

  args.apply_device(*preset);
  settle_run(args);
  return args;
}

log::Level effective_log_level(const QuovixArgs& args) {
  return args.quiet ? log::Level::Off : args.log_level.value_or(log::Level::Error);
}

}  // namespace quovix
