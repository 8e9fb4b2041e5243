#pragma once

#include "http/message.h"
#include "server/server_state.h"

namespace quovix {

/// `GET /`: renders the query's request, or answers it from the cache.
Task<http::Response> render_get_handler(ServerState& state, const http::Request& request);

/// `POST /`: always renders the JSON body's request, and refreshes the cache.
Task<http::Response> render_post_handler(ServerState& state, const http::Request& request);

/// `DELETE /`: purges one request's cache entry or, without arguments, all of them.
Task<http::Response> render_delete_handler(ServerState& state, const http::Request& request);

/// `GET /assets`: a sidecar file that a Link header offered.
Task<http::Response> serve_asset_handler(ServerState& state, const http::Request& request);

/// `GET /status`: the number of renders in progress. Open to everybody.
Task<http::Response> status_handler(ServerState& state, const http::Request& request);

Task<http::Response> metrics_handler(ServerState& state, const http::Request& request);
Task<http::Response> openapi_handler(ServerState& state, const http::Request& request);

}  // namespace quovix
