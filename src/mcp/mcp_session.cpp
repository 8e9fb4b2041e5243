/*
 * Answers the MCP requests of one session. `answer` runs `dispatch` in a race with a wait for
 * cancellation, and `dispatch` picks the result by method name, from a handler or from the table
 * of fixed answers. `notify` and `close` change the shared state `cancelled_` and `closed_` and
 * then signal `changed_`, which makes the waiting tasks look again. `initialize` settles the
 * protocol version, on which some later answers depend.
 */
#include "mcp/mcp_session.h"

#include <algorithm>
#include <array>

#include "base/encoding.h"
#include "base/log.h"
#include "base/product.h"
#include "base/text.h"
#include "base/utility.h"
#include "mcp/texts/instructions.md.h"
#include "mcp/tool_result.h"
#include "mcp/tools.h"

namespace quovix {
namespace {

constexpr std::string_view kOwnVersion = "2025-11-25";
constexpr std::string_view kDraftVersion = "2026-07-28";
constexpr std::array<std::string_view, 5> kSupportedVersions{
    "2024-11-05", "2025-03-26", "2025-06-18", kOwnVersion, kDraftVersion};

std::unexpected<RpcError> invalid_params(std::string message) {
  return std::unexpected(RpcError{RpcError::InvalidParams, std::move(message)});
}

// Shared by `initialize` and `discover`, so both describe the server in the same way and differ
// only in the version and the added list.
Json server_information(std::string_view protocol_version) {
  return {{"protocolVersion", protocol_version},
          {"capabilities", {{"resources", Json::object()}, {"tools", Json::object()}}},
          {"serverInfo", {{"name", kProductName}, {"version", kVersion}}},
          {"instructions", trim_end(embedded::instructions_md)}};
}

Json discover() {
  auto information = server_information(kOwnVersion);
  information["supportedVersions"] = kSupportedVersions;
  return information;
}

Json list_resource_templates() {
  Json artifact{
      {"uriTemplate", fmt::format("{}{{filename}}", kRenderUriPrefix)},
      {"name", "quovix render artifact"},
      {"title", "Render artifacts"},
      {"description",
       "Binary outputs (PDF, MHTML, WARC, video, large images) produced by the `render` "
       "tool. The `filename` segment is `<request_id>.<extension>`. Fetch via "
       "`resources/read` against the full URI returned in the tool result's resource_link."}};
  return {{"resourceTemplates", Json::array({artifact})}};
}

/// The methods whose result depends on nothing.
constexpr std::pair<std::string_view, Json (*)()> kFixedAnswers[] = {
    {"tools/list", list_tools},
    {"resources/templates/list", list_resource_templates},
    {"resources/list", [] { return Json{{"resources", Json::array()}}; }},
    {"prompts/list", [] { return Json{{"prompts", Json::array()}}; }},
    {"completion/complete", [] { return Json{{"completion", {{"values", Json::array()}}}}; }},
    {"discover", discover},
};

}  // namespace

bool is_supported_protocol_version(std::string_view version) {
  return std::ranges::count(kSupportedVersions, version) > 0;
}

// Goes by name alone and does not look at the session's version. `kOwn` must list the methods that
// `dispatch` handles itself, so a new branch there needs an entry here; additions to
// `kFixedAnswers` are found without one.
bool McpSession::serves(std::string_view method) {
  constexpr std::string_view kOwn[] = {"initialize", "ping", "tools/call", "resources/read"};
  return std::ranges::count(kOwn, method) > 0 ||
         std::ranges::count(kFixedAnswers, method, [](const auto& entry) { return entry.first; }) >
             0;
}

Task<std::optional<std::string>> McpSession::answer(const RpcMessage& request) {
  // The key is the id as JSON text, which keeps the number 7 apart from the string "7". Requests
  // with the same id can run side by side, each with an entry of its own, and erasing by iterator
  // removes just this one.
  auto entry = cancelled_.emplace(dump_json(request.id), false);
  ScopeExit forget([&] { cancelled_.erase(entry); });

  std::optional<std::string> reply;
  auto work = [&]() -> Task<> {
    auto result = co_await dispatch(request);
    reply = co_await on_pool([&] { return rpc_reply(request.id, std::move(result)); });
  };
  auto cancellation = [&]() -> Task<> {
    co_await changed_.wait([&] { return closed_ || entry->second; });
  };
  // If the cancellation ends first, `reply` is still empty, and the caller gets no result to send.
  co_await race(work(), cancellation());
  co_return reply;
}

void McpSession::notify(const RpcMessage& message) {
  if (message.method == "notifications/initialized") log::info("client initialized");
  if (message.method != "notifications/cancelled") return;
  // Marks every running request with this id. An id that is not running matches nothing, so a
  // cancellation that comes too late has no effect.
  auto [entry, end] = cancelled_.equal_range(dump_json(member(message.params, "requestId")));
  for (; entry != end; ++entry) entry->second = true;
  // Wakes all waiters, but each tests its own condition again, so only the marked requests end.
  changed_.notify_all();
}

void McpSession::close() {
  closed_ = true;
  changed_.notify_all();
}

Task<> McpSession::wait_until_closed() {
  co_await changed_.wait([this] { return closed_; });
}

Task<RpcResult> McpSession::dispatch(const RpcMessage& request) {
  const auto& method = request.method;
  const auto& params = request.params;
  if (method == "initialize") co_return initialize(params);
  // On the draft revision `ping` falls through to the end and is answered as an unknown method.
  if (method == "ping" && !is_on_draft_revision()) co_return Json::object();
  if (method == "tools/call")
    co_return co_await call_tool(*state_, params, request.repeated_argument);
  if (method == "resources/read") co_return co_await read_resource(params);
  for (auto [name, result] : kFixedAnswers)
    if (name == method) co_return result();
  co_return std::unexpected(RpcError{RpcError::MethodNotFound, method});
}

RpcResult McpSession::initialize(const Json& params) {
  auto requested = as_string(member(params, "protocolVersion"));
  if (!requested) return invalid_params("missing field `protocolVersion`");
  if (!is_supported_protocol_version(*requested)) {
    log::warn("client requested unsupported protocol version; falling back to server default");
    // An unknown version is no error: the client is told the server's own version and can decide
    // whether to go on. Only a missing version, or one that is not a string, is refused.
    requested = kOwnVersion;
  }
  // Stored before replying, since `is_on_draft_revision` reads it for later requests.
  protocol_version_ = *requested;
  return server_information(protocol_version_);
}

Task<RpcResult> McpSession::read_resource(const Json& params) {
  auto uri = string_member(params, "uri");
  auto name = parse_render_uri(uri);
  if (!name)
    co_return invalid_params(
        fmt::format("URI {} is not a recognized quovix resource", json_quote(uri)));

  // Reading and encoding the file run on the pool, because artifacts such as videos can be large.
  auto blob = co_await on_pool([&]() -> Result<std::string> {
    QUOVIX_TRY_ASSIGN(auto bytes, read_file(state_->mcp_resources_dir / *name));
    return base64_encode(bytes);
  });
  // The text of the error is the same for both revisions, and only the code differs. The URI goes
  // along as data.
  if (!blob)
    co_return std::unexpected(
        RpcError{is_on_draft_revision() ? RpcError::InvalidParams : RpcError::ResourceNotFound,
                 "MCP resource not available: " + blob.error(),
                 {{"uri", uri}}});
  Json result;
  result["contents"].push_back(
      {{"uri", uri}, {"mimeType", mime_for_filename(*name)}, {"blob", std::move(*blob)}});
  co_return result;
}

// Versions are written as year, month and day with fixed widths, so comparing them as text puts
// them in order of time.
bool McpSession::is_on_draft_revision() const { return protocol_version_ >= kDraftVersion; }

}  // namespace quovix
