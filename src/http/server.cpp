#include "http/server.h"

#include <cstdint>
#include <map>
#include <optional>
#include <ranges>
#include <tuple>

#include "http/http1.h"
#include "http/http2.h"

namespace quovix::http {
namespace {

class Connection;

/// The connections of one listener, ranked by which would be closed first to make room. They
/// unwind after the listener has gone, so they share it.
class Connections {
 public:
  explicit Connections(std::size_t most) : most_(most) {}

  /// Returns once another connection may be opened. Those that wait for their next request or for
  /// news on an event stream go first, then those that wait for their client to send a request or
  /// take a response, the longest waiting of each first. Which of these a client is in is up to
  /// it, so neither may shield it from the other.
  Task<> make_room();

 private:
  friend class Connection;

  /// Idle connections before those that wait for their client, each in the order it began to.
  using Rank = std::tuple<int, Instant, std::uint64_t>;
  using Ranks = std::map<Rank, Connection*>;

  void join(Connection& connection);
  void rank(Connection& connection);
  void leave(Connection& connection);
  Connection* choose() const;
  bool is_untried(const Connection& connection) const;

  const std::size_t most_;
  std::size_t open_ = 0;
  std::uint64_t joined_ = 0;
  Ranks closable_;  ///< Those that the server is not working on.
  const Connection* newest_ = nullptr;
  Condition changed_;
};

/// An accepted connection and its socket, counted among its listener's connections from its
/// acceptance until it ends or is closed to make room.
class Connection final : Occupancy::Watcher {
 public:
  Connection(Socket socket, std::shared_ptr<Connections> connections)
      : socket(std::move(socket)), connections_(std::move(connections)) {
    occupancy->watch(this);
    connections_->join(*this);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    occupancy->watch(nullptr);
    connections_->leave(*this);
  }

  Socket socket;
  /// Shared with HTTP/2 streams, which may unwind after the connection has gone.
  const std::shared_ptr<Occupancy> occupancy = std::make_shared<Occupancy>();

 private:
  friend class Connections;

  void changed() override { connections_->rank(*this); }

  std::shared_ptr<Connections> connections_;
  std::uint64_t serial_ = 0;
  bool counted_ = false;
  std::optional<Connections::Ranks::iterator> place_;
};

void Connections::join(Connection& connection) {
  ++open_;
  connection.serial_ = ++joined_;
  connection.counted_ = true;
  newest_ = &connection;
  rank(connection);
}

void Connections::rank(Connection& connection) {
  if (!connection.counted_) return;
  if (connection.place_) closable_.erase(*std::exchange(connection.place_, std::nullopt));
  using enum Occupancy::Phase;
  const auto& occupancy = *connection.occupancy;
  const auto phase = occupancy.phase();
  if (phase != Answering) {
    Rank rank{phase == Idle || phase == Listening ? 0 : 1, occupancy.since(), connection.serial_};
    connection.place_ = closable_.emplace(rank, &connection).first;
  }
  changed_.notify_all();
}

void Connections::leave(Connection& connection) {
  if (newest_ == &connection) newest_ = nullptr;
  if (!std::exchange(connection.counted_, false)) return;
  if (connection.place_) closable_.erase(*std::exchange(connection.place_, std::nullopt));
  --open_;
  changed_.notify_all();
}

/// Not one that has not yet had its turn: one whose first request has come and not been read,
/// or the one accepted last while its client has sent nothing, as it may be about to.
bool Connections::is_untried(const Connection& connection) const {
  const auto& occupancy = *connection.occupancy;
  return occupancy.in_first_phase() &&
         ((&connection == newest_ && !occupancy.has_heard()) || connection.socket.has_unread());
}

/// Only those at the head of the ranks that have not had their turn are passed over, and a
/// connection has its turn within a few of the server's.
Connection* Connections::choose() const {
  for (const auto& connection : closable_ | std::views::values)
    if (!is_untried(*connection)) return connection;
  return nullptr;
}

Task<> Connections::make_room() {
  while (open_ >= most_) {
    if (auto* victim = choose()) {
      victim->occupancy->evicted.set();
      leave(*victim);
      continue;
    }
    co_await changed_.wait([&] { return open_ < most_ || choose() != nullptr; });
  }
}

constexpr std::string_view kHttp2Preface = "PRI * HTTP/2.0\r\n";

/// Whether the client has begun with HTTP/2's preface; empty when it has not said in time.
Task<std::optional<bool>> begins_http2(Socket& socket, Occupancy& occupancy, Instant deadline) {
  while (socket.received.size() < kHttp2Preface.size() &&
         kHttp2Preface.starts_with(socket.received)) {
    occupancy.waits_for_client();
    if (!co_await socket.receive(deadline)) co_return std::nullopt;
    occupancy.hear();
  }
  co_return socket.received.starts_with(kHttp2Preface);
}

/// HTTP/2 tells its client why it is evicted; HTTP/1.1 has no way to.
Task<> speak(Socket& socket, const std::shared_ptr<Http2Service>& service,
             const std::shared_ptr<Occupancy>& occupancy) {
  std::optional<bool> http2;
  auto evicted = [&] { return occupancy->evicted.happened(); };
  auto choose = [&]() -> Task<> {
    http2 = co_await begins_http2(socket, *occupancy, occupancy->since() + kHeadPatience);
  };
  if (!co_await race(choose(), evicted()) || !http2) co_return;
  if (*http2)
    co_await serve_http2(socket, service, occupancy);
  else if (!co_await race(serve_http1(socket, service->handler, *occupancy), evicted()))
    co_return;
  co_await socket.finish();
}

Task<> serve_connection(std::unique_ptr<Connection> connection,
                        std::shared_ptr<Http2Service> service) {
  co_await speak(connection->socket, service, connection->occupancy);
}

}  // namespace

Task<Result<>> serve(Listener listener, Handler handler, std::size_t max_connections,
                     HeadCheck check) {
  auto shared = std::make_shared<Http2Service>(std::move(handler), std::move(check));
  auto connections = std::make_shared<Connections>(max_connections);
  return Listener::accept_all(
      std::move(listener),
      [shared, connections](Socket socket) {
        // Counted at once, as the connection's coroutine starts on a later turn.
        return serve_connection(std::make_unique<Connection>(std::move(socket), connections),
                                shared);
      },
      [connections] { return connections->make_room(); });
}

}  // namespace quovix::http
