/*
 * Turns a caller's parameters into a render on the event loop, and every ending of it into a
 * `RenderOutcome`. `render` maps the parameters to a request, waits for the loop and hands the
 * completion to `to_outcome`, where the `describe` overloads choose a status and texts for a
 * failed render. `execute_render` wraps this, answers diagnostics without rendering, and counts
 * what came out.
 */
#include "server/render_execution.h"

#include "api/request_mapping.h"
#include "base/log.h"
#include "base/utility.h"
#include "pipeline/event_loop.h"
#include "server/disk_bounds.h"

namespace quovix {
namespace {

// Where only two values are returned, `tool_text` takes its default, a copy of `http_text`, so
// both kinds of caller read the same words.
RenderFailure describe(const EnvironmentError& error) {
  log::error("Error setting up environment for request, {}", error);
  auto text = to_string(RenderStatus(error));
  switch (error.kind) {
    case EnvironmentError::UrlBlockedByIpFilter:
    case EnvironmentError::UrlBlockedByAdblock:
      return {403, to_string(error), text};
    case EnvironmentError::DnsResolutionFailed:
      return {502, to_string(error), text};
    case EnvironmentError::SitemapResolutionFailed:
      return {400, error.reason, text};
    case EnvironmentError::DownloadTooLarge:
      return {507, error.reason};
    default:
      return {500, text};
  }
}

RenderFailure describe(const LoadError& error, const Uuid& request_id) {
  if (error.kind == LoadError::HttpError)
    return {502, fmt::format("Upstream returned HTTP status {}", error.code)};
  log::warn("Load failed for request {}: {}", request_id, error);
  return {502, fmt::format("Load failed: {}", error)};
}

RenderFailure describe(const RenderStatus& status, const Uuid& request_id) {
  // A nested error is more specific than the status around it, so it is examined first and `kind`
  // decides only when there is none. A load error with an upstream 404, for example, becomes a 502
  // whose text names 404.
  if (const auto* error = std::get_if<EnvironmentError>(&status.detail)) return describe(*error);
  if (const auto* error = std::get_if<LoadError>(&status.detail))
    return describe(*error, request_id);
  switch (status.kind) {
    case RenderStatus::Timeout:
    case RenderStatus::ShutdownRequested:
      return {408, "Timed out", "Render timed out"};
    case RenderStatus::EncodingFailed:
      log::error("Encoding failed for request: {}", status.detail_text());
      return {500, to_string(status)};
    case RenderStatus::RobotsDisallowed:
      log::warn("Request blocked by robots.txt for {}", status.detail_text());
      return {403, to_string(status)};
    default:
      log::error("Request {} failed: {}", request_id, status);
      return {500, to_string(status), fmt::format("Internal error: {}", status)};
  }
}

RenderOutcome to_outcome(const ServerState& state, const RenderRequest& request,
                         CompletionAction completion) {
  if (std::holds_alternative<CapacityExceeded>(completion))
    return RenderFailure{429, "Too many requests", "Server is at capacity, try again later"};
  if (std::holds_alternative<QueueTimeout>(completion))
    return RenderFailure{408, "Timed out while waiting in queue"};
  if (const auto* failed = std::get_if<RenderFailed>(&completion))
    return describe(failed->status, request.request_id);

  // The failures have been handled above, so only a completed file remains. `std::get` throws on
  // any other alternative, so a new kind of completion needs its own branch before this line.
  auto& completed = std::get<CompletedFile>(completion);
  RenderedFile rendered{std::move(completed.file), completed.output_type, request.request_id,
                        request.elapsed_time_msecs()};
  for (const auto& name : completed.additional_assets)
    rendered.asset_links.push_back(state.asset_store->link(name, state.access.signing()));
  return rendered;
}

Task<RenderOutcome> render(ServerState& state, const HttpRequestParams& params) {
  ServerDirectories directories{state.temp_dir};
  if (state.asset_store) directories.asset_dir = state.asset_store->directory();
  auto mapped = co_await on_pool([&] {
    // Both bounds must be set before `map_request`, which receives them inside `directories`.
    directories.spill_bound = spill_bound(state.args, state.temp_dir);
    directories.download_bound = download_bound(state.args, state.temp_dir);
    return map_request(params, state.args, directories);
  });
  // The mapping error may quote the caller's input, hence the final `true`, which makes the REST
  // handler answer in plain text.
  if (!mapped) co_return RenderFailure{400, mapped.error(), "Bad request: " + mapped.error(), true};

  // However the render ends, its sidecars' lifetime starts then, and the sweep will take them.
  ScopeExit register_sidecars([&] {
    // Runs while `mapped` still exists, since locals are destroyed in reverse order, and also when
    // a cancelled coroutine's frame is destroyed.
    for (const auto& path : mapped->request.sidecar_files())
      state.asset_store->register_asset(path.filename(), Clock::now());
  });
  auto in_flight = state.metrics.render_in_flight();
  co_return to_outcome(state, mapped->request, co_await state.loop.serve(mapped->request));
}

}  // namespace

Task<RenderOutcome> execute_render(ServerState& state, const HttpRequestParams& params,
                                   RequestEndpoint endpoint) {
  // Diagnostics return here, before the outcome is counted.
  if (params.diagnostics.value_or(false))
    co_return DiagnosticsReport{
        co_await on_pool([&] { return request_diagnostics(params, state.args); })};

  auto outcome = co_await render(state, params);
  const auto* rendered = std::get_if<RenderedFile>(&outcome);
  // A success is labelled by the type that was produced, a failure by the type that was asked for,
  // which is PNG if the caller named none.
  auto format = rendered ? extension(rendered->output_type) : requested_format_label(params);
  state.metrics.record_request_outcome({endpoint, format}, rendered != nullptr);
  co_return outcome;
}

std::string_view requested_format_label(const HttpRequestParams& params) {
  return extension(params.output_type.value_or(OutputType::PNG));
}

}  // namespace quovix
