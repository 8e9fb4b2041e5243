#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <tuple>

#include "base/condition.h"
#include "http/message.h"
#include "http/occupancy.h"
#include "http/socket.h"

namespace quovix::http {

/// A connection that holds request bodies, as the server sees it when their bound is reached.
class BodyHolder {
 public:
  /// When its oldest unfinished body began to arrive. The oldest body on the whole server is given
  /// room while the others wait, so that it always finishes.
  virtual std::optional<Instant> oldest_body() const = 0;
  /// Of its bodies that only their client keeps waiting, the one kept longest: whether it waits
  /// behind another of the connection's bodies, and since when the client, having room to send it
  /// or an answer to take, has done nothing for it. A body whose client has no room is not one.
  using Wait = std::tuple<bool, Instant>;
  virtual std::optional<Wait> longest_waiting(Instant silent_since) const = 0;
  /// Answers that body 408 and lets go of it.
  virtual void give_up_longest_waiting(Instant silent_since) = 0;

 protected:
  ~BodyHolder() = default;
};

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
  std::list<BodyHolder*> holders;  ///< Each connection, while it lasts.
};

/// Answers the streams of one HTTP/2 connection side by side, until it ends. The client's
/// preface must still be in the socket's buffer. A client's oldest unfinished body is given room
/// to arrive first, within the connection's bound of bodies. Near the server's bound, only the
/// connection that holds the server's oldest unfinished body is given room, and a body whose
/// client has had room and sent nothing for a while, on any connection, is answered 408 and let go
/// of. A request is answered only while the connection and the
/// server hold less than their bound of unsent responses.
Task<> serve_http2(Socket& socket, std::shared_ptr<Http2Service> service,
                   std::shared_ptr<Occupancy> occupancy);

}  // namespace quovix::http
