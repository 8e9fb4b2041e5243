#include "http/http2.h"

#include "fuzz.h"
#include "transport.h"

// Frames after the client's preface, from a client that goes away once it has sent them: an
// HTTP/2 connection with a stream left open would otherwise wait for the client to leave.
void quovix::fuzz(std::string_view input) {
  // With no head check, as on a listener that reads every body.
  static const auto service =
      std::make_shared<http::Http2Service>(echo_handler(), http::HeadCheck{});
  const std::string bytes = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n" + std::string(input);
  run_connection(bytes, /*client_closes=*/true,
                 [](http::Socket& socket, std::shared_ptr<http::Occupancy> occupancy) -> Task<> {
                   // The transport is only chosen once the preface is in.
                   while (socket.received.size() < 24 && co_await socket.receive()) {
                   }
                   co_await http::serve_http2(socket, service, std::move(occupancy));
                 });
}
