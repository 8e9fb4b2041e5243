#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/condition.h"
#include "http/message.h"
#include "http/occupancy.h"
#include "http/socket.h"

namespace quovix::http {

/// What the HTTP/2 connections of one server share.
struct Http2Service {
  Handler handler;
  HeadCheck check;  ///< May be empty, and every body is then let in.
  /// Request bodies that no handler has taken yet, and responses that no client has taken yet,
  /// in bytes, over all connections. `freed` counts the times that either has fallen below its
  /// bound, and `changed` tells of it.
  std::size_t bodies = 0;
  std::size_t unsent = 0;
  std::uint64_t freed = 0;
  Condition changed;
};

/// Answers the streams of one HTTP/2 connection side by side, until it ends. The client's
/// preface must still be in the socket's buffer. The client is given room to send a body only
/// while the connection and the server hold less than their bound of bodies, and a request is
/// answered only while they hold less than their bound of unsent responses.
Task<> serve_http2(Socket& socket, std::shared_ptr<Http2Service> service,
                   std::shared_ptr<Occupancy> occupancy);

}  // namespace quovix::http
