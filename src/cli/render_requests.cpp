#include "cli/render_requests.h"

#include <algorithm>

#include "base/json.h"
#include "base/product.h"
#include "base/text.h"
#include "cli/formats.h"
#include "cli/inputs.h"
#include "request/option_checks.h"
#include "web/data_uri.h"

namespace quovix {
namespace {

using enum ArgumentError::Kind;

Checked<InputContext> input_context(const QuovixArgs& args, const fs::path& temp_dir) {
  InputContext context{.temp_dir = temp_dir, .is_sitemap = args.crawl_url_is_sitemap.has_value()};
  if (!args.input_mimetype) return context;
  context.mime = parse_input_mimetype(*args.input_mimetype);
  if (!context.mime) return refuse(UnknownInputMimetype, *args.input_mimetype);
  if (!args.has_local_file_urls()) return refuse(InputMimetypeRequiresLocalInput);
  return context;
}

Checked<TextMap> navigator_credentials(const QuovixArgs& args) {
  TextMap credentials;
  for (const auto& entry : args.navigator_credentials) {
    const auto pair = split_once(entry, "=");
    // Without a name, the whole entry may be the secret.
    if (!pair) return refuse(InvalidNavigatorCredential, kFiltered);
    credentials[std::string(trim(pair->first))] = trim(pair->second);
  }
  return credentials;
}

Checked<fs::path> navigator_file(std::string_view name, std::string_view source,
                                 const fs::path& temp_dir) {
  if (is_data_uri(source)) {
    auto path = materialize_data_uri_file(source, temp_dir, name);
    if (!path) return refuse(InvalidNavigatorFile, fmt::format("{}: {}", name, path.error()));
    return *path;
  }
  std::error_code error;
  auto path = fs::canonical(source, error);
  if (error || !fs::is_regular_file(path, error)) return refuse(FileDoesNotExist, source);
  return path;
}

Checked<TextMap> navigator_files(const QuovixArgs& args, const fs::path& temp_dir) {
  TextMap files;
  for (const auto& entry : args.navigator_files) {
    const auto pair = split_once(entry, "=");
    if (!pair || trim(pair->first).empty() || trim(pair->second).empty())
      return refuse(InvalidNavigatorFile, entry);
    const std::string name(trim(pair->first));
    QUOVIX_TRY_ASSIGN(const auto path, navigator_file(name, trim(pair->second), temp_dir));
    if (!is_valid_utf8(path.native())) return refuse(InvalidNavigatorFile, entry);
    files[name] = path.native();
  }
  return files;
}

Checked<std::optional<std::string>> user_script(const QuovixArgs& args) {
  if (!args.javascript_file) return args.javascript;
  auto script = read_file(*args.javascript_file);
  if (script && is_valid_utf8(*script)) return std::move(*script);
  log::error("Error reading Javascript file {}, {}", json_quote(args.javascript_file->string()),
             script ? "not valid UTF-8" : script.error());
  return refuse(CannotReadJavascriptFile);
}

fs::path default_file_name(OutputType type) {
  return fmt::format("quovix-{}-{}.{}", format_local(SystemClock::now(), "%Y%m%dT%H%M%SZ"),
                     default_file_stem(type), extension(type));
}

void set_output_path(RenderRequest& request, const QuovixArgs& args, const fs::path& temp_dir) {
  const auto type = request.output_type;
  request.output_to_stdout = args.writes_to_stdout();
  request.output_path_explicit = args.file_name.has_value();
  request.output_path = request.output_to_stdout
                            ? temp_dir / fmt::format("{}.{}", request.request_id, extension(type))
                            : args.file_name.value_or(default_file_name(type));
  request.trace_gzip = resolve_trace_gzip(
      type == OutputType::Trace ? request.output_path : request.trace_path, args.trace_no_gzip);
}

/// Turns "shots/page.png" into "shots/page-2.png", and likewise every sidecar.
Checked<> number_paths(RenderRequest& request, size_t number) {
  std::vector<fs::path*> paths;
  if (!request.output_to_stdout) paths.push_back(&request.output_path);
  if (request.axtree_sidecar) paths.push_back(&request.axtree_sidecar->path);
  if (request.navigator_video) paths.push_back(&request.navigator_video->path);
  for (auto* sidecar : request.sidecar_paths())
    if (*sidecar) paths.push_back(&**sidecar);
  for (auto* path : paths) {
    if (!path->has_extension()) return refuse(CannotComputeSequenceName);
    path->replace_filename(fmt::format("{}-{}{}", path->stem(), number, path->extension()));
  }
  return {};
}

}  // namespace

Checked<std::vector<RenderRequest>> render_requests(const QuovixArgs& args,
                                                    const fs::path& temp_dir) {
  QUOVIX_TRY(check_encoders(args));
  QUOVIX_TRY_ASSIGN(const auto context, input_context(args, temp_dir));
  QUOVIX_TRY(check_model_options(args));
  QUOVIX_TRY_ASSIGN(const auto credentials, navigator_credentials(args));
  QUOVIX_TRY_ASSIGN(const auto files, navigator_files(args, temp_dir));
  QUOVIX_TRY_ASSIGN(const auto script, user_script(args));
  if (std::ranges::count(args.urls, "-") > 1) return refuse(CannotSupplyStdinMultipleTimes);

  std::vector<RenderRequest> requests;
  for (const auto& url : args.urls) {
    QUOVIX_TRY_ASSIGN(auto target, resolve_input(url, context));
    QUOVIX_TRY_ASSIGN(auto request, build_render_request(args, std::move(target)));
    request.javascript_to_inject = script;
    request.navigator_credentials = credentials;
    request.navigator_files = files;
    set_output_path(request, args, temp_dir);
    if (args.urls.size() > 1) QUOVIX_TRY(number_paths(request, requests.size() + 1));
    requests.push_back(std::move(request));
  }
  return requests;
}

}  // namespace quovix
