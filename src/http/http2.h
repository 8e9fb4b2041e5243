#pragma once

#include <memory>

#include "http/message.h"
#include "http/occupancy.h"
#include "http/socket.h"

namespace quovix::http {

/// Answers the streams of one HTTP/2 connection side by side, until it ends. The client's
/// preface must still be in the socket's buffer.
Task<> serve_http2(Socket& socket, std::shared_ptr<const Handler> handler,
                   std::shared_ptr<Occupancy> occupancy);

}  // namespace quovix::http
