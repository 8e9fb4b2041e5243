#include "server/router.h"

#include <algorithm>
#include <vector>

#include "base/log.h"
#include "base/text.h"
#include "server/cache_headers.h"
#include "server/routes.h"

namespace quovix {
namespace {

using http::Request;
using http::Response;

/// Whose body a route reads. Over HTTP/2 the transport lets in no other, and a body that it has
/// not let in never arrives. Over HTTP/1.1 every body arrives, and a handler reads one only from
/// a sender that it has let in.
enum class BodyFrom {
  Nobody,
  Credential,             ///< A caller whose credential lets it in.
  CredentialOrSignature,  ///< Also one whose signed URL does.
};

/// Which credential guards a route, where the server has one. The handler checks it.
enum class Guard { None, Main, Metrics };

struct Route {
  std::string_view method;
  std::string_view path;
  Task<Response> (*handler)(ServerState&, const Request&);
  Guard guard = Guard::Main;
  BodyFrom body = BodyFrom::Nobody;
  RequestEndpoint endpoint = RequestEndpoint::Get;  ///< For a refusal of its body's sender.
};

constexpr Route kMetricsRoute{"GET", "/metrics", metrics_handler, Guard::Metrics};

std::vector<Route> main_routes(const QuovixArgs& args) {
  std::vector<Route> routes{
      {"GET", "/", render_get_handler},
      {"POST", "/", render_post_handler, Guard::Main, BodyFrom::Credential, RequestEndpoint::Post},
      {"DELETE", "/", render_delete_handler, Guard::Main, BodyFrom::CredentialOrSignature},
      {"GET", "/assets", serve_asset_handler},
      {"GET", "/status", status_handler, Guard::None},
  };
  if (args.server_enable_prometheus && !args.server_prometheus_bind_address)
    routes.push_back(kMetricsRoute);
  if (args.server_enable_schema)
    routes.push_back({"GET", "/openapi.json", openapi_handler, Guard::None});
  return routes;
}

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
  /// Every answer on a route that a credential guards, a refusal too, is the caller's own.
  Task<Response> dispatch(Request request) const {
    const bool is_guarded = guards(request);
    auto response = co_await answer(std::move(request));
    if (is_guarded) keep_private(response);
    co_return response;
  }

  Task<Response> answer(Request request) const {
    if (AccessControl::gives_two_credentials(request)) co_return Response(400);
    // A body is let in only for a caller who may give one, so this can only refuse. A route that
    // a signature opens checks it before it looks at its body.
    const auto* route = find(request);
    if (request.body_withheld && route && route->body == BodyFrom::Credential) {
      if (auto pass = state->access.authenticate(request, {route->endpoint, "none"}); !pass)
        co_return std::move(pass.error());
    }
    if (is_for_mcp(request)) {
      auto pass = state->access.authenticate(request, {RequestEndpoint::Mcp, "none"});
      co_return pass ? co_await mcp(std::move(request)) : std::move(pass.error());
    }

    if (route) co_return co_await route->handler(*state, request);
    std::vector<std::string_view> allowed;
    for (const auto& other : routes)
      if (other.path == request.path)
        allowed.push_back(other.method == "GET" ? "GET,HEAD" : other.method);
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

  /// MCP's messages are read from a caller whose credential lets it in. MCP has no row in the
  /// table, which names one method and path to a row: it takes every method, below its path too.
  bool wants_body(const Request& head) const {
    if (AccessControl::gives_two_credentials(head)) return false;
    if (is_for_mcp(head)) return head.method == "POST" && state->access.admits(head, false);
    const auto* route = find(head);
    return route && route->body != BodyFrom::Nobody &&
           state->access.admits(head, route->body == BodyFrom::CredentialOrSignature);
  }

  /// Whether a credential that the server has guards the request's route.
  bool guards(const Request& request) const {
    auto guard = Guard::None;
    if (is_for_mcp(request))
      guard = Guard::Main;
    else if (const auto* route = find(request))
      guard = route->guard;
    return (guard == Guard::Main && state->access.needs_credential()) ||
           (guard == Guard::Metrics && state->access.needs_metrics_credential());
  }

  const Route* find(const Request& request) const {
    const std::string_view method =
        request.method == "HEAD" ? std::string_view("GET") : std::string_view(request.method);
    auto found = std::ranges::find_if(routes, [&](const Route& route) {
      return route.path == request.path && route.method == method;
    });
    return found == routes.end() ? nullptr : &*found;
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
  auto routes = main_routes(state->args);
  return std::bind_front(&Router::wants_body,
                         Router{std::move(state), std::move(routes), std::move(mcp)});
}

http::Handler create_router(std::shared_ptr<ServerState> state, http::Handler mcp) {
  auto routes = main_routes(state->args);
  return std::bind_front(&Router::dispatch_observed,
                         Router{std::move(state), std::move(routes), std::move(mcp)});
}

http::Handler create_metrics_router(std::shared_ptr<ServerState> state) {
  return std::bind_front(&Router::dispatch, Router{std::move(state), {kMetricsRoute}});
}

}  // namespace quovix
