#pragma once

#include <boost/asio/io_context.hpp>
#include <sys/socket.h>

#include "http/occupancy.h"
#include "http/socket.h"

namespace quovix {

/// A handler that answers with what it was asked, so that the whole response path runs.
inline http::Handler echo_handler() {
  return [](http::Request request) -> Task<http::Response> {
    auto text = request.method + " " + request.path + "?" + request.query + "\n";
    for (const auto& [name, value] : request.headers) text += name + ": " + value + "\n";
    text += request.body.substr(0, 256);
    http::Response response(request.body_too_large ? 413 : 200, std::move(text));
    response.add_header("Content-Type", "text/plain");
    co_return response;
  };
}

/// Runs `serve` on one end of a connected pair while the other end sends `input` and then ends
/// its sending side, or closes altogether, reading all that comes back.
template <class Serve>
void run_connection(std::string_view input, bool client_closes, Serve serve) {
  int fds[2];
  require(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) == 0);
  asio::io_context context;
  const int client_fd = fds[1];
  auto client = [&]() -> Task<> {
    http::Socket client(context.get_executor(), UniqueFd(client_fd));
    co_await client.send(input, 1s);
    if (client_closes) co_return;
    shutdown(client_fd, SHUT_WR);
    while (co_await client.receive()) client.received.clear();
  };
  auto server = [&]() -> Task<> {
    http::Socket socket(context.get_executor(), UniqueFd(fds[0]));
    auto occupancy = std::make_shared<http::Occupancy>();
    co_await serve(socket, occupancy);
  };
  spawn(context.get_executor(), both(client(), server()));
  context.run();
}

}  // namespace quovix
