/*
 * Binds the server's sockets, caps their connections by the open-file limit and serves until
 * failure or cancellation. `run_http_server` first starts the optional metrics listener as a job
 * of its own, then binds either the Unix socket or the TCP address and serves the main router
 * there. The bind helpers log the cause of a failure and return only the `EnvironmentError` that
 * becomes the result. Both listeners share one `ServerState`, whose count of open exchanges
 * `drain_http_server` waits on.
 */
#include "server/http_server.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include "base/log.h"
#include "base/utility.h"
#include "http/server.h"
#include "server/router.h"

namespace quovix {
namespace {

using http::Listener;
using Bound = Result<Listener, EnvironmentError>;

Bound bind_unix_socket(const fs::path& path) {
  // An existing file is never replaced, even if no server listens on it any more; it gets an error
  // of its own.
  if (access(path.c_str(), F_OK) == 0) {
    log::error("Unix socket file already exists: {}", path);
    return std::unexpected(EnvironmentError::UnixSocketFileAlreadyExists);
  }
  auto listener = Listener::bind_unix(path);
  if (!listener) {
    log::error("Error binding to Unix socket: {}", listener.error());
    return std::unexpected(EnvironmentError::CouldNotBindToAddress);
  }
  log::info("Server listening on Unix socket: {}", path);
  return std::move(*listener);
}

void remove_unix_socket(const fs::path& path) {
  if (unlink(path.c_str()) == 0)
    log::info("Removed Unix socket file: {}", path);
  else
    log::error("Failed to remove Unix socket file: {}", os_error());
}

Bound bind_tcp_socket(const std::string& address, std::uint32_t port) {
  auto listener = Listener::bind_tcp(address, port);
  if (!listener) {
    log::error("Error binding to address: {}", listener.error());
    return std::unexpected(EnvironmentError::CouldNotBindToAddress);
  }
  // Logs the listener's port, not the one asked for, since with port 0 the system picks it.
  log::info("Server listening on {}:{}", address, listener->port());
  return std::move(*listener);
}

Bound bind_metrics_socket(const std::string& address, std::uint32_t port) {
  auto listener = Listener::bind_tcp(address, port);
  if (!listener) {
    log::error("Error binding Prometheus metrics endpoint to {}:{}: {}", address, port,
               listener.error());
    return std::unexpected(EnvironmentError::CouldNotBindToAddress);
  }
  log::info("Prometheus metrics listening on {}:{}", address, listener->port());
  return std::move(*listener);
}

/// Each connection takes a descriptor, so they may use only a share of what the process may
/// open: the rest is for renders, Chromium and files. The limit is raised as far as it goes.
std::size_t connection_limit(const QuovixArgs& args) {
  const auto asked = args.server_max_connections.value_or(http::kDefaultMaxConnections);
  rlimit descriptors{};
  if (getrlimit(RLIMIT_NOFILE, &descriptors) != 0) {
    log::warn("Could not read the open-file limit: {}", os_error());
    // Without a limit to measure against, the number asked for is used as it is.
    return asked;
  }
  // A process may raise its soft limit up to the hard one without privileges. If that fails, the
  // old soft limit remains the basis for the share.
  if (descriptors.rlim_cur < descriptors.rlim_max) {
    auto raised = descriptors;
    raised.rlim_cur = raised.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) descriptors = raised;
  }
  // A soft limit of 1024 raised to a hard one of 4096 allows 1024 connections; had raising failed,
  // 256. At least one is always left.
  const auto share = std::max<std::uint64_t>(descriptors.rlim_cur / 4, 1);
  if (asked <= share) return asked;
  // Only a number the operator chose is worth a warning; the default is lowered silently.
  if (args.server_max_connections)
    log::warn("--server-max-connections {} leaves too few of the {} open files; using {}", asked,
              descriptors.rlim_cur, share);
  return share;
}

Task<> serve_metrics(Listener listener, std::shared_ptr<ServerState> state,
                     std::size_t max_connections) {
  // Its one route reads no body, so none is let in.
  auto served = co_await http::serve(std::move(listener), create_metrics_router(std::move(state)),
                                     max_connections, [](const http::Request&) { return false; });
  // A failure here is logged and ends this task alone, without becoming the result of
  // `run_http_server`.
  if (!served) log::error("Prometheus metrics server error: {}", served.error());
}

}  // namespace

Task<RenderStatus> run_http_server(std::shared_ptr<ServerState> state, http::Handler mcp) {
  const auto& args = state->args;
  const auto max_connections = connection_limit(args);
  Job metrics_server;
  if (const auto& address = args.server_prometheus_bind_address) {
    auto listener = bind_metrics_socket(*address, args.server_prometheus_bind_port.value());
    // This comes before the main socket is bound, so returning here leaves no Unix socket file
    // behind.
    if (!listener) co_return listener.error();
    metrics_server = Job(co_await asio::this_coro::executor,
                         serve_metrics(std::move(*listener), state, max_connections));
  }

  auto socket_path = args.server_socket_path();
  auto listener = socket_path ? bind_unix_socket(*socket_path)
                              : bind_tcp_socket(args.server_bind_address.value(),
                                                args.server_bind_port.value());
  if (!listener) co_return listener.error();
  // Set up only after binding succeeded, so a file that was there before is not removed. As a
  // scope guard it also runs when the coroutine is cancelled while serving.
  ScopeExit clean_up([&] {
    if (socket_path) remove_unix_socket(*socket_path);
  });

  // Takes its copy of `mcp` before the next statement moves it into the router.
  auto head_check = create_head_check(state, mcp);
  auto served = co_await http::serve(std::move(*listener), create_router(state, std::move(mcp)),
                                     max_connections, std::move(head_check));
  log::error("Server error: {}", served.error());
  co_return RenderStatus::Unknown;
}

Task<> drain_http_server(ServerState& state) {
  // Waits for the last open exchange, but no longer than 3 seconds, so that a slow client cannot
  // hold up the shutdown.
  co_await state.exchange_ended.wait([&] { return state.open_exchanges == 0; }, deadline_after(3s));
}

}  // namespace quovix
