#include "http/server.h"

#include <algorithm>
#include <list>
#include <optional>
#include <ranges>

#include "base/utility.h"
#include "http/http1.h"
#include "http/http2.h"

namespace quovix::http {
namespace {

/// The connections of one listener. They unwind after the listener has gone, so they share it.
class Connections {
 public:
  explicit Connections(std::size_t most) : most_(most) {}

  std::shared_ptr<Occupancy> open() {
    auto& opened = open_.emplace_back(std::make_shared<Occupancy>(changed_));
    newest_ = opened.get();
    return opened;
  }

  void close(const Occupancy& ended) {
    std::erase_if(open_, [&](const auto& occupancy) { return occupancy.get() == &ended; });
    changed_->notify_all();
  }

  /// Returns once another connection may be opened. Those that wait for their next request or for
  /// news on an event stream go first, then those that wait for their client to send a request or
  /// take a response, the longest waiting of each first. Which of these a client is in is up to
  /// it, so neither may shield it from the other.
  Task<> make_room() {
    while (open_.size() >= most_) {
      auto candidates = open_ | std::views::filter(may_close_);
      if (auto victim = std::ranges::min_element(candidates, {}, rank);
          victim != candidates.end()) {
        (*victim)->evicted.set();
        open_.erase(victim.base());
        continue;
      }
      co_await changed_->wait(
          [&] { return open_.size() < most_ || std::ranges::any_of(open_, may_close_); });
    }
  }

 private:
  /// Not one that the server works on, nor one that has not yet had its turn: one whose first
  /// request has come and not been read, or the one accepted last while its client has sent
  /// nothing, as it may be about to.
  bool may_close(const std::shared_ptr<Occupancy>& occupancy) const {
    const bool untried =
        occupancy->has_unread &&
        (occupancy->has_unread() || (occupancy.get() == newest_ && !occupancy->has_heard()));
    return occupancy->phase() != Occupancy::Phase::Answering && !untried;
  }

  static std::pair<int, Instant> rank(const std::shared_ptr<Occupancy>& occupancy) {
    using enum Occupancy::Phase;
    const auto phase = occupancy->phase();
    return {phase == Idle || phase == Listening ? 0 : 1, occupancy->since()};
  }

  const std::size_t most_;
  std::list<std::shared_ptr<Occupancy>> open_;
  const Occupancy* newest_ = nullptr;
  std::function<bool(const std::shared_ptr<Occupancy>&)> may_close_ =
      std::bind_front(&Connections::may_close, this);
  std::shared_ptr<Condition> changed_ = std::make_shared<Condition>();
};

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

Task<> serve_connection(Socket socket, std::shared_ptr<Http2Service> service,
                        std::shared_ptr<Connections> connections,
                        std::shared_ptr<Occupancy> occupancy) {
  ScopeExit leave([&] {
    occupancy->has_unread = nullptr;
    connections->close(*occupancy);
  });
  co_await speak(socket, service, occupancy);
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
        auto occupancy = connections->open();
        occupancy->has_unread = socket.unread_probe();
        return serve_connection(std::move(socket), shared, connections, std::move(occupancy));
      },
      [connections] { return connections->make_room(); });
}

}  // namespace quovix::http
