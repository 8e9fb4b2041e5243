#include "http/http1.h"

#include "fuzz.h"
#include "transport.h"

// Requests as a client sends them, on a connection that the client ends once it has sent them.
void quovix::fuzz(std::string_view input) {
  static const auto handler = echo_handler();
  run_connection(input, /*client_closes=*/false,
                 [](http::Socket& socket, std::shared_ptr<http::Occupancy> occupancy) {
                   return http::serve_http1(socket, handler, *occupancy);
                 });
}
