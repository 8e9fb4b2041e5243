/*
 * Lists the MCP tools and runs them by name from one table, `kTools`, which serves both
 * `list_tools` and `call_tool`. A render goes through `execute_render`, and `deliver` then either
 * returns the output inline or moves it into the resources directory and answers with a link.
 * `fetch_resource` takes such a link back and reads the staged file. File work is handed to
 * `on_pool`, which keeps it off the event loop. Failures inside a tool become error results rather
 * than protocol errors.
 */
#include "mcp/tools.h"

#include <algorithm>

#include "api/request_schema.h"
#include "base/text.h"
#include "mcp/texts/fetch_resource.md.h"
#include "mcp/texts/list_emulation_devices.md.h"
#include "mcp/texts/render.md.h"
#include "mcp/tool_result.h"
#include "request/device.h"
#include "server/render_execution.h"

namespace quovix {
namespace {

constexpr std::uint64_t kMaxInlineImageBytes = 1024 * 1024;

Json bad_arguments(std::string_view reason) {
  return error_result(fmt::format("failed to deserialize parameters: {}", reason));
}

// Decides between a link and inline content. Images are staged only above the limit, so one of
// exactly 1 MiB stays inline, and BMP stays inline at any size. Videos, web archives, PDF and
// MHTML are staged even when small; whatever is left, such as text, is inline.
bool is_staged(OutputType type, std::uint64_t size) {
  if (is_image(type)) return type != OutputType::BMP && size > kMaxInlineImageBytes;
  return is_video(type) || is_web_archive(type) || type == OutputType::PDF ||
         type == OutputType::MHTML;
}

Result<> stage(const fs::path& file, const fs::path& target) {
  // A rename cannot cross file systems, so a failed one falls back to copying the contents, which
  // leaves the source file in place.
  if (rename(file.c_str(), target.c_str()) == 0) return {};
  // Taken before the copy, whose own system calls may overwrite `errno`; the message reports both
  // causes.
  auto rename_error = os_error();
  auto copied = copy_contents(file, target);
  if (copied) return {};
  return fail("Failed to stage rendered output for resource handoff: rename={}, copy={}",
              rename_error, copied.error());
}

/// Blocks.
Json deliver(const RenderedFile& rendered, const fs::path& resources_dir) {
  const auto& path = rendered.file.path();
  std::error_code error;
  auto size = fs::file_size(path, error);
  if (error) return error_result("Failed to stat rendered output: " + os_error(error.value()));

  if (is_staged(rendered.output_type, size)) {
    // The name has the `<request_id>.<extension>` form that `fetch_resource` expects in a URI, and
    // its extension is what the type is later guessed from.
    auto name = fmt::format("{}.{}", rendered.request_id, extension(rendered.output_type));
    auto staged = stage(path, resources_dir / name);
    return staged ? resource_link_result(name, size, rendered.output_type)
                  : error_result(staged.error());
  }
  auto bytes = read_file(path);
  if (!bytes) return error_result("Failed to read rendered output: " + bytes.error());
  return inline_content_for_bytes(rendered.output_type, *bytes);
}

Task<Json> render(ServerState& state, const Json& arguments) {
  auto params = HttpRequestParams::from_json(arguments);
  if (!params) co_return bad_arguments(params.error());
  // Bodies would flood the context of the model that reads the answer.
  if (!params->har_capture_bodies) params->har_capture_bodies = false;

  auto outcome = co_await execute_render(state, *params, RequestEndpoint::Mcp);
  if (auto* report = std::get_if<DiagnosticsReport>(&outcome)) co_return text_result(report->text);
  if (auto* failure = std::get_if<RenderFailure>(&outcome))
    co_return error_result(failure->tool_text);
  // The lambda borrows `outcome` and `state`. That holds because this coroutine stays suspended,
  // with `outcome` in its frame, until `deliver` has returned.
  co_return co_await on_pool(
      [&] { return deliver(std::get<RenderedFile>(outcome), state.mcp_resources_dir); });
}

Task<Json> list_emulation_devices(ServerState&, const Json&) {
  co_return structured_result(format_device_list_json());
}

Task<Json> fetch_resource(ServerState& state, const Json& arguments) {
  auto uri = as_string(member(arguments, "uri"));
  if (!uri)
    co_return bad_arguments(arguments.contains("uri") ? "uri: expected a string"
                                                      : "missing field `uri`");
  auto name = parse_render_uri(*uri);
  if (!name)
    co_return error_result(fmt::format(
        "URI {} is not a recognized quovix resource (expected {}<request_id>.<extension>)",
        json_quote(*uri), kRenderUriPrefix));

  co_return co_await on_pool([&] {
    auto bytes = read_file(state.mcp_resources_dir / *name);
    // The type is not stored with the artifact, so it is derived from the extension, with PNG for
    // a name that gives none. `is_staged` is not consulted here: a large file that `render` only
    // linked to comes back whole.
    if (bytes)
      return inline_content_for_bytes(guess_output_type(*name).value_or(OutputType::PNG), *bytes);
    return error_result(
        fmt::format("Resource not available: {}. The render artifact may have been cleaned up, or "
                    "this URI was not produced by this server in the current session.",
                    bytes.error()));
  });
}

Json no_arguments_schema() { return {{"properties", Json::object()}, {"type", "object"}}; }

Json fetch_resource_schema() {
  Json uri{{"description",
            "The `quovix://render/<request_id>.<extension>` URI to fetch. This is\n"
            "the URI returned in the `resource_link` content block of an earlier\n"
            "`render` tool result."},
           {"type", "string"}};
  return {{"$schema", "https://json-schema.org/draft/2020-12/schema"},
          {"description", "Input shape for the `fetch_resource` MCP tool."},
          {"properties", {{"uri", uri}}},
          {"required", {"uri"}},
          {"title", "FetchResourceParams"},
          {"type", "object"}};
}

// One row of the tool table. The schema is a function because a `Json` value cannot be part of a
// constexpr table, so it is built at each listing.
struct Tool {
  std::string_view name;
  std::string_view description;
  Json (*input_schema)();
  Task<Json> (*call)(ServerState&, const Json& arguments);
};

constexpr Tool kTools[] = {
    {"fetch_resource", embedded::fetch_resource_md, fetch_resource_schema, fetch_resource},
    {"list_emulation_devices", embedded::list_emulation_devices_md, no_arguments_schema,
     list_emulation_devices},
    {"render", embedded::render_md, tool_input_schema, render},
};

}  // namespace

Json list_tools() {
  auto tools = Json::array();
  for (const auto& tool : kTools)
    tools.push_back({{"name", tool.name},
                     {"description", trim_end(tool.description)},
                     {"inputSchema", tool.input_schema()}});
  return {{"tools", std::move(tools)}};
}

Task<RpcResult> call_tool(ServerState& state, const Json& params,
                          const std::optional<std::string>& repeated_argument) {
  const auto* tool = std::ranges::find(kTools, string_member(params, "name"), &Tool::name);
  // An unknown tool is the one case here that gives a protocol error. The repeated argument below
  // is reported as a tool result, and only once the tool is known to exist.
  if (tool == std::end(kTools))
    co_return std::unexpected(RpcError{RpcError::InvalidParams, "tool not found"});
  if (repeated_argument)
    co_return bad_arguments(
        fmt::format("duplicate field `{}`", ellipsize(*repeated_argument, 100)));
  const auto& arguments = member(params, "arguments");
  // Tools take their arguments by reference and may suspend, so the empty object for a call
  // without arguments has to live in this frame until the tool has finished.
  const auto none = Json::object();
  co_return co_await tool->call(state, arguments.is_null() ? none : arguments);
}

}  // namespace quovix
