#pragma once

#include <memory>

#include "http/message.h"
#include "http/occupancy.h"
#include "http/socket.h"

namespace quovix::http {

/// What the HTTP/2 connections of one server share.
struct Http2Service {
  Http2Service(Handler handler, HeadCheck check);
  ~Http2Service();

  Handler handler;
  HeadCheck check;  ///< May be empty, and every body is then let in.
  /// What all connections hold of request bodies and of answers not yet taken.
  struct Bounds;
  std::unique_ptr<Bounds> bounds;
};

/// Answers the streams of one HTTP/2 connection side by side, until it ends. The client's
/// preface must still be in the socket's buffer. A client's oldest unfinished body is given room
/// to arrive first, within the connection's bound of bodies. Near the server's bound, only the
/// few connections that hold the server's oldest unfinished bodies are given room, and the bodies
/// whose clients have room and make no progress, or do not take their answers, are answered 408
/// and let go of together, as are the youngest where the server's bound is reached all the same.
/// A request is answered only while the connection and the server hold less than their bound of
/// unsent responses; past the server's, the connection that has taken least for longest ends.
Task<> serve_http2(Socket& socket, std::shared_ptr<Http2Service> service,
                   std::shared_ptr<Occupancy> occupancy);

}  // namespace quovix::http
