#pragma once

#include "http/message.h"
#include "http/socket.h"

namespace quovix::http {

inline constexpr std::size_t kDefaultMaxConnections = 1024;

/// Serves HTTP/1.1 and prior-knowledge HTTP/2, told apart for each connection, until it is
/// cancelled or the listener fails. With `max_connections` open, a new connection takes the
/// place of one that waits, or itself waits until one ends. Over HTTP/2, `check` decides which
/// bodies are let in.
Task<Result<>> serve(Listener listener, Handler handler,
                     std::size_t max_connections = kDefaultMaxConnections, HeadCheck check = {});

}  // namespace quovix::http
