/*
 * Removes one cached render or all of them, and answers with the result. The handler reads the
 * arguments before it authorizes, because both the label and the signature check need them, and it
 * touches the cache only once the caller is let in. Absent arguments select the full purge.
 * Reading and purging go through `on_pool`.
 */
#include "base/log.h"
#include "server/render_execution.h"
#include "server/request_reading.h"
#include "server/routes.h"

namespace quovix {
namespace {

using http::Response;

Response purge_failed() { return Response::plain_text(500, "Could not purge the cache\n"); }

Response purge_all(ServerCache& cache) {
  auto removed = cache.expire_all();
  if (!removed) {
    log::error("server cache expire-all failed error={}", removed.error());
    return purge_failed();
  }
  log::debug("server cache purged in full removed={}", *removed);
  return Response(204);
}

Response purge_one(ServerCache& cache, const HttpRequestParams& params) {
  auto key = cache_key_for(cache, params);
  // `expire` deletes a stale entry too, but gives false for it, so the caller then gets 410 just
  // as if there had been no entry.
  auto was_fresh = cache.expire(key, SystemClock::now());
  if (!was_fresh) {
    log::error("server cache expire lookup failed key={} error={}", key, was_fresh.error());
    return purge_failed();
  }
  return *was_fresh ? Response(204)
                    : Response::plain_text(410, "Nothing cached for these arguments\n");
}

/// A signature covers only the query, so a body may select nothing else.
bool is_named_by_query(const HttpRequestParams& params, const http::Request& request) {
  auto signed_params = read_query_params(request);
  // Comparing the serialized records, not the raw text, lets a body pass whenever it yields the
  // same record as the query. A purge without a body was read from that query already and matches
  // itself.
  return signed_params && signed_params->to_json() == params.to_json();
}

}  // namespace

Task<Response> render_delete_handler(ServerState& state, const http::Request& request) {
  if (!state.cache) co_return Response(404);
  auto read = co_await on_pool([&] { return read_purge_params(request); });
  if (!read) co_return std::move(read.error());

  const auto& params = *read;
  RequestLabels labels{RequestEndpoint::Delete, params ? requested_format_label(*params) : "all"};
  auto pass = state.access.authorize(request, labels);
  if (!pass) co_return std::move(pass.error());
  if (*pass == Proof::Signature && params && !is_named_by_query(*params, request))
    co_return state.access.refuse_as_unsigned(labels);

  co_return co_await on_pool(
      [&] { return params ? purge_one(*state.cache, *params) : purge_all(*state.cache); });
}

}  // namespace quovix
