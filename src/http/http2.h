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
  /// Of its unfinished bodies, the one that has waited longest for its client: whether it waits
  /// behind another of the connection's bodies, whether the client has no room to send it, and
  /// since when the client has sent nothing for it. A connection's oldest body comes first, as
  /// nothing but its client keeps it waiting, and then a body that has room.
  using Wait = std::tuple<bool, bool, Instant>;
  virtual std::optional<Wait> longest_waiting() const = 0;
  /// Answers that body 408 and lets go of it.
  virtual void give_up_longest_waiting() = 0;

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
/// to arrive first, within the connection's bound of bodies, and no more room is given while the
/// server holds its bound: the body whose client has kept it waiting longest, on any connection,
/// is then answered 408 and let go of. A request is answered only while the connection and the
/// server hold less than their bound of unsent responses.
Task<> serve_http2(Socket& socket, std::shared_ptr<Http2Service> service,
                   std::shared_ptr<Occupancy> occupancy);

}  // namespace quovix::http
