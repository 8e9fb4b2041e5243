/*
 * Serves canned or computed answers over real HTTP, so that client code can be tested without a
 * network. The test thread registers handlers by path, and the server's thread looks them up and
 * records each path asked for. One mutex guards what the two threads share. Routes may be added
 * while the server is running.
 */
#pragma once

#include <boost/asio/io_context.hpp>

#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "http/server.h"

namespace quovix {

/// An HTTP server on loopback, on a thread of its own.
class FixtureServer {
 public:
  explicit FixtureServer(const std::string& address = "127.0.0.1",
                         std::size_t max_connections = http::kDefaultMaxConnections) {
    // Port 0 lets the system pick a free one, which the origin then reports.
    auto listener = http::Listener::bind_tcp(address, 0).value();
    origin_ = fmt::format("http://{}:{}", address, listener.port());
    spawn(context_.get_executor(), serve(std::move(listener), max_connections));
    // Started after the spawn, because run() returns at once when the context has no work.
    thread_ = std::jthread([this] { context_.run(); });
  }
  // Stopping makes run() return, and the destructor of thread_ then joins the thread.
  ~FixtureServer() { context_.stop(); }

  std::string url(std::string_view path = "") const { return origin_ + std::string(path); }

  void route(const std::string& path, http::Handler handler) {
    std::scoped_lock lock(mutex_);
    routes_[path] = std::move(handler);
  }

  void reply(const std::string& path, std::string body, int status = 200,
             HttpHeaders headers = {}) {
    // Captures by value, since the handler outlives this call and may answer many requests.
    route(path, [=](http::Request) -> Task<http::Response> {
      http::Response response(status, body);
      response.headers = headers;
      co_return response;
    });
  }

  void redirect(const std::string& path, std::string location) {
    reply(path, "", 302, {{"Location", std::move(location)}});
  }

  /// The paths asked for so far.
  std::vector<std::string> requests() const {
    // Returns a copy, as the server's thread may append at any time.
    std::scoped_lock lock(mutex_);
    return requests_;
  }

 private:
  Task<> serve(http::Listener listener, std::size_t max_connections) {
    std::ignore = co_await http::serve(
        std::move(listener), std::bind_front(&FixtureServer::answer, this), max_connections);
  }

  Task<http::Response> answer(http::Request request) {
    std::unique_lock lock(mutex_);
    requests_.push_back(request.path);
    // The copy lives in this coroutine, so replacing the route cannot destroy a handler that is
    // still running. An unknown path yields an empty handler and thus a 404.
    auto handler = routes_[request.path];
    // The handler must run unlocked: it may suspend, or call route() or requests() itself.
    lock.unlock();
    co_return handler ? co_await handler(std::move(request)) : http::Response(404);
  }

  // Guards routes_ and requests_.
  mutable std::mutex mutex_;
  std::map<std::string, http::Handler> routes_;
  std::vector<std::string> requests_;
  std::string origin_;
  asio::io_context context_;
  // Declared last, so it is joined before the context and the other members it uses are destroyed.
  std::jthread thread_;
};

}  // namespace quovix
