#include "server/router.h"

#include <algorithm>
#include <vector>

#include "base/log.h"
#include "base/text.h"
#include "server/routes.h"

namespace quovix {
namespace {

using http::Request;
using http::Response;

struct Route {
  std::string_view method;
  std::string_view path;
  Task<Response> (*handler)(ServerState&, const Request&);
};

constexpr Route kMetricsRoute{"GET", "/metrics", metrics_handler};

/// Lasts from a request's arrival until its response has been sent or given up.
class OpenExchange {
 public:
  OpenExchange(std::shared_ptr<ServerState> state, Metrics::GaugeGuard pending, bool will_end)
      : state_(std::move(state)), pending_(std::move(pending)), count_(will_end ? 1 : 0) {
    state_->open_exchanges += count_;
  }
  OpenExchange(const OpenExchange&) = delete;
  OpenExchange& operator=(const OpenExchange&) = delete;
  ~OpenExchange() {
    state_->open_exchanges -= count_;
    state_->exchange_ended.notify_all();
  }

 private:
  std::shared_ptr<ServerState> state_;
  Metrics::GaugeGuard pending_;
  std::size_t count_;
};

struct Router {
  Task<Response> dispatch(Request request) const {
    if (AccessControl::gives_two_credentials(request)) co_return Response(400);
    // A body is let in only for a caller who may give one, so this can only refuse.
    if (request.body_withheld && request.method == "POST" &&
        (request.path == "/" || is_for_mcp(request))) {
      auto endpoint = is_for_mcp(request) ? RequestEndpoint::Mcp : RequestEndpoint::Post;
      if (auto pass = state->access.authenticate(request, {endpoint, "none"}); !pass)
        co_return std::move(pass.error());
    }
    if (is_for_mcp(request)) {
      auto pass = state->access.authenticate(request, {RequestEndpoint::Mcp, "none"});
      co_return pass ? co_await mcp(std::move(request)) : std::move(pass.error());
    }

    std::vector<std::string_view> allowed;
    for (const auto& route : routes) {
      if (route.path != request.path) continue;
      if (route.method == (request.method == "HEAD" ? "GET" : request.method))
        co_return co_await route.handler(*state, request);
      allowed.push_back(route.method == "GET" ? "GET,HEAD" : route.method);
    }
    Response response(allowed.empty() ? 404 : 405);
    if (!allowed.empty()) response.add_header("Allow", join(allowed, ","));
    co_return response;
  }

  /// The query is never logged: it holds keys, cookies and signatures.
  Task<Response> dispatch_observed(Request request) const {
    auto start = Clock::now();
    auto subject = fmt::format("method={} path={}", request.method, request.path);
    auto method = method_label(request);
    auto route = route_label(request);
    bool is_standing_stream = is_for_mcp(request) && request.method == "GET";
    auto exchange = std::make_shared<OpenExchange>(
        state, state->metrics.http_request_pending(method, route), !is_standing_stream);
    log::debug("started processing request {}", subject);

    auto response = co_await dispatch(std::move(request));
    auto latency = Clock::now() - start;
    log::debug("finished processing request {} latency={} ms status={}", subject, latency / 1ms,
               response.status);
    if (response.status >= 500)
      log::error("response failed {} classification=Status code: {} latency={} ms", subject,
                 response.status, latency / 1ms);
    state->metrics.record_http_request(method, route, response.status, latency);
    response.attachment = std::move(exchange);
    co_return response;
  }

  /// Only a render, a purge and MCP's messages read a body, and only a caller's who may send it.
  bool wants_body(const Request& head) const {
    if (AccessControl::gives_two_credentials(head)) return false;
    if (is_for_mcp(head) && head.method == "POST") return state->access.admits(head, false);
    if (head.path != "/") return false;
    if (head.method == "POST") return state->access.admits(head, false);
    return head.method == "DELETE" && state->access.admits(head, true);
  }

  bool is_for_mcp(const Request& request) const {
    return mcp && (request.path == "/mcp" || request.path.starts_with("/mcp/"));
  }

  std::string route_label(const Request& request) const {
    if (is_for_mcp(request)) return "/mcp";
    return std::ranges::count(routes, request.path, &Route::path) > 0 ? request.path : "unmatched";
  }

  static std::string method_label(const Request& request) {
    constexpr std::string_view kCommon[] = {"GET",    "HEAD",    "POST", "PUT",
                                            "DELETE", "OPTIONS", "PATCH"};
    return is_one_of(request.method, kCommon) ? request.method : "OTHER";
  }

  std::shared_ptr<ServerState> state;
  std::vector<Route> routes;
  http::Handler mcp;
};

}  // namespace

http::HeadCheck create_head_check(std::shared_ptr<ServerState> state, http::Handler mcp) {
  return std::bind_front(&Router::wants_body, Router{std::move(state), {}, std::move(mcp)});
}

http::Handler create_router(std::shared_ptr<ServerState> state, http::Handler mcp) {
  std::vector<Route> routes{
      {"GET", "/", render_get_handler},       {"POST", "/", render_post_handler},
      {"DELETE", "/", render_delete_handler}, {"GET", "/assets", serve_asset_handler},
      {"GET", "/status", status_handler},
  };
  const auto& args = state->args;
  if (args.server_enable_prometheus && !args.server_prometheus_bind_address)
    routes.push_back(kMetricsRoute);
  if (args.server_enable_schema) routes.push_back({"GET", "/openapi.json", openapi_handler});
  return std::bind_front(&Router::dispatch_observed,
                         Router{std::move(state), std::move(routes), std::move(mcp)});
}

http::Handler create_metrics_router(std::shared_ptr<ServerState> state) {
  return std::bind_front(&Router::dispatch, Router{std::move(state), {kMetricsRoute}});
}

}  // namespace quovix
