#include "api/request_mapping.h"

#include <algorithm>

#include "api/params_as_options.h"
#include "base/log.h"
#include "base/text.h"
#include "cli/diagnostics.h"
#include "cli/formats.h"
#include "request/connection_string.h"
#include "request/option_checks.h"
#include "request/request_builder.h"
#include "web/data_uri.h"
#include "web/http_headers.h"
#include "web/url.h"
#include "web/url_helpers.h"

namespace quovix {
namespace {

using enum ArgumentError::Kind;

/// Each costs a directory and a file before the request is admitted, and a body can name 100,000.
constexpr size_t kMaxNavigatorFiles = 100;

/// The options that hold where the record is silent.
Checked<QuovixArgs> default_options(const HttpRequestParams& params, const QuovixArgs& server) {
  QuovixArgs options;
  options.output_type = OutputType::PNG;
  options.wait_for =
      params.output_type == OutputType::Har
          ? LoadWaitBoundary{LoadWaitBoundary::Load}
          : server.wait_for.value_or(LoadWaitBoundary{LoadWaitBoundary::NetworkIdle0});
  options.accept_language = server.accept_language;
  options.emulate_media = server.emulate_media;
  if (!params.device) options.platform = server.platform;
  QUOVIX_TRY_ASSIGN(const auto* preset,
                    get_device(params.device.value_or(std::string(kDefaultDevice))));
  options.apply_device(*preset);
  return options;
}

/// A caller must not be able to end a header and begin another.
Checked<> check_header_syntax(const RenderOptions& options) {
  for (const auto& header : options.headers) {
    const auto parts = split_once(header, ":");
    if (!parts || !is_valid_header_name(trim(parts->first)) ||
        !is_valid_header_value(parts->second))
      return refuse(InvalidHeaderString);
  }
  for (const auto& value : {options.accept_language, options.user_agent})
    if (value && !is_valid_header_value(*value)) return refuse(InvalidHeaderString);
  for (const auto& cookie : options.cookies)
    if (!is_valid_header_value(cookie)) return refuse(NotAValidCookieString);
  return {};
}

/// Through stdio, a caller could read and write any file or descriptor of the server.
Checked<> refuse_stdio(const std::optional<std::string>& text, ConnectionRole role) {
  if (!text) return {};
  const auto connection = ConnectionString::parse(*text, role);
  if (connection && connection->protocol == LlmProvider::Stdio)
    return refuse(StdioNotAllowedInHttpServerMode);
  return {};
}

Checked<> check_options(const HttpRequestParams& params, const RenderOptions& options) {
  if (params.emulate_geolocation) QUOVIX_TRY(GeoUri::parse(*params.emulate_geolocation));
  // A caller is told this among the values of the render, before its other options are looked at;
  // the command line reports it with the syntax of its selectors.
  if (options.markdown_selector && trim(*options.markdown_selector).empty())
    return refuse(InvalidMarkdownSelector);
  QUOVIX_TRY(check_link_selectors(options));
  QUOVIX_TRY(check_crawl_scope(options));
  if (options.crawl_url_is_sitemap && options.navigate) return refuse(SitemapWithNavigate);
  if (options.crawl_max_links == 0U) return refuse(ZeroMaxLinks);
  QUOVIX_TRY(check_header_syntax(options));
  QUOVIX_TRY(check_headers_and_cookies(options));
  QUOVIX_TRY(check_output_options(options, Dialect::Api));
  QUOVIX_TRY(check_encoders(options));
  QUOVIX_TRY(check_model_options(options));
  QUOVIX_TRY(refuse_stdio(options.llm_format_model, ConnectionRole::Formatter));
  return refuse_stdio(options.navigator_type, ConnectionRole::Navigator);
}

/// Each role takes the caller's connection, else the server's, else it borrows the other role's.
Checked<> choose_back_ends(RenderRequest& request, const HttpRequestParams& params,
                           const QuovixArgs& server) {
  const auto can_lend = [](const auto& text) { return text && infer_connection(*text); };
  request.llm_format_model = params.llm_format_model;
  if (!request.navigator_type) request.navigator_type = server.navigator_type;

  if (request.navigate && !request.navigator_type && !can_lend(server.llm_format_model)) {
    if (!can_lend(params.llm_format_model)) return refuse(NavigatorTypeNotConfigured);
    request.navigator_type = params.llm_format_model;
  }
  const bool has_formatter =
      params.llm_format_model || server.llm_format_model || can_lend(server.navigator_type);
  if (is_llm_output(request.output_type) && !has_formatter) {
    if (!can_lend(params.navigator_type)) return refuse(LlmFormatterNotConfigured);
    request.llm_format_model = params.navigator_type;
  }
  return {};
}

Checked<TempPath> make_input_directory(const HttpRequestParams& params, const fs::path& temp_dir) {
  if (!is_data_uri(params.url) && !params.navigator_file) return TempPath();
  auto directory = TempPath::create_directory(temp_dir, "request-");
  if (directory) return std::move(*directory);
  log::error("Tempfile creation error: {}", directory.error());
  return refuse(CannotCreateTempFile);
}

/// A caller's page is shown as if it were the only file of a machine, at the root, so that neither
/// the page nor what is made of it tells where the server keeps it.
Checked<RenderTarget> resolve_target(const std::string& url, const fs::path& inputs) {
  if (!is_data_uri(url)) return RenderTarget{to_string(Url::parse(url).value())};
  const auto file = convert_data_uri_to_file(url, inputs);
  if (!file) return refuse(DataUriDecodeFailed, file.error());
  auto path = file_url_path(*file).value();
  return RenderTarget{.url = file_url("/" / path.filename()), .page_file = std::move(path)};
}

Checked<TextMap> write_navigator_files(const TextMap& sources, const fs::path& inputs) {
  TextMap files;
  for (const auto& [name, source] : sources) {
    if (!is_data_uri(source)) return refuse(NavigatorFileNotDataUri, name);
    const auto path = materialize_data_uri_file(source, inputs, name);
    if (!path) return refuse(InvalidNavigatorFile, fmt::format("{}: {}", name, path.error()));
    files[name] = path->native();
  }
  return files;
}

/// A caller may spill less than the server allows, never more.
void bound_spill(RenderRequest& request, std::uint64_t bound) {
  request.archive_spill_max_bytes =
      std::min(request.archive_spill_max_bytes.value_or(bound), bound);
}

void drop_sidecars(RenderRequest& request) {
  for (auto* path : request.sidecar_paths()) path->reset();
  request.axtree_sidecar.reset();
  request.navigator_video.reset();
}

Checked<MappedRequest> build(const HttpRequestParams& params, const QuovixArgs& server,
                             const ServerDirectories& directories) {
  const auto id = Uuid::random();
  QUOVIX_TRY_ASSIGN(auto options, default_options(params, server));
  apply_params(params, (directories.asset_dir.value_or("") / to_string(id)).native(), options);
  QUOVIX_TRY(check_options(params, options));

  QUOVIX_TRY_ASSIGN(auto inputs, make_input_directory(params, directories.temp_dir));
  QUOVIX_TRY_ASSIGN(auto target, resolve_target(params.url, inputs.path()));
  QUOVIX_TRY_ASSIGN(auto request, build_render_request(options, std::move(target)));
  QUOVIX_TRY(choose_back_ends(request, params, server));
  if (params.navigator_file) {
    QUOVIX_TRY_ASSIGN(request.navigator_files,
                      write_navigator_files(*params.navigator_file, inputs.path()));
  }
  request.request_id = id;
  request.from_remote_caller = true;
  request.output_path =
      directories.temp_dir / fmt::format("{}.{}", id, extension(request.output_type));
  request.navigator_credentials = params.navigator_credential.value_or(TextMap());
  request.har_capture_bodies = params.har_capture_bodies;
  bound_spill(request, directories.spill_bound);
  request.download_max_bytes = directories.download_bound;
  if (!directories.asset_dir) drop_sidecars(request);
  return MappedRequest{std::move(request), std::move(inputs)};
}

}  // namespace

Result<MappedRequest> map_request(const HttpRequestParams& params, const QuovixArgs& server,
                                  const ServerDirectories& directories) {
  if (!is_data_uri(params.url)) {
    if (const auto url = Url::parse(params.url); !url || !url->is_http())
      return fail("URL is invalid");
  }
  // The browser refuses a page with no processor, which would be the server's failure.
  if (params.emulate_hardware_concurrency == 0U)
    return fail("Request arguments invalid: emulate_hardware_concurrency must be at least 1");
  if (params.navigator_file && params.navigator_file->size() > kMaxNavigatorFiles)
    return fail("Request arguments invalid: navigator_file holds more than {} files",
                kMaxNavigatorFiles);
  auto mapped = build(params, server, directories);
  if (!mapped) return fail("Request arguments invalid: {}", mapped.error());

  auto& request = mapped->request;
  const bool no_timeout = params.no_timeout == true;
  if (auto applied = request.apply_timeout(params.timeout, no_timeout); !applied)
    return fail("Request arguments error: {}", applied.error());
  if (!request.process_timeout && !no_timeout && !is_web_archive(request.output_type))
    request.process_timeout = server.process_timeout_wait_time();
  return std::move(*mapped);
}

std::string request_diagnostics(const HttpRequestParams& params, const QuovixArgs& server) {
  QuovixArgs args;
  apply_params(params, "output", args);
  // Only their number shows on a command line.
  args.navigator_credentials.resize(params.navigator_credential.value_or(TextMap()).size());
  args.navigator_files.resize(params.navigator_file.value_or(TextMap()).size());
  // The command line refuses these without their sidecar.
  if (!args.har) args.har_capture_bodies = false;
  if (!args.navigator_captures_video)
    args.navigator_video_width = args.navigator_video_height = std::nullopt;

  auto fields = params.to_json();
  fields.erase("diagnostics");
  return generate_diagnostics(server, reproduce(args, fields, server_address(server)));
}

}  // namespace quovix
