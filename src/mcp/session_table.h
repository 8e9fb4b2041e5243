#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/condition.h"
#include "mcp/mcp_session.h"

namespace quovix {

/// The sessions of the HTTP transport, by id. A session is in use while somebody else holds it
/// for more than its one event stream; one that is not expires, and gives way when the table is
/// full, which closes it and so ends its event stream.
class SessionTable {
 public:
  static constexpr std::size_t kCapacity = 1024;
  static constexpr Duration kIdleLifetime = 30min;

  /// The new, unguessable id; absent when every place is in use.
  std::optional<std::string> add(std::shared_ptr<McpSession> session, Instant now);

  /// Null for an id that is unknown, closed or expired.
  std::shared_ptr<McpSession> find(const std::string& id, Instant now);

  /// Marks the session of `id`, which must have been found, as having an event stream for as
  /// long as the result is held. The stream that it had before, if any, is told to end by its
  /// event: a client that comes back after losing its connection gets its stream at once, while
  /// the server may not yet know that the old one has gone.
  std::shared_ptr<Event> listen(const std::string& id);

 private:
  struct Entry {
    bool in_use() const { return session.use_count() > (listener.expired() ? 1 : 2); }

    std::shared_ptr<McpSession> session;
    Instant last_used;
    std::weak_ptr<Event> listener;
  };

  void remove_ended(Instant now);

  std::map<std::string, Entry> entries_;
};

}  // namespace quovix
