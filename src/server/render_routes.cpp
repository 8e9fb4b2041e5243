/*
 * Serves renders over GET and POST. Both handlers read the parameters, check the caller and end in
 * `process_render_request`, which runs the render and turns its outcome into a response. GET first
 * tries the cache, and a successful render from either handler is stored there when a cache exists
 * and the digest could be computed. File, digest and cache work blocks, so it is sent to
 * `on_pool`, and durations are recorded as "hit" or "miss".
 */
#include <fcntl.h>

#include "base/log.h"
#include "server/cache_headers.h"
#include "server/content_digest.h"
#include "server/file_response.h"
#include "server/render_execution.h"
#include "server/request_reading.h"
#include "server/routes.h"
#include "web/mime.h"

namespace quovix {
namespace {

using http::Response;

/// Blocks. The response holds the file open, so that its name can go at once.
Response respond_with_render(const RenderedFile& rendered, const HttpRequestParams& params,
                             ServerCache* cache) {
  const auto& path = rendered.file.path();
  auto file = open_file(path, O_RDONLY);
  if (!file) return Response(404, "File not found: " + file.error());

  auto start = Clock::now();
  // The digest has to be taken here, because the descriptor moves into the response below.
  auto digest = compute_content_digest(file->get());
  log::debug("Content-Digest computation completed duration_ms={} success={}",
             to_milliseconds(Clock::now() - start), digest.has_value());

  bool is_download = rendered.output_type == OutputType::Download;
  // A download has no fixed type of its own, so its type is derived from the file's path.
  auto content_type = is_download ? mime_for_path(path) : mime_type(rendered.output_type);
  auto response = file_response(std::move(*file), content_type, is_download);
  response.add_header("Server-Timing", fmt::format("total;dur={:.2f}", rendered.elapsed_ms));
  if (digest) response.add_header("Content-Digest", *digest);
  if (cache) {
    CachedEntry entry{SystemClock::now(), std::string(content_type), digest.value_or("")};
    // Without a digest nothing is stored, since a lookup accepts a body only if its digest equals
    // the stored etag. The cache headers are still applied, with an empty etag in the entry.
    if (digest) cache->store(cache_key_for(*cache, params), path, entry);
    apply_cache_headers(response, entry, cache->ttl(), std::nullopt);
  }
  for (const auto& link : rendered.asset_links) response.add_header("Link", link);
  return response;
}

/// Blocks.
std::optional<Response> respond_from_cache(ServerCache& cache, const http::Request& request,
                                           const HttpRequestParams& params) {
  auto now = SystemClock::now();
  auto hit = cache.lookup(cache_key_for(cache, params), now);
  if (!hit) return std::nullopt;

  // Starts as 304 and is replaced by a full response only if the caller's copy is out of date.
  // Only the body is moved out of the hit, because the entry is still needed for the headers
  // below.
  Response response(304);
  if (!is_not_modified(request, hit->entry)) {
    response = file_response(std::move(hit->body), hit->entry.content_type);
    response.add_header("Content-Digest", hit->entry.etag);
  }
  // The last argument is the entry's age: one created 40 seconds ago passes 40 seconds, whereas a
  // new render passes none.
  apply_cache_headers(response, hit->entry, cache.ttl(), now - hit->entry.created_at);
  return response;
}

Task<Response> process_render_request(ServerState& state, const HttpRequestParams& params,
                                      const RequestLabels& labels, Instant start) {
  auto outcome = co_await execute_render(state, params, labels.endpoint);
  if (auto* report = std::get_if<DiagnosticsReport>(&outcome))
    co_return Response::plain_text(200, std::move(report->text));

  auto* failure = std::get_if<RenderFailure>(&outcome);
  // `outcome` stays in this coroutine's frame, so the rendered file keeps its name until
  // `respond_with_render` has opened it. A failure that echoes input goes out as plain text, so
  // that a browser does not read it as markup.
  auto response = !failure ? co_await on_pool([&] {
    return respond_with_render(std::get<RenderedFile>(outcome), params, state.cache.get());
  })
                  : failure->echoes_input
                      ? Response::plain_text(failure->http_status, std::move(failure->http_text))
                      : Response(failure->http_status, std::move(failure->http_text));
  state.metrics.record_request_duration(labels.format, "miss", response.status,
                                        Clock::now() - start);
  co_return response;
}

}  // namespace

Task<Response> render_get_handler(ServerState& state, const http::Request& request) {
  auto start = Clock::now();
  auto params = read_query_params(request);
  if (!params) co_return std::move(params.error());
  RequestLabels labels{RequestEndpoint::Get, requested_format_label(*params)};
  // This comes before the cache lookup, so a refused caller learns nothing about what is cached.
  if (auto pass = state.access.authorize(request, labels); !pass) co_return std::move(pass.error());

  if (state.cache) {
    auto hit = co_await on_pool([&] { return respond_from_cache(*state.cache, request, *params); });
    if (hit) {
      state.metrics.record_request_duration(labels.format, "hit", hit->status,
                                            Clock::now() - start);
      co_return std::move(*hit);
    }
  }
  co_return co_await process_render_request(state, *params, labels, start);
}

Task<Response> render_post_handler(ServerState& state, const http::Request& request) {
  auto start = Clock::now();
  auto params = co_await on_pool([&] { return read_posted_params(request); });
  if (!params) co_return std::move(params.error());
  RequestLabels labels{RequestEndpoint::Post, requested_format_label(*params)};
  // A POST needs `authenticate`, where GET uses `authorize`. No lookup follows, so its duration
  // counts as a "miss" even if the cache holds an entry.
  if (auto pass = state.access.authenticate(request, labels); !pass)
    co_return std::move(pass.error());
  co_return co_await process_render_request(state, *params, labels, start);
}

}  // namespace quovix
