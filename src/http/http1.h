#pragma once

#include "http/message.h"
#include "http/occupancy.h"
#include "http/socket.h"

namespace quovix::http {

/// Answers the HTTP/1.x requests of one connection in turn, until it cannot be used again.
Task<> serve_http1(Socket& socket, const Handler& handler, Occupancy& occupancy);

}  // namespace quovix::http
