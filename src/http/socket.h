#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/file.h"
#include "base/task.h"
#include "web/ip_address.h"

namespace quovix::http {

/// A connected stream socket with a buffer of what has been received. One coroutine may receive
/// while another sends, and cancelling either loses no data.
class Socket {
 public:
  Socket(const Executor& executor, UniqueFd fd);
  Socket(Socket&&) noexcept;
  ~Socket();

  static Task<Result<Socket>> connect(IpAddress address, std::uint16_t port, Instant deadline);

  /// Appends to `received`. False when nothing more will come, or the deadline has passed.
  Task<bool> receive(Instant deadline = kNever);

  /// Whether the peer has sent bytes that no `receive` has taken yet. A system call.
  bool has_unread() const;

  /// The peer has ended its sending direction. It may still be reading what is sent to it.
  bool peer_has_ended() const { return peer_has_ended_; }

  /// Ends when the connection is reset or fails, and not when the peer merely stops sending.
  Task<> until_broken();

  /// False when the peer is gone, or accepts nothing for as long as `patience`.
  Task<bool> send(std::string_view bytes, Duration patience);

  /// Ends the sending direction, and discards what the peer still sends for a short while:
  /// closing at once would reset the connection, and the peer might lose the last response.
  Task<> finish();

  std::string received;

 private:
  struct Descriptor;

  std::unique_ptr<Descriptor> descriptor_;
  bool peer_has_ended_ = false;
};

/// A listening socket. Errors are the system's text.
class Listener {
 public:
  /// Binds the first address of `host` that can be bound.
  static Result<Listener> bind_tcp(std::string_view host, std::uint32_t port);
  /// The caller removes the socket file.
  static Result<Listener> bind_unix(const fs::path& path);

  /// The port that a TCP listener really has, also when it asked for 0.
  std::uint16_t port() const;

  /// Runs `serve` for each connection, side by side, and cancels them all when it is cancelled.
  /// Once a connection waits to be taken, and before it is, `make_room` is awaited. Ends by itself
  /// only with an error that waiting cannot cure.
  static Task<Result<>> accept_all(Listener listener, std::function<Task<>(Socket)> serve,
                                   std::function<Task<>()> make_room = {});

 private:
  explicit Listener(UniqueFd fd) : fd_(std::move(fd)) {}

  UniqueFd fd_;
};

}  // namespace quovix::http
