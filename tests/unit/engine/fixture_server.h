#pragma once

#include <arpa/inet.h>
#include <sys/socket.h>

#include <array>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/file.h"
#include "base/text.h"

namespace quovix::engine {

/// Answers each path with fixed bytes, on loopback. Other paths get a short text.
class FixtureServer {
 public:
  FixtureServer() : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    socklen_t size = sizeof address;
    if (::bind(listener_.get(), generic, size) != 0 || ::listen(listener_.get(), SOMAXCONN) != 0 ||
        ::getsockname(listener_.get(), generic, &size) != 0) {
      std::abort();
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::jthread([this] { accept_all(); });
  }

  ~FixtureServer() {
    ::shutdown(listener_.get(), SHUT_RDWR);
    acceptor_.join();
    for (const auto& client : clients_) ::shutdown(client.get(), SHUT_RDWR);
  }

  std::string url(std::string_view path, std::string_view host = "127.0.0.1") const {
    return fmt::format("http://{}:{}{}", host, port_, path);
  }

  /// `head` is the status and the header lines. An event stream is left open.
  void route(std::string path, std::string_view head, std::string_view body) {
    std::scoped_lock lock(mutex_);
    routes_[std::move(path)] =
        fmt::format("HTTP/1.1 {}\r\nConnection: close\r\n\r\n{}", head, body);
  }

  void page(std::string path, std::string_view html) {
    route(std::move(path), "200 OK\r\nContent-Type: text/html", html);
  }

  void script(std::string path, std::string_view source) {
    route(std::move(path), "200 OK\r\nContent-Type: text/javascript", source);
  }

  /// Requests for `path` are never answered.
  void hang(std::string path) {
    std::scoped_lock lock(mutex_);
    routes_[std::move(path)].clear();
  }

  /// The head of the last request for `path`; empty when there was none.
  std::string seen(const std::string& path) {
    std::scoped_lock lock(mutex_);
    return seen_[path];
  }

 private:
  void accept_all() {
    while (UniqueFd client{::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC)}) {
      workers_.emplace_back([this, fd = client.get()] { serve(fd); });
      clients_.push_back(std::move(client));
    }
  }

  void serve(int client) {
    std::string head;
    std::array<char, 4096> buffer{};
    while (!head.contains("\r\n\r\n")) {
      const auto size = ::recv(client, buffer.data(), buffer.size(), 0);
      if (size <= 0) return;
      head.append(buffer.data(), static_cast<size_t>(size));
    }
    const std::string path(split(head, " ").at(1));
    std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nok";
    {
      std::scoped_lock lock(mutex_);
      seen_[path] = head;
      if (routes_.contains(path)) response = routes_[path];
    }
    if (response.empty()) return;
    ::send(client, response.data(), response.size(), MSG_NOSIGNAL);
    if (!response.contains("text/event-stream")) ::shutdown(client, SHUT_WR);
  }

  UniqueFd listener_;
  uint16_t port_ = 0;
  std::mutex mutex_;
  std::map<std::string, std::string> routes_;
  std::map<std::string, std::string> seen_;
  std::vector<UniqueFd> clients_;
  std::vector<std::jthread> workers_;
  std::jthread acceptor_;
};

}  // namespace quovix::engine
