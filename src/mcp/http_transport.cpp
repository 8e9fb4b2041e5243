/*
 * Serves MCP over HTTP, with `Service` as the handler behind every request. `dispatch` checks the
 * `Host` and `Origin` headers first and then goes by method: POST carries a message, GET opens a
 * silent stream, and DELETE closes a session. Apart from an `initialize` without a session id,
 * each of these must name a session that the table knows. A failed check travels up as the
 * `Response` in the error of `Accepted`, and `handle` turns both outcomes into a plain response.
 */
#include "mcp/http_transport.h"

#include <algorithm>

#include "base/text.h"
#include "mcp/event_stream.h"
#include "mcp/session_table.h"
#include "web/mime.h"
#include "web/url.h"

namespace quovix {
namespace {

using http::Request;
using http::Response;
using SessionHandle = std::shared_ptr<McpSession>;

/// A value, or the response that refuses the request.
template <class T = void>
using Accepted = Result<T, Response>;

std::unexpected<Response> refuse(int status, std::string text) {
  return std::unexpected(Response(status, std::move(text)));
}

bool is_loopback_name(const Url& url) {
  return url.host == "localhost" || url.host == "127.0.0.1" || url.host == "[::1]";
}

Accepted<> check_host(const Request& request) {
  auto host = request.header("host");
  if (!host) return refuse(400, "Bad Request: missing Host header");
  if (!is_valid_utf8(*host)) return refuse(400, "Bad Request: Invalid Host header encoding");
  // Parsing as a URL separates the port, so "localhost:8080" is judged by "localhost".
  auto url = Url::parse(fmt::format("http://{}", *host));
  // These characters would move the host to another part of the URL: "other@localhost" would parse
  // as a user name and the host "localhost".
  if (!url || host->find_first_of("/\\?#@") != std::string_view::npos)
    return refuse(400, "Bad Request: Invalid Host header");
  if (!is_loopback_name(*url)) return refuse(403, "Forbidden: Host header is not allowed");
  return {};
}

Accepted<> check_origin(const Request& request) {
  auto origin = request.header("origin");
  // Clients other than browsers commonly send no `Origin`, so its absence is accepted.
  if (!origin) return {};
  auto url = Url::parse(*origin);
  // Browsers send "null" for an opaque origin. It is well formed though not a URL, so it gets the
  // 403 below and not a 400.
  if (!url && origin != "null") return refuse(400, "Bad Request: Invalid Origin header");
  if (!url || !is_loopback_name(*url))
    return refuse(403, "Forbidden: Origin header is not allowed");
  return {};
}

Accepted<> check_protocol_version(const Request& request) {
  auto version = request.header("mcp-protocol-version");
  if (!version || is_supported_protocol_version(*version)) return {};
  // Checked before the value is quoted in the refusal text.
  if (!is_valid_utf8(*version))
    return refuse(400, "Bad Request: Invalid MCP-Protocol-Version header encoding");
  return refuse(400, fmt::format("Bad Request: Unsupported MCP-Protocol-Version: {}", *version));
}

bool accepts(const Request& request, std::string_view type) {
  return std::ranges::any_of(request.headers, [&](const auto& header) {
    return equals_ignore_case(header.first, "accept") && ascii_lower(header.second).contains(type);
  });
}

Accepted<RpcMessage> read_message(const Request& request) {
  if (!accepts(request, "application/json") || !accepts(request, "text/event-stream"))
    return refuse(406,
                  "Not Acceptable: Client must accept both application/json and text/event-stream");
  if (mime_essence(request.header("content-type").value_or("")) != "application/json")
    return refuse(415, "Unsupported Media Type: Content-Type must be application/json");
  if (request.body_too_large)
    return refuse(
        413, fmt::format("Payload Too Large: request body exceeds {} bytes", http::kMaxBodyBytes));

  auto message = RpcMessage::parse(request.body);
  if (message) return std::move(*message);
  // The parse error is already a complete JSON-RPC reply, so it becomes the body as it is and only
  // the content type has to be added.
  auto refusal = refuse(400, std::move(message.error()));
  refusal.error().add_header("Content-Type", "application/json");
  return refusal;
}

// Takes its arguments by value, because it runs on in the event stream after the handler has
// returned. The handle keeps the session alive until then.
Task<std::optional<std::string>> answer(SessionHandle session, RpcMessage request) {
  co_return co_await session->answer(request);
}

/// The server has nothing to say unasked. The stream ends with its session, or when a newer
/// stream of the session takes its place.
Task<std::optional<std::string>> stay_silent(SessionHandle session,
                                             std::shared_ptr<Event> replaced) {
  co_await race(session->wait_until_closed(), replaced->happened());
  co_return std::nullopt;
}

class Service {
 public:
  explicit Service(std::shared_ptr<ServerState> state) : state_(std::move(state)) {}

  // `request` lives in this coroutine's frame, so the reference that `dispatch` holds stays valid
  // while it is suspended.
  Task<Response> handle(Request request) {
    auto response = co_await dispatch(request);
    co_return response ? std::move(*response) : std::move(response.error());
  }

 private:
  Task<Accepted<Response>> dispatch(const Request& request) {
    QUOVIX_CO_TRY(check_host(request));
    QUOVIX_CO_TRY(check_origin(request));
    auto executor = co_await asio::this_coro::executor;
    if (request.method == "POST") {
      // Reading the message happens on the pool, since parsing a large body could hold up the
      // executor. A refusal from it returns here at once.
      QUOVIX_CO_TRY_ASSIGN(auto message, co_await on_pool([&] { return read_message(request); }));
      co_return post(executor, request, std::move(message));
    }
    if (request.method == "GET") co_return listen(executor, request);
    if (request.method == "DELETE") co_return end_session(request);

    Response response(405, "Method Not Allowed");
    response.add_header("Allow", "GET, POST, DELETE");
    co_return response;
  }

  Accepted<Response> post(const Executor& executor, const Request& request, RpcMessage message) {
    // An `initialize` that names a session is passed to that session and starts no new one.
    if (message.is_initialize() && !request.header("mcp-session-id"))
      return begin_session(executor, std::move(message));
    QUOVIX_TRY_ASSIGN(auto session, session_of(request));
    if (message.is_request()) return event_stream(executor, answer(session, std::move(message)));
    // Notifications and responses get no reply, only a 202 without a body.
    session->notify(message);
    return Response(202);
  }

  Accepted<Response> begin_session(const Executor& executor, RpcMessage initialize) {
    auto session = std::make_shared<McpSession>(state_);
    auto id = sessions_.add(session, Clock::now());
    if (!id) return refuse(503, "Service Unavailable: too many sessions");
    auto response = event_stream(executor, answer(session, std::move(initialize)));
    // The id goes out in the headers, before the answer to `initialize` is known.
    response.add_header("Mcp-Session-Id", *id);
    return response;
  }

  Accepted<Response> listen(const Executor& executor, const Request& request) {
    if (!accepts(request, "text/event-stream"))
      return refuse(406, "Not Acceptable: Client must accept text/event-stream");
    QUOVIX_TRY_ASSIGN(auto session, session_of(request));
    // The header can be dereferenced here, because `session_of` has refused a request without it.
    // The event returned is the one that ends this stream when a newer one replaces it.
    auto listener = sessions_.listen(std::string(*request.header("mcp-session-id")));
    auto response = event_stream(executor, stay_silent(std::move(session), std::move(listener)));
    response.only_waits = true;
    return response;
  }

  Accepted<Response> end_session(const Request& request) {
    QUOVIX_TRY_ASSIGN(auto session, session_of(request));
    // Wakes the tasks that wait on the session: a silent stream ends, and a request still being
    // answered ends without a reply.
    session->close();
    return Response(202);
  }

  // The order decides the status: 400 without an id, 404 for an unknown one, and only then 400 for
  // an unsupported protocol version.
  Accepted<SessionHandle> session_of(const Request& request) {
    auto id = request.header("mcp-session-id");
    if (!id) return refuse(400, "Bad Request: Session ID is required");
    auto session = sessions_.find(std::string(*id), Clock::now());
    if (!session) return refuse(404, "Not Found: Session not found");
    QUOVIX_TRY(check_protocol_version(request));
    return session;
  }

  std::shared_ptr<ServerState> state_;
  SessionTable sessions_;
};

}  // namespace

http::Handler make_mcp_http_service(std::shared_ptr<ServerState> state) {
  // The handler owns the service through a shared pointer, so copies of the handler use the same
  // session table.
  return std::bind_front(&Service::handle, std::make_shared<Service>(std::move(state)));
}

}  // namespace quovix
