#include <fcntl.h>

#include <algorithm>

#include "api/openapi.h"
#include "base/json.h"
#include "pipeline/event_loop.h"
#include "server/file_response.h"
#include "server/routes.h"
#include "web/percent_encoding.h"

namespace quovix {

using http::Response;

Task<Response> serve_asset_handler(ServerState& state, const http::Request& request) {
  if (auto pass = state.access.authorize(request, {RequestEndpoint::Assets, "none"}); !pass)
    co_return std::move(pass.error());
  if (!state.asset_store) co_return Response(404, "Additional assets are disabled");

  auto pairs = parse_form(request.query);
  auto name = std::ranges::find(pairs, "file", &FormPairs::value_type::first);
  if (name == pairs.end()) co_return Response(400, "Missing file parameter");
  if (auto path = state.asset_store->resolve(name->second, Clock::now())) {
    auto response = co_await on_pool([&] -> std::optional<Response> {
      auto file = open_file(*path, O_RDONLY);
      if (!file) return std::nullopt;
      return file_response(std::move(*file), mime_for_filename(name->second));
    });
    if (response) co_return std::move(*response);
  }
  co_return Response(404, "Asset not found or expired");
}

Task<Response> status_handler(ServerState& state, const http::Request&) {
  co_return Response::plain_text(200, std::to_string(state.loop.active_requests()));
}

Task<Response> metrics_handler(ServerState& state, const http::Request& request) {
  if (auto pass = state.access.authorize_metrics(request); !pass) co_return std::move(pass.error());
  co_return Response::plain_text(200, state.metrics.render(state.loop.queued_requests()));
}

Task<Response> openapi_handler(ServerState&, const http::Request&) {
  static const std::string document = dump_json(openapi_document());
  Response response(200, document);
  response.add_header("Content-Type", "application/json");
  co_return response;
}

}  // namespace quovix
