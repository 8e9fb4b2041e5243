/*
 * Accepts SOCKS5 connections on a loopback port and joins each to its server once the filter has
 * passed the destination. A connection is read, resolved, checked, connected and answered in that
 * order, and only then are bytes relayed both ways. Connecting uses the very addresses that were
 * checked, without a second look-up. One deadline covers the steps up to the connection, while the
 * relay waits without limit.
 */
#include "policy/websocket_gate.h"

#include "base/channel.h"
#include "base/log.h"
#include "http/socket.h"
#include "web/resolver.h"

namespace quovix {
namespace {

using namespace std::string_view_literals;
using http::Socket;

constexpr Duration kSetUpTime = 30s;

// RFC 1928.
constexpr auto kNoAuthentication = "\5\0"sv;
// The sv suffix keeps the embedded zero byte; as a plain C string this would end after two bytes.
constexpr auto kConnectToName = "\5\1\0\3"sv;
constexpr auto kGranted = "\5\0\0\1\0\0\0\0\0\0"sv;
// The one answer to every failure, from a malformed request to a server that cannot be reached.
constexpr auto kRefused = "\5\2\0\1\0\0\0\0\0\0"sv;

struct Destination {
  std::string host;
  std::uint16_t port;
};

// Waits until `count` bytes have arrived and removes just those. Surplus bytes stay in the
// socket's buffer for the next take or for the relay.
Task<Result<std::string>> take(Socket& socket, std::size_t count, Instant deadline) {
  while (socket.received.size() < count)
    if (!co_await socket.receive(deadline)) co_return fail("incomplete request");
  auto bytes = socket.received.substr(0, count);
  socket.received.erase(0, count);
  co_return bytes;
}

// A plain char may be signed, which would spoil lengths and ports: port 443 arrives as 1 and 187,
// and 1 << 8 | 187 needs the 187 to be positive.
std::uint8_t byte(char c) { return static_cast<std::uint8_t>(c); }

/// The browser sends every destination as a name, IP literals too.
Task<Result<Destination>> read_destination(Socket& client, Instant deadline) {
  // The second byte counts the authentication methods on offer. They are read only to clear them
  // from the buffer, as the answer is the same whatever they are.
  QUOVIX_CO_TRY_ASSIGN(auto greeting, co_await take(client, 2, deadline));
  QUOVIX_CO_TRY(co_await take(client, byte(greeting[1]), deadline));
  co_await client.send(kNoAuthentication, kSetUpTime);

  // The extra byte is the length of the host name, which tells the next take how much to read.
  QUOVIX_CO_TRY_ASSIGN(auto head, co_await take(client, kConnectToName.size() + 1, deadline));
  if (!head.starts_with(kConnectToName)) co_return fail("unsupported request");
  QUOVIX_CO_TRY_ASSIGN(auto host, co_await take(client, byte(head.back()), deadline));
  QUOVIX_CO_TRY_ASSIGN(auto port, co_await take(client, 2, deadline));
  co_return Destination{host, static_cast<std::uint16_t>(byte(port[0]) << 8 | byte(port[1]))};
}

// An IP literal skips the look-up. Otherwise the callback's answer is awaited through a one-shot
// channel, and its absence at the deadline becomes an error.
Task<Resolution> resolve(std::string host, Instant deadline) {
  if (auto literal = IpAddress::parse(host)) co_return std::vector{*literal};
  Oneshot<Resolution> answer;
  resolve_host_async(std::move(host), [reply = answer.sender()](Resolution resolution) mutable {
    reply.send(std::move(resolution));
  });
  co_return (co_await answer.receive(deadline)).value_or(fail("the look-up timed out"));
}

Task<Result<Socket>> connect_checked(Socket& client, const IpFilter& filter) {
  auto deadline = deadline_after(kSetUpTime);
  QUOVIX_CO_TRY_ASSIGN(auto destination, co_await read_destination(client, deadline));
  QUOVIX_CO_TRY_ASSIGN(auto addresses, co_await resolve(destination.host, deadline));
  // One blocked address refuses the host, even if its other addresses would pass.
  if (auto blocked = filter.first_blocked(addresses)) {
    log::warn("Blocked WebSocket to {} due to IP filter", destination.host);
    co_return fail("IP address {} is in a blocked range", *blocked);
  }
  for (const auto& address : addresses)
    if (auto server = co_await Socket::connect(address, destination.port, deadline))
      co_return server;
  co_return fail("could not connect to {}", destination.host);
}

// Sends before the first receive, because bytes that came in along with the handshake may already
// be waiting in the buffer.
Task<> relay(Socket& from, Socket& to) {
  do {
    if (!co_await to.send(from.received, kForever)) co_return;
    from.received.clear();
  } while (co_await from.receive());
}

Task<> serve(Socket client, IpFilter filter) {
  auto server = co_await connect_checked(client, filter);
  co_await client.send(server ? kGranted : kRefused, kSetUpTime);
  if (server)
    co_await race(relay(client, *server), relay(*server, client));
  else
    log::debug("Refused a WebSocket connection: {}", server.error());
}

// The filter is fetched as a connection is accepted, so a later change affects new connections but
// not those already being served.
Task<> run_gate(http::Listener listener, std::function<IpFilter()> current_filter) {
  auto ended = co_await http::Listener::accept_all(std::move(listener), [&](Socket client) {
    return serve(std::move(client), current_filter());
  });
  if (!ended) log::error("The WebSocket gate stopped: {}", ended.error());
}

}  // namespace

Result<WebSocketGate> WebSocketGate::open(const Executor& executor,
                                          std::function<IpFilter()> current_filter) {
  // Port 0 lets the system pick a free port. It must be read before the listener is moved into the
  // job.
  QUOVIX_TRY_ASSIGN(auto listener, http::Listener::bind_tcp("127.0.0.1", 0));
  auto port = listener.port();
  return WebSocketGate(port,
                       Job(executor, run_gate(std::move(listener), std::move(current_filter))));
}

std::string WebSocketGate::proxy_server() const {
  return fmt::format("http=direct://;https=direct://;socks=socks5://127.0.0.1:{}", port_);
}

}  // namespace quovix
