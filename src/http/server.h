#pragma once

#include "http/message.h"
#include "http/socket.h"

namespace quovix::http {

/// Serves HTTP/1.1 and prior-knowledge HTTP/2, told apart for each connection, until it is
/// cancelled or the listener fails.
Task<Result<>> serve(Listener listener, Handler handler);

}  // namespace quovix::http
