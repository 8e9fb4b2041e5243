#include "http/server.h"

#include "http/http1.h"
#include "http/http2.h"

namespace quovix::http {
namespace {

Task<> serve_connection(Socket socket, std::shared_ptr<const Handler> handler) {
  constexpr std::string_view kHttp2Preface = "PRI * HTTP/2.0\r\n";
  auto deadline = deadline_after(kClientPatience);
  while (socket.received.size() < kHttp2Preface.size() &&
         kHttp2Preface.starts_with(socket.received))
    if (!co_await socket.receive(deadline)) co_return;

  if (socket.received.starts_with(kHttp2Preface))
    co_await serve_http2(socket, handler);
  else
    co_await serve_http1(socket, *handler);
  co_await socket.finish();
}

}  // namespace

Task<Result<>> serve(Listener listener, Handler handler) {
  // Connections unwind after the listener has gone, so they share the handler.
  auto shared = std::make_shared<const Handler>(std::move(handler));
  return Listener::accept_all(std::move(listener), [shared](Socket socket) {
    return serve_connection(std::move(socket), shared);
  });
}

}  // namespace quovix::http
